# SPDX-License-Identifier: MIT
# spinning-square-check.exe, shipped beside the program: whether this machine's OpenGL and the
# glut32.dll beside it draw the program exactly, judged by the oracle the other builds' checks
# judge with, compiled for Windows. A console program of the C runtime and Windows' own DLLs
# alone; the program's own options are not its. And the frame
# probe it puts in glut32.dll's place in a private copy of the program's folder,
# spinning-square-probe.dll, shipped beside it.
add_executable(spinning-square-check ${CMAKE_CURRENT_LIST_DIR}/check/check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check/png.cpp)
target_include_directories(spinning-square-check PRIVATE ${CMAKE_CURRENT_LIST_DIR}/check)
target_compile_options(spinning-square-check PRIVATE -municode)
target_link_options(spinning-square-check PRIVATE -municode)
# The compiler's helpers (64-bit division) from its static library, before CMake's own list of
# what C++ objects link with would take them from its DLL.
target_link_libraries(spinning-square-check PRIVATE oracle check-options project-options gcc)
set_target_properties(spinning-square-check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
    LINKER_LANGUAGE C)

add_library(spinning-square-probe SHARED ${CMAKE_CURRENT_LIST_DIR}/check/probe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check/probe.def)
# No C++ library and none of the C runtime's start-up: its own entry point, Windows' DLLs and the
# compiler's helpers (64-bit arithmetic) alone.
target_link_options(spinning-square-probe PRIVATE -nostdlib -Wl,-e,_DllMainCRTStartup@12)
target_link_libraries(spinning-square-probe PRIVATE oracle check-options project-options opengl32
    user32 kernel32 msvcrt gcc)
set_target_properties(spinning-square-probe PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY
    ${PROJECT_BINARY_DIR})
