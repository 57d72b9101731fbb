# SPDX-License-Identifier: MIT
# The native Wayland build's tests, taken in by tests/CMakeLists.txt in a Linux build of them
# (the wayland-tests preset, whose SPIN_TESTS_OF names this platform): the program of the
# Wayland build (SPIN_WAYLAND_BUILD) with its EGL frame probe in it, on a private sway with no X
# server, typed into through the tests' own virtual keyboard.
set(here ${CMAKE_CURRENT_LIST_DIR})
set(SPIN_WAYLAND_BUILD "" CACHE PATH "folder of the Wayland build whose tests this build holds")
if(NOT SPIN_WAYLAND_BUILD)
    message(FATAL_ERROR "SPIN_WAYLAND_BUILD must name the Wayland build to test")
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_TESTS REQUIRED IMPORTED_TARGET wayland-client egl xkbcommon)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
find_program(SWAY sway REQUIRED)
find_program(SWAYMSG swaymsg REQUIRED)
find_program(SETPRIV setpriv REQUIRED)
# Weston (on its X11 back end) for the window's frame where the compositor leaves it to libdecor,
# and tesseract to read the title bar on a compositor's screen.
find_program(WESTON weston REQUIRED)
find_program(TESSERACT tesseract REQUIRED)
# grim takes sway's own screenshots (its screencopy), for the frame sway draws.
find_program(GRIM grim REQUIRED)
# GNOME's compositor, on a session bus of its own, driven through its remote desktop (sd-bus)
# and seen through its screen cast (PipeWire, read by GStreamer and linked by pw-link).
find_program(MUTTER mutter REQUIRED)
find_program(DBUS_DAEMON dbus-daemon REQUIRED)
find_program(PIPEWIRE pipewire REQUIRED)
find_program(GST_LAUNCH gst-launch-1.0 REQUIRED)
find_program(PW_LINK pw-link REQUIRED)
pkg_check_modules(SD_BUS REQUIRED IMPORTED_TARGET libsystemd)
# KDE's compositor, driven through its fake input (its protocol's description from
# plasma-wayland-protocols) and seen through its ScreenShot2.
find_program(KWIN kwin_wayland REQUIRED)
find_package(PlasmaWaylandProtocols REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)

# The tests' virtual keyboard, on the protocol as tests/virtual-keyboard.xml describes it.
set(keyboard_xml ${here}/tests/virtual-keyboard.xml)
set(protocol ${CMAKE_CURRENT_BINARY_DIR}/protocol)
add_custom_command(OUTPUT ${protocol}/virtual-keyboard-client-protocol.h
        ${protocol}/virtual-keyboard-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${protocol}
    COMMAND ${WAYLAND_SCANNER} client-header ${keyboard_xml}
        ${protocol}/virtual-keyboard-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${keyboard_xml} ${protocol}/virtual-keyboard-protocol.c
    DEPENDS ${keyboard_xml} VERBATIM)
set(fake_input_xml ${PLASMA_WAYLAND_PROTOCOLS_DIR}/fake-input.xml)
add_custom_command(OUTPUT ${protocol}/fake-input-client-protocol.h ${protocol}/fake-input-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${protocol}
    COMMAND ${WAYLAND_SCANNER} client-header ${fake_input_xml}
        ${protocol}/fake-input-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${fake_input_xml} ${protocol}/fake-input-protocol.c
    DEPENDS ${fake_input_xml} VERBATIM)
enable_language(C)
# A compositor that offers too little (no xdg-shell; no way for EGL to hand frames over), for
# the program's fault tests: xdg-shell's server side, from the protocol's own description.
pkg_check_modules(WAYLAND_SERVER REQUIRED IMPORTED_TARGET wayland-server)
pkg_get_variable(WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
set(xdg_shell ${WAYLAND_PROTOCOLS}/stable/xdg-shell/xdg-shell.xml)
add_custom_command(OUTPUT ${protocol}/xdg-shell-server-protocol.h ${protocol}/xdg-shell-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${protocol}
    COMMAND ${WAYLAND_SCANNER} server-header ${xdg_shell} ${protocol}/xdg-shell-server-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xdg_shell} ${protocol}/xdg-shell-protocol.c
    DEPENDS ${xdg_shell} VERBATIM)
# A helper program of the tests' own on a protocol's generated code: our warnings on our C++,
# not on wayland-scanner's C.
#   add_protocol_program(NAME LIBRARY SOURCE GENERATED...)
function(add_protocol_program name library source)
    add_executable(${name} ${source} ${ARGN})
    target_include_directories(${name} SYSTEM PRIVATE ${protocol})
    target_link_libraries(${name} PRIVATE ${library})
    target_compile_options(${name} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:$<TARGET_PROPERTY:project-options,INTERFACE_COMPILE_OPTIONS>>)
    target_compile_features(${name} PRIVATE cxx_std_17)
