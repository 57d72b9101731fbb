// SPDX-License-Identifier: MIT
// spinning-square-probe.dll: the check's frame probe for a Windows process. The check puts it in
// a private copy of the program's folder as glut32.dll, with the real glut32.dll beside it as
// glutreal.dll: every GLUT call the program makes goes on to the real one (probe.def forwards
// them), but the swap, before which it copies the frames the check asks for out of the back
// buffer, with the frame's number, viewport, window size and bits (oracle/frame.h), into the
// folder it is told of. What the program draws is read from inside its own process, so no window
// over it, no display scaling and no foreground refused can change what the check sees.
//   PROBE_DIR     the folder to write into
//   PROBE_FRAMES  the frames to capture by number, "1,360,1440"
//   PROBE_SIZE    WIDTHxHEIGHT: also the first frame begun and drawn whole at that window size,
//                 as sized.bin
// At the first frame it writes gl-renderer: GL's renderer and version, a line each. What it
// cannot write ends the program, noted as probe_failed.h says.
#include "frame.h"
#include "probe_failed.h"

#include <windows.h>

#include <GL/gl.h>

// No C++ library in here: the DLL holds only this, a few of the oracle's functions, and calls
// into Windows' own DLLs.
namespace
{

char probeDir[MAX_PATH];
char wanted[1024];
int sizedWidth = 0, sizedHeight = 0;
bool sizedTaken = false, sizedAtLastSwap = false;
std::uint64_t framesShown = 0;

// The whole number at the start of a text ("500x200" gives 500).
int numberAt(const char* text)
{
    int number = 0;
    for (; *text >= '0' && *text <= '9' && number < 100000; ++text)
        number = number * 10 + (*text - '0');
    return number;
}

bool setting(const char* name, char* value, DWORD size)
{
    const DWORD length = GetEnvironmentVariableA(name, value, size);
    if (length == 0 || length >= size)
        value[0] = '\0';
    return value[0] != '\0';
}

// What the check reads, not written: noted, as far as it can be, and the program ended.
[[noreturn]] void failed(const char* name, DWORD error)
{
    char path[MAX_PATH + 64], note[128];
    wsprintfA(path, "%s\\probe-failed", probeDir);
    wsprintfA(note, "%.64s %lu", name, error);
    const HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
    {
        DWORD written = 0;
        WriteFile(file, note, static_cast<DWORD>(lstrlenA(note)), &written, nullptr);
        CloseHandle(file);
    }
    ExitProcess(probeFailedStatus);
}

// Written whole under another name, then renamed: a reader never sees half of it.
void publish(const char* name, const void* head, DWORD headSize, const void* rest = nullptr,
             DWORD restSize = 0)
{
    char path[MAX_PATH + 64], partial[MAX_PATH + 80];
    wsprintfA(path, "%s\\%s", probeDir, name);
    wsprintfA(partial, "%s.partial", path);
    const HANDLE file = CreateFileA(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        failed(name, GetLastError());
    DWORD written = 0;
    bool done = WriteFile(file, head, headSize, &written, nullptr) && written == headSize;
    if (restSize > 0)
        done = done && WriteFile(file, rest, restSize, &written, nullptr) && written == restSize;
    DWORD error = ERROR_SUCCESS;
    if (!done)
        error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
    if (!CloseHandle(file) && error == ERROR_SUCCESS)
        error = GetLastError();
    if (error == ERROR_SUCCESS && !MoveFileExA(partial, path, MOVEFILE_REPLACE_EXISTING))
        error = GetLastError();
    if (error != ERROR_SUCCESS)
        failed(name, error);
}

void readSettings()
{
    if (!setting("PROBE_DIR", probeDir, sizeof probeDir))
        return;
    setting("PROBE_FRAMES", wanted, sizeof wanted);
    char size[32];
    if (setting("PROBE_SIZE", size, sizeof size))
    {
        const char* x = size;
        while (*x != '\0' && *x != 'x')
            ++x;
        if (*x == 'x')
        {
            sizedWidth = numberAt(size);
            sizedHeight = numberAt(x + 1);
        }
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    char text[1024];
    wsprintfA(text, "%.500s\n%.500s\n", renderer != nullptr ? renderer : "",
              version != nullptr ? version : "");
    publish("gl-renderer", text, static_cast<DWORD>(lstrlenA(text)));
}

// The size of the client area of the window being drawn into.
SIZE clientSize()
{
    RECT client = {};
    GetClientRect(WindowFromDC(wglGetCurrentDC()), &client);
    return {client.right - client.left, client.bottom - client.top};
}

bool atSizedSize()
{
    const SIZE size = clientSize();
    return size.cx == sizedWidth && size.cy == sizedHeight;
}

// The back buffer of the frame about to be shown, as a frame file of this name; or, with
// onlyWhole, only if it is drawn whole at the sized window size.
bool capture(const char* name, bool onlyWhole)
{
    GLint viewport[4] = {}, bits[3] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const SIZE client = clientSize();
    const int width = client.cx, height = client.cy;
    if (width <= 0 || height <= 0 ||
        (onlyWhole && (width != sizedWidth || height != sizedHeight || viewport[0] != 0 ||
                       viewport[1] != 0 || viewport[2] != width || viewport[3] != height)))
        return false;
    glGetIntegerv(GL_RED_BITS, &bits[0]);
    glGetIntegerv(GL_GREEN_BITS, &bits[1]);
    glGetIntegerv(GL_BLUE_BITS, &bits[2]);
    // A buffer kept for the life of the process, grown when a frame needs more; cleared each
    // time, so that what GL does not read stays 0 (alpha 0 too).
    static void* pixels = nullptr;
    static SIZE_T capacity = 0;
    const SIZE_T bytes = static_cast<SIZE_T>(width) * static_cast<SIZE_T>(height) * 4;
    if (bytes > capacity)
    {
        if (pixels != nullptr)
            HeapFree(GetProcessHeap(), 0, pixels);
        pixels = HeapAlloc(GetProcessHeap(), 0, bytes);
        capacity = pixels != nullptr ? bytes : 0;
        if (pixels == nullptr)
            failed(name, ERROR_NOT_ENOUGH_MEMORY);
    }
    ZeroMemory(pixels, bytes);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    unsigned char header[frames::frameHeaderSize];
    frames::putFrameHeader(header, framesShown,
                           {viewport[0], viewport[1], viewport[2], viewport[3]},
                           {bits[0], bits[1], bits[2]}, width, height);
    publish(name, header, sizeof header, pixels, static_cast<DWORD>(bytes));
    return true;
}

using Swap = void(__stdcall*)();

Swap realSwap()
{
    static Swap swap = nullptr;
    if (swap == nullptr)
        swap = reinterpret_cast<Swap>(reinterpret_cast<void*>(
            GetProcAddress(LoadLibraryA("glutreal.dll"), "glutSwapBuffers")));
    return swap;
}

} // namespace

// The DLL's entry: nothing to set up.
extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" void __stdcall glutSwapBuffers()
{
    if (framesShown == 0)
        readSettings();
    if (probeDir[0] != '\0')
    {
        if (frames::frameListed(wanted, framesShown))
        {
            char name[64];
            wsprintfA(name, "frame-%lu.bin", static_cast<unsigned long>(framesShown));
            capture(name, false);
        }
        if (sizedWidth > 0 && !sizedTaken)
        {
            // Only a frame begun at that size, the window's when the frame before was shown:
            // Wine (10, on a scaled display) resizes a window's GL surface at its next swap, so
            // the frame drawn just after a resize can still go into the surface of the old size.
            const bool atSize = atSizedSize();
            sizedTaken = atSize && sizedAtLastSwap && capture("sized.bin", true);
            sizedAtLastSwap = atSize;
        }
    }
    ++framesShown;
    realSwap()();
}
