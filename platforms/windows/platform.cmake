# SPDX-License-Identifier: MIT
# The Windows build: a 32-bit GUI executable with no C runtime. Its entry routine is the image's
# entry point, and it imports only KERNEL32.dll, OPENGL32.dll and glut32.dll, through import
# libraries made from our own lists of the functions it calls.

set(GLUT_INCLUDE_DIR "" CACHE PATH "freeglut's include directory, for GL/glut.h")
if(NOT EXISTS "${GLUT_INCLUDE_DIR}/GL/glut.h")
    message(FATAL_ERROR "GLUT_INCLUDE_DIR must name freeglut's include directory")
endif()

add_library(toolkit-headers INTERFACE)
target_include_directories(toolkit-headers INTERFACE ${GLUT_INCLUDE_DIR})
# GLUT's header would otherwise route glutInit through a variant that takes the C runtime's
# exit(), which this program does not have.
target_compile_definitions(toolkit-headers INTERFACE GLUT_DISABLE_ATEXIT_HACK GLUT_NO_LIB_PRAGMA)

find_program(DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)
set(import_libraries)
foreach(dll kernel32 opengl32 glut32)
    set(def ${CMAKE_CURRENT_LIST_DIR}/imports/${dll}.def)
    set(lib ${PROJECT_BINARY_DIR}/imports/lib${dll}.a)
    # -k: the decorated names (_glClear@4) bind to the DLL's undecorated exports.
    add_custom_command(OUTPUT ${lib}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/imports
        COMMAND ${DLLTOOL} -k -d ${def} -l ${lib}
        DEPENDS ${def} VERBATIM)
    list(APPEND import_libraries ${lib})
endforeach()
add_custom_target(import-libraries DEPENDS ${import_libraries})

add_library(toolkit-libraries INTERFACE)
target_link_libraries(toolkit-libraries INTERFACE ${import_libraries})
add_dependencies(toolkit-libraries import-libraries)

# The kernel services are KERNEL32's own.
add_library(kernel-services INTERFACE)
target_include_directories(kernel-services INTERFACE ${PROJECT_SOURCE_DIR}/src)

add_library(program-options INTERFACE)
target_compile_options(program-options INTERFACE
    -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-threadsafe-statics -fno-stack-protector
    # Single precision rounds as on every other build: SSE, not x87's wider registers.
    -mfpmath=sse -msse2)
target_link_options(program-options INTERFACE
    -nostdlib -nostartfiles -s -Wl,--subsystem,windows -Wl,-e,_startProgram@0
    # The image's time stamp zeroed: every build of one commit is the same to the byte.
    -Wl,--no-insert-timestamp
    # A wrong entry name would otherwise be only a warning, and the image would silently start
    # at the top of its code.
    -Wl,--fatal-warnings)
# Compiler helpers (stack probes, 64-bit division), linked in statically if ever needed.
target_link_libraries(program-options INTERFACE gcc)

# The oracle and the check built on it: their arithmetic rounds as on the other builds (SSE, not
# x87).
# What ships beside the program is built for size too, and with nothing of the C++ library (no
# exceptions, no run-time types, no guarded statics): each function in a section of its own, and
# those nothing calls left out of the link.
add_library(check-options INTERFACE)
target_compile_options(check-options INTERFACE -mfpmath=sse -msse2 -Os -ffunction-sections
    -fdata-sections -fno-exceptions -fno-rtti -fno-threadsafe-statics)
target_link_options(check-options INTERFACE -static -static-libgcc -s -Wl,--gc-sections
    -Wl,--no-insert-timestamp)
# The check is linked as a C program: the C runtime and Windows' DLLs, no C++ library at all.
enable_language(C)
