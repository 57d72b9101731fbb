// SPDX-License-Identifier: MIT
// Test-only preload for a sanitizer build of the program under test: runs the leak check when
// the process ends through _exit, as the program's ExitProcess does. No exit handler runs there,
// so LeakSanitizer would otherwise never look.
#include <dlfcn.h>

extern "C" void __lsan_do_leak_check() __attribute__((weak));

extern "C" [[noreturn]] void _exit(int status)
{
    using Exit = void (*)(int);
    static const Exit realExit = reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "_exit"));
    if (__lsan_do_leak_check != nullptr)
        __lsan_do_leak_check();
    realExit(status);
    __builtin_unreachable();
}
