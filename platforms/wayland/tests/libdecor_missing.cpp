// SPDX-License-Identifier: MIT
// A machine without libdecor, for the program's fault tests: preloaded into the real program,
// its dlopen finds no libdecor, as where the package's recommendation was not installed.
#include <cstring>
#include <dlfcn.h>

extern "C" void* dlopen(const char* file, int mode)
{
    static const auto open =
        reinterpret_cast<void* (*)(const char*, int)>(dlsym(RTLD_NEXT, "dlopen"));
    if (file != nullptr && std::strstr(file, "libdecor") != nullptr)
        return nullptr;
    return open(file, mode);
}
