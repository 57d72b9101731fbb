// SPDX-License-Identifier: MIT
// The two kernel services the program asks for: its command line, and ending the process.
// On Windows they are KERNEL32's own functions; on other systems a small layer of ours provides
// them under the same names and signatures, so the shell calls them the same way everywhere.
#pragma once

#if defined(_WIN32)
#define KERNEL_IMPORT __declspec(dllimport)
#define KERNEL_CALL __stdcall
#else
#define KERNEL_IMPORT
#define KERNEL_CALL
#endif

// The entry routine takes nothing from its caller. Where a C runtime starts the process it is
// main; the Windows build has no C runtime, and the routine is the image's entry point itself.
#if defined(_WIN32)
#define PROGRAM_ENTRY extern "C" [[noreturn]] void __stdcall startProgram()
#else
#define PROGRAM_ENTRY int main()
#endif

extern "C"
{
    // The whole command line as one NUL-terminated 8-bit string, program path and arguments
    // together; valid for the life of the process.
    KERNEL_IMPORT char* KERNEL_CALL GetCommandLineA();

    // Ends the process at once with this exit status.
    [[noreturn]] KERNEL_IMPORT void KERNEL_CALL ExitProcess(unsigned int status);
}
