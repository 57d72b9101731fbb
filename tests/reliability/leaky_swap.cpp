// SPDX-License-Identifier: MIT
// A deliberately leaking build of the program, for the memory checks to prove that they catch
// a leak in the program's own code: every frame loses one block, allocated right here in the
// program, then shows the frame as usual.
#include <GL/glut.h>

#include <cstdlib>
#include <dlfcn.h>

extern "C" void glutSwapBuffers()
{
    using Swap = void (*)();
    static const Swap realSwap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    void* volatile lost = std::malloc(64);
    (void)lost;
    realSwap();
}
