# SPDX-License-Identifier: MIT
# The Linux build's tests, taken in by tests/CMakeLists.txt. A sanitizer build (SPIN_SANITIZE):
# the live tests again on its own checking program, and LeakSanitizer's report of its leaking
# build. Otherwise the program's own suites (the oracle, the live tests, the frame routine, the
# kernel layer, reliability, the scripts) on this build's program, the platform table's rows
# (the live tests again on the other desktops users have), the check users run (spin-check), and
# the presets.
set(here ${CMAKE_CURRENT_LIST_DIR})

if(SPIN_SANITIZE)
    add_leaky_build()
    list(APPEND flags --leaky-program=$<TARGET_FILE:spinning-square-leaky>)
    # The live tests on this build's checking program: AddressSanitizer and
    # UndefinedBehaviorSanitizer stop it at the first fault, and LeakSanitizer looks when it ends
    # (through the preload: the program ends by _exit, where no exit handler runs).
    add_library(sanitizer-support MODULE ${here}/tests/sanitizer_support.cpp)
    target_link_libraries(sanitizer-support PRIVATE ${CMAKE_DL_LIBS} project-options)
    list(APPEND flags
        --preload=$<TARGET_FILE:sanitizer-support>
        --program-env=ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1
        --program-env=LSAN_OPTIONS=suppressions=${here}/tests/lsan.supp:print_suppressions=0
        --program-env=UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
    add_executable(live-tests ${live_test_sources})
    target_link_libraries(live-tests PRIVATE test-support project-options)
    add_dependencies(live-tests sanitizer-support)
    register_tests(live-tests PREFIX "sanitized:" PROPERTIES LABELS sanitize TIMEOUT 300 ${busy})
    # ... and the leaking build of the same sources must be reported.
    add_executable(sanitizer-tests ${here}/tests/sanitizer_test.cpp)
    target_link_libraries(sanitizer-tests PRIVATE test-support project-options)
    add_dependencies(sanitizer-tests sanitizer-support spinning-square-leaky)
    register_tests(sanitizer-tests PREFIX "sanitized:" PROPERTIES LABELS sanitize TIMEOUT 300 ${busy})
    return()
endif()

add_program_suites()

# The platform table: the same live tests on the other desktops users have, besides Xvfb
# with llvmpipe above. A row: its name, the tests it runs (as --gtest_filter chooses them),
# then what its test binary is told. Its tests are labelled platform-NAME (the platforms test
# preset takes every label with platform in it). Each row's filter and flags are also written
# to tests/rows/NAME.flags, for a run by hand on that row (the arm64 package's check runs the
# installed program on the arm64 row's).
set(platform_rows
    "softpipe|*|--gl-driver=softpipe" # Mesa's other software rasteriser, much slower
    "xwayland|*|--x-server=xwayland" # a Wayland session's X server, under Weston
    # a 16-bit display (5-6-5), judged at its depth: the window, its pictures and a resize
    "depth16|WindowTitle.*:PictureTest.*:Sizes/ResizeTest.*|--xvfb-depth=16")
# arm64, when its cross build is given (the tests-arm64 preset): that build's program and
# frame probe under qemu's user-mode emulator, as X clients of this build's Xvfb. The window,
# its pictures, resizes and keys; not what the kernel shows of the command line nor the GL
# call trace, which under emulation are qemu's own.
set(SPIN_ARM64_BUILD "" CACHE PATH "folder of an arm64 cross build to test under qemu")
if(SPIN_ARM64_BUILD)
    find_program(QEMU_AARCH64 qemu-aarch64 REQUIRED)
    set(arm64_tests WindowTitle.* PictureTest.EveryCheckedFrameMatchesTheSquareAtItsAngle
        Platform.* Sizes/ResizeTest.* CharacterTwentySeven/*)
    list(JOIN arm64_tests ":" arm64_tests)
    set(arm64_row arm64 "${arm64_tests}" --program=${SPIN_ARM64_BUILD}/spinning-square
        --probe=${SPIN_ARM64_BUILD}/harness/libframe-probe.so --qemu=${QEMU_AARCH64}
        --machine=aarch64)
    list(JOIN arm64_row "|" arm64_row)
    list(APPEND platform_rows "${arm64_row}")
endif()
foreach(row IN LISTS platform_rows)
    string(REPLACE "|" ";" row "${row}")
    list(POP_FRONT row platform filter)
    register_tests(live-tests PREFIX "${platform}:" FILTER "${filter}" FLAGS ${row}
        PROPERTIES LABELS platform-${platform} TIMEOUT 300 ${busy})
    string(JOIN "\n" row_flags "--gtest_filter=${filter}" ${row})
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/rows/${platform}.flags
        CONTENT "${row_flags}\n")
endforeach()
# What an installed package's program is run through (tests/check-deb): its window,
# a frame after a resize, its GL driver and machine, Escape.
set(installed_tests WindowTitle.* Platform.* Sizes/ResizeTest.*/500x200
    CharacterTwentySeven/*/Escape)
list(JOIN installed_tests ":" installed_tests)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/installed.flags
    CONTENT "--gtest_filter=${installed_tests}\n")
# Those selections, and any by name, select tests that exist (a test renamed fails them).
set(selections ${CMAKE_CURRENT_BINARY_DIR}/installed.flags)
foreach(row IN LISTS platform_rows)
    string(REGEX REPLACE "\\|.*" "" platform "${row}")
    list(APPEND selections ${CMAKE_CURRENT_BINARY_DIR}/rows/${platform}.flags)
endforeach()
add_selections_test(${selections})

# The check users run (spin-check): the program as built passes it; each fault it exists to
# catch (harness/gl_faults.cpp, preloaded into the program) fails it with its line; what it
# cannot check it says so; its private display admits no other client.
add_library(spin-faults MODULE ${PROJECT_SOURCE_DIR}/harness/gl_faults.cpp)
target_link_libraries(spin-faults PRIVATE OpenGL::GL GLUT::GLUT ${CMAKE_DL_LIBS} project-options)
add_executable(x-connects ${here}/tests/x_connects.cpp)
target_link_libraries(x-connects PRIVATE X11::X11 project-options)
add_test(NAME SpinCheck.PassesTheProgramAndFindsEachFault
    COMMAND bash ${here}/tests/check_test.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:spin-check>
        $<TARGET_FILE:spinning-square> $<TARGET_FILE:frame-probe> $<TARGET_FILE:spin-faults>
        ${PROJECT_BINARY_DIR}/test-output/spin-check $<TARGET_FILE:x-connects>
        $<TARGET_FILE:frame-check>)
set_tests_properties(SpinCheck.PassesTheProgramAndFindsEachFault PROPERTIES
    LABELS tools TIMEOUT 300 ${busy})

# What one command configures never changes what another builds.
add_script_test(Presets.EachStatesItsSettingsWhateverCameBefore ${here}/tests/presets_test.sh)
