# SPDX-License-Identifier: MIT
# spinning-square-check.exe, shipped beside the program: whether this machine's OpenGL and the
# glut32.dll beside it draw the program exactly, judged by the oracle the other builds' tests
# judge with, compiled for Windows. An ordinary console program (C++ runtime linked in, so it
# needs no DLL but Windows' own); the program's own options are not its.
add_executable(spinning-square-check ${CMAKE_CURRENT_LIST_DIR}/check/check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check/png.cpp)
target_include_directories(spinning-square-check PRIVATE ${CMAKE_CURRENT_LIST_DIR}/check)
target_compile_options(spinning-square-check PRIVATE -municode)
target_link_options(spinning-square-check PRIVATE -municode -static -s -Wl,--no-insert-timestamp)
target_link_libraries(spinning-square-check PRIVATE oracle toolkit-headers check-options
    project-options opengl32 gdi32)
set_target_properties(spinning-square-check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
