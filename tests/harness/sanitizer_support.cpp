// SPDX-License-Identifier: MIT
// Test-only preload for a sanitizer build of the program under test.
// - Keeps the GL driver loaded to the very end, so that LeakSanitizer can still read the
//   driver's own blocks and stacks when it looks (a driver unloaded earlier leaves them dangling).
// - Runs the leak check when the process ends through _exit, as the program's ExitProcess does:
//   no exit handler runs there, so LeakSanitizer would otherwise never look.
#include <cstdlib>
#include <dlfcn.h>

extern "C" void __lsan_do_leak_check() __attribute__((weak));

__attribute__((constructor)) static void keepDriverLoaded()
{
    dlopen("swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
}

extern "C" [[noreturn]] void _exit(int status)
{
    using Exit = void (*)(int);
    static const Exit realExit = reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "_exit"));
    if (__lsan_do_leak_check != nullptr)
        __lsan_do_leak_check();
    realExit(status);
    __builtin_unreachable();
}
