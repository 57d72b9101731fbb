# SPDX-License-Identifier: MIT
# What the Wayland build makes beside the program: the EGL frame probe, preloaded into it by its
# tests and by the check (spinning-square-check, which the Debian package ships it for); with
# SPIN_BUILD_BENCH (the wayland-bench
# preset), its benchmark's reference (the same frames on raw wayland-client + EGL) and the frame
# counter preloaded at EGL into both. The benchmark's driver builds with the tests
# (tests.cmake), on the shared harness.
include(${PROJECT_SOURCE_DIR}/harness/probe.cmake)
pkg_check_modules(WAYLAND_PROBE REQUIRED IMPORTED_TARGET wayland-client egl)
add_library(egl-probe MODULE ${CMAKE_CURRENT_LIST_DIR}/harness/egl_probe.cpp
    ${protocol}/xdg-shell-client-protocol.h)
target_include_directories(egl-probe SYSTEM PRIVATE ${protocol})
target_link_libraries(egl-probe PRIVATE probe-core frame-files harness-files OpenGL::OpenGL
    PkgConfig::WAYLAND_PROBE ${CMAKE_DL_LIBS} check-options project-options)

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
