# SPDX-License-Identifier: MIT
# The Linux build: freeglut and Mesa's libGL from the distribution, and our own kernel layer. It
# runs on an X server, so the harness, the tools, the tests and the benchmark build here.
set(SPIN_HARNESS ON)

# libGL itself (one library), not the libOpenGL + libGLX pair.
set(OpenGL_GL_PREFERENCE LEGACY)
find_package(OpenGL REQUIRED)
find_package(GLUT REQUIRED)

add_library(toolkit-headers INTERFACE)
target_include_directories(toolkit-headers INTERFACE
    $<TARGET_PROPERTY:GLUT::GLUT,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:OpenGL::GL,INTERFACE_INCLUDE_DIRECTORIES>)

add_library(toolkit-libraries INTERFACE)
target_link_libraries(toolkit-libraries INTERFACE GLUT::GLUT OpenGL::GL)

add_library(kernel-services OBJECT ${PROJECT_SOURCE_DIR}/src/kernel/posix.cpp)
target_include_directories(kernel-services PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kernel-services PRIVATE program-options project-options)

add_library(program-options INTERFACE)
# Only what the program calls: libglut, libGL and libc, no C++ runtime it never uses. Every
# symbol bound at start-up and the tables read-only after it (full RELRO), as Debian hardens.
target_link_options(program-options INTERFACE -Wl,--as-needed -Wl,-z,relro,-z,now)

# A checking build of the program, to put under the live tests (scripts/test sanitize).
option(SPIN_SANITIZE "Build the program with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(SPIN_SANITIZE)
    target_compile_options(program-options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(program-options INTERFACE -fsanitize=address,undefined)
endif()

# The Debian package with the native Wayland program (SPIN_WAYLAND_PACKAGE: the folder of the
# wayland-package build, whose program is then the installed command): this program is installed
# where that one is compiled to find it (its SPIN_X11_PROGRAM), in the package's own folder, and
# the check checks the Wayland path with that build's EGL probe.
set(SPIN_WAYLAND_PACKAGE "" CACHE PATH "the wayland-package build whose program is the command")
if(SPIN_PACKAGING AND SPIN_WAYLAND_PACKAGE)
    load_cache(${SPIN_WAYLAND_PACKAGE} READ_WITH_PREFIX wayland_ SPIN_X11_PROGRAM)
    if(NOT "${wayland_SPIN_X11_PROGRAM}" MATCHES "^/usr/(libexec/[^/]+)/spinning-square$")
        message(FATAL_ERROR "${SPIN_WAYLAND_PACKAGE}: its SPIN_X11_PROGRAM "
            "(${wayland_SPIN_X11_PROGRAM}) is not /usr/libexec/FOLDER/spinning-square")
    endif()
    set(SPIN_PROGRAM_INSTALL_DIR ${CMAKE_MATCH_1})
    set(SPIN_WAYLAND_PROGRAM ${SPIN_WAYLAND_PACKAGE}/spinning-square)
    set(SPIN_WAYLAND_PROBE ${SPIN_WAYLAND_PACKAGE}/libegl-probe.so)
endif()

# The oracle, the check and the harness parts it is made of. What ships is built for size (the
# check and its probe are most of the package): each function in a section of its own, and those
# nothing calls left out of the link.
add_library(check-options INTERFACE)
if(SPIN_PACKAGING)
    target_compile_options(check-options INTERFACE -Os -ffunction-sections -fdata-sections)
    target_link_options(check-options INTERFACE -Wl,--gc-sections)
endif()
