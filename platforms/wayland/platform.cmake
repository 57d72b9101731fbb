# SPDX-License-Identifier: MIT
# The native Wayland build: the program's GLUT calls made by a small layer of our own (glut.cpp)
# over wayland-client, xdg-shell, EGL with desktop OpenGL and libxkbcommon; Mesa's GL through
# libOpenGL, which has the GL calls without GLX (and so without libX11); our own kernel layer.
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-egl egl xkbcommon)
pkg_get_variable(WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)

# The client code of the protocols the layer speaks, made from their own descriptions: the
# window (xdg-shell), the compositor's own frame where it draws one (xdg-decoration), and the
# screen's scale when it is not a whole number (fractional-scale, with viewporter).
set(protocol ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
set(window_protocols)
foreach(description stable/xdg-shell/xdg-shell unstable/xdg-decoration/xdg-decoration-unstable-v1
        staging/fractional-scale/fractional-scale-v1 stable/viewporter/viewporter)
    get_filename_component(name ${description} NAME)
    set(xml ${WAYLAND_PROTOCOLS}/${description}.xml)
    add_custom_command(OUTPUT ${protocol}/${name}-client-protocol.h ${protocol}/${name}-protocol.c
        COMMAND ${CMAKE_COMMAND} -E make_directory ${protocol}
        COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${protocol}/${name}-client-protocol.h
        COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${protocol}/${name}-protocol.c
        DEPENDS ${xml} VERBATIM)
    if(NOT name STREQUAL "xdg-shell")
        list(APPEND window_protocols ${protocol}/${name}-protocol.c
            ${protocol}/${name}-client-protocol.h)
    endif()
endforeach()

add_library(toolkit-headers INTERFACE)
target_include_directories(toolkit-headers INTERFACE ${CMAKE_CURRENT_LIST_DIR}/include)

add_library(xdg-shell-protocol OBJECT ${protocol}/xdg-shell-protocol.c)
target_link_libraries(xdg-shell-protocol PRIVATE PkgConfig::WAYLAND release-paths)

# The rest of the window's protocols, which the layer alone speaks.
add_library(window-protocols OBJECT ${window_protocols})
target_link_libraries(window-protocols PRIVATE PkgConfig::WAYLAND release-paths)

add_library(wayland-glut STATIC ${CMAKE_CURRENT_LIST_DIR}/glut.cpp
    ${protocol}/xdg-shell-client-protocol.h $<TARGET_OBJECTS:xdg-shell-protocol>
    $<TARGET_OBJECTS:window-protocols>)
target_include_directories(wayland-glut SYSTEM PRIVATE ${protocol})
target_link_libraries(wayland-glut PUBLIC PkgConfig::WAYLAND OpenGL::OpenGL ${CMAKE_DL_LIBS}
    PRIVATE toolkit-headers project-options)
# glutReshapeWindow is in the executable's dynamic symbols, for the check's probe to find.
target_link_options(wayland-glut INTERFACE -Wl,--export-dynamic-symbol=glutReshapeWindow)

# The Debian package's build: the installed command, which becomes this X11 program where the
# session is not Wayland (glut.cpp). Empty: Wayland alone.
set(SPIN_X11_PROGRAM "" CACHE STRING "the X11 program the command becomes off Wayland, or empty")
if(SPIN_X11_PROGRAM)
    target_compile_definitions(wayland-glut PRIVATE SPIN_X11_PROGRAM="${SPIN_X11_PROGRAM}")
endif()

add_library(toolkit-libraries INTERFACE)
target_link_libraries(toolkit-libraries INTERFACE wayland-glut)

add_library(kernel-services OBJECT ${PROJECT_SOURCE_DIR}/src/kernel/posix.cpp)
target_include_directories(kernel-services PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kernel-services PRIVATE program-options project-options)

add_library(program-options INTERFACE)
target_link_options(program-options INTERFACE -Wl,--as-needed -Wl,-z,relro,-z,now)

# What the check ships (the EGL frame probe, build.cmake) is built for size in a release.
add_library(check-options INTERFACE)
if(SPIN_PACKAGING)
    target_compile_options(check-options INTERFACE -Os -ffunction-sections -fdata-sections)
    target_link_options(check-options INTERFACE -Wl,--gc-sections)
endif()
# The oracle goes into that probe, a preload.
set(SPIN_PROBE ON)