endfunction()

add_protocol_program(bare-compositor PkgConfig::WAYLAND_SERVER ${here}/tests/bare_compositor.cpp
    ${protocol}/xdg-shell-protocol.c ${protocol}/xdg-shell-server-protocol.h)

add_protocol_program(wayland-keys PkgConfig::WAYLAND_TESTS ${here}/tests/wayland_keys.cpp
    ${protocol}/virtual-keyboard-protocol.c ${protocol}/virtual-keyboard-client-protocol.h)
add_protocol_program(kwin-input PkgConfig::WAYLAND_TESTS ${here}/tests/kwin_input.cpp
    ${protocol}/fake-input-protocol.c ${protocol}/fake-input-client-protocol.h)

# A private sway, for the tests and the benchmark; private mutter and KWin desktops.
add_library(sway-harness STATIC ${here}/harness/sway.cpp ${here}/harness/ordinary_user.cpp)
target_include_directories(sway-harness PUBLIC ${here}/harness)
target_link_libraries(sway-harness PUBLIC harness-process PRIVATE project-options)
add_library(desktop-harness STATIC ${here}/harness/mutter.cpp ${here}/harness/kwin.cpp
    ${here}/harness/desktop_session.cpp)
target_link_libraries(desktop-harness PUBLIC sway-harness oracle PRIVATE PkgConfig::SD_BUS
    project-options)

# The GL faults the check exists to catch, for the check on Wayland.
add_library(spin-faults MODULE ${PROJECT_SOURCE_DIR}/harness/gl_faults.cpp)
target_link_libraries(spin-faults PRIVATE OpenGL::GL GLUT::GLUT ${CMAKE_DL_LIBS} project-options)

# EGL that cannot give the program what it needs (egl_faults.cpp), preloaded for its fault tests.
add_library(egl-faults MODULE ${here}/tests/egl_faults.cpp)
target_link_libraries(egl-faults PRIVATE PkgConfig::WAYLAND_TESTS ${CMAKE_DL_LIBS} project-options)

# A machine without libdecor (libdecor_missing.cpp), preloaded for the unframed window's tests.
add_library(libdecor-missing MODULE ${here}/tests/libdecor_missing.cpp)
target_link_libraries(libdecor-missing PRIVATE ${CMAKE_DL_LIBS} project-options)

add_executable(wayland-tests ${here}/tests/wayland_test.cpp)
target_link_libraries(wayland-tests PRIVATE sway-harness desktop-harness test-support project-options)
add_dependencies(wayland-tests wayland-keys kwin-input bare-compositor spin-check spin-faults egl-faults
    libdecor-missing)
# Told through run.flags, so that a run by hand is told the same (the Debian package's check
# runs the one-command tests on the installed command, --program=/usr/bin/spinning-square).
list(APPEND flags --program=${SPIN_WAYLAND_BUILD}/spinning-square
    --probe=${SPIN_WAYLAND_BUILD}/libegl-probe.so --sway=${SWAY} --swaymsg=${SWAYMSG} --setpriv=${SETPRIV}
    --readelf=${CMAKE_READELF}
    --wayland-keys=$<TARGET_FILE:wayland-keys> --bare-compositor=$<TARGET_FILE:bare-compositor>
    --check=$<TARGET_FILE:spin-check> --x-probe=$<TARGET_FILE:frame-probe>
    --faults=$<TARGET_FILE:spin-faults> --egl-faults=$<TARGET_FILE:egl-faults>
    --weston=${WESTON} --tesseract=${TESSERACT} --no-libdecor=$<TARGET_FILE:libdecor-missing>
    --grim=${GRIM} --mutter=${MUTTER} --dbus-daemon=${DBUS_DAEMON} --pipewire=${PIPEWIRE}
    --gst-launch=${GST_LAUNCH} --pw-link=${PW_LINK} --kwin=${KWIN}
    --kwin-input=$<TARGET_FILE:kwin-input>)
register_tests(wayland-tests PROPERTIES LABELS wayland TIMEOUT 120 ${busy})

# The benchmark's driver (scripts/bench wayland), on the same harness: told the Wayland bench
# build's program, reference and frame counter by the platform's steps.
add_executable(spin-wayland-bench ${here}/bench/bench.cpp ${PROJECT_SOURCE_DIR}/bench/callgrind_span.cpp)
target_include_directories(spin-wayland-bench PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(spin-wayland-bench PRIVATE sway-harness harness-files project-options)
# And its pacing (scripts/bench wayland-pacing): frames a second and the worst gap between frames
# on sway, Weston and mutter.
add_executable(spin-wayland-pacing ${here}/bench/pacing.cpp)
target_include_directories(spin-wayland-pacing PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(spin-wayland-pacing PRIVATE sway-harness desktop-harness x-harness
    harness-files project-options)
