# SPDX-License-Identifier: MIT
# What the Wayland build makes beside the program: with SPIN_BUILD_BENCH (the wayland-bench
# preset), its benchmark's reference (the same frames on raw wayland-client + EGL) and the frame
# counter preloaded at EGL into both. The benchmark's driver builds with the tests
# (tests.cmake), on the shared harness.
if(SPIN_BUILD_BENCH)
    add_executable(wayland-reference ${CMAKE_CURRENT_LIST_DIR}/bench/reference.cpp
        ${protocol}/xdg-shell-client-protocol.h $<TARGET_OBJECTS:xdg-shell-protocol>)
    target_include_directories(wayland-reference SYSTEM PRIVATE ${protocol})
    target_include_directories(wayland-reference PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(wayland-reference PRIVATE spin-frame oracle PkgConfig::WAYLAND
        OpenGL::OpenGL program-options project-options)

    find_path(CALLGRIND_INCLUDE_DIR valgrind/callgrind.h REQUIRED)
    add_library(egl-frame-limit MODULE ${CMAKE_CURRENT_LIST_DIR}/bench/egl_frame_limit.cpp
        ${PROJECT_SOURCE_DIR}/bench/frame_count.cpp)
    target_include_directories(egl-frame-limit PRIVATE ${PROJECT_SOURCE_DIR}/bench)
    target_include_directories(egl-frame-limit SYSTEM PRIVATE ${CALLGRIND_INCLUDE_DIR})
    target_link_libraries(egl-frame-limit PRIVATE PkgConfig::WAYLAND ${CMAKE_DL_LIBS}
        project-options)
endif()
