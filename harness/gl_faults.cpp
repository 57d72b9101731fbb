// SPDX-License-Identifier: MIT
// The faults the check exists to catch, for its tests: preloaded into the real program (as a
// user's own LD_PRELOAD, or the check's --preload), one chosen by SPIN_FAULT:
//   tilted     every rotation a quarter degree further than the program asks
//   still      no rotation at all: the square does not turn
//   clockwise  every rotation the other way
//   colour     every corner's green 3 per cent short
//   stops      the program ends, with status 0, after 100 frames
//   crash      the program is killed by SIGSEGV after 100 frames
//   escape     Escape (character 27) never reaches the program
//   unwritable frame 360's file cannot be put in place (its rename fails), as on a full disk:
//              the frame probe's own failure, which a check must not take for the GL's
//   slow       every frame shown 5 ms late, 1440 frames in seven seconds or more (so that a
//              check is surely under way, waiting for its frames, when a test knocks on its
//              display or takes it away)
// Anything else, or none: the program as it is.
#include <GL/gl.h>
#include <GL/glut.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

namespace
{

bool is(const char* fault)
{
    static const char* const chosen = std::getenv("SPIN_FAULT");
    return chosen != nullptr && std::strcmp(chosen, fault) == 0;
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void (*keyHandler)(unsigned char, int, int) = nullptr;

void withoutEscape(unsigned char key, int x, int y)
{
    if (key != 27 && keyHandler != nullptr)
        keyHandler(key, x, y);
}

} // namespace

extern "C" void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    static const auto rotate = next<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glRotatef");
    if (is("tilted"))
        angle += 0.25f;
    else if (is("still"))
        angle = 0.0f;
    else if (is("clockwise"))
        angle = -angle;
    rotate(angle, x, y, z);
}

extern "C" void glColor3f(GLfloat red, GLfloat green, GLfloat blue)
{
    static const auto colour = next<void (*)(GLfloat, GLfloat, GLfloat)>("glColor3f");
    colour(red, is("colour") ? green * 0.97f : green, blue);
}

extern "C" void glutKeyboardFunc(void (*handler)(unsigned char, int, int))
{
    static const auto keyboard =
        next<void (*)(void (*)(unsigned char, int, int))>("glutKeyboardFunc");
    if (is("escape") && handler != nullptr)
    {
        keyHandler = handler;
        handler = withoutEscape;
    }
    keyboard(handler);
}

extern "C" void glutSwapBuffers()
{
    static const auto swap = next<void (*)()>("glutSwapBuffers");
    static unsigned long shown = 0;
    if (++shown > 100 && is("stops"))
        _exit(0);
    if (shown > 100 && is("crash"))
        std::raise(SIGSEGV);
    if (is("slow"))
    {
        const timespec late = {0, 5000000};
        nanosleep(&late, nullptr);
    }
    swap();
}

// The C library's rename, but that frame 360's file is never put in place where so chosen.
extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const char* name = std::strrchr(to, '/');
    if (is("unwritable") && std::strcmp(name != nullptr ? name + 1 : to, "frame-360.bin") == 0)
    {
        errno = ENOSPC;
        return -1;
    }
    return real(from, to);
}
