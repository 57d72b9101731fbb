# SPDX-License-Identifier: MIT
# The Windows build's tests, taken in by tests/CMakeLists.txt in a Linux build of them (the wine
# preset, whose SPIN_TESTS_OF names this platform): the images of the exe and glut32.dll read
# from their headers, and, where Wine is here (SPIN_WINE, which the steps give), the battery
# under Wine in each prefix of wine-prefixes, with small Windows programs of the tests' own.
set(here ${CMAKE_CURRENT_LIST_DIR})
set(SPIN_WINDOWS_BUILD "" CACHE PATH "folder of the Windows build whose tests this build holds")
if(NOT SPIN_WINDOWS_BUILD)
    message(FATAL_ERROR "SPIN_WINDOWS_BUILD must name the Windows build to test")
endif()
list(APPEND flags --windows-build=${SPIN_WINDOWS_BUILD})
# The exe's and glut32.dll's images, read from their headers: no Wine needed, run once.
add_executable(windows-image-tests ${here}/tests/image_test.cpp ${here}/tests/pe_image.cpp)
target_link_libraries(windows-image-tests PRIVATE test-support project-options)
register_tests(windows-image-tests PROPERTIES LABELS windows)

# The exe under Wine, in a prefix of its own, where the machine has Wine (a release whose
# archive has none runs the image checks alone, and the scripts say so).
set(SPIN_WINE "" CACHE FILEPATH
    "Wine's loader where Wine is here (the Windows build's steps give it); empty: no Wine")
if(SPIN_WINE)
    # Small Windows programs of the tests' own: one resizes a window as Windows does.
    find_program(MINGW_CXX NAMES i686-w64-mingw32-g++ REQUIRED)
    set(resize_client ${CMAKE_CURRENT_BINARY_DIR}/resize-client.exe)
    add_custom_command(OUTPUT ${resize_client}
        COMMAND ${MINGW_CXX} -std=c++17 -O2 -s -static -Wall -Wextra -o ${resize_client}
            ${here}/tests/resize_client.cpp
        DEPENDS ${here}/tests/resize_client.cpp VERBATIM)
    # And a glut32.dll with the faults the check exists to catch (SPIN_FAULT chooses one).
    set(faulty_glut ${CMAKE_CURRENT_BINARY_DIR}/faulty-glut/glut32.dll)
    add_custom_command(OUTPUT ${faulty_glut}
        COMMAND ${MINGW_CXX} -std=c++17 -O2 -shared -static -s -Wall -Wextra
            -I${PROJECT_SOURCE_DIR}/oracle -o ${faulty_glut} ${here}/tests/faulty_glut.cpp
            ${PROJECT_SOURCE_DIR}/oracle/oracle.cpp ${here}/tests/faulty_glut.def -lopengl32
        DEPENDS ${here}/tests/faulty_glut.cpp ${here}/tests/faulty_glut.def
            ${PROJECT_SOURCE_DIR}/oracle/oracle.cpp ${PROJECT_SOURCE_DIR}/oracle/oracle.h VERBATIM)
    add_custom_target(windows-helpers DEPENDS ${resize_client} ${faulty_glut})
    list(APPEND flags --wine=${SPIN_WINE} --resize-client=${resize_client}
        --faulty-glut=${faulty_glut})

    add_executable(wine-tests ${here}/tests/wine_test.cpp)
    target_link_libraries(wine-tests PRIVATE test-support project-options)
    add_dependencies(wine-tests windows-helpers)
    # The battery once per Wine prefix the Windows build is tested in (the scripts make them):
    # its folder, its Wine architecture and its tests' prefix, a line each. One test at a
    # time per prefix: programs in one Wine prefix share its wineserver and so one desktop,
    # where they would take the foreground (and with it the keyboard) from each other.
    file(STRINGS ${here}/wine-prefixes wine_prefixes
        REGEX "^[^#]")
    foreach(line IN LISTS wine_prefixes)
        string(REGEX MATCHALL "[^ \t]+" fields "${line}")
        list(GET fields 0 folder)
        list(GET fields 1 arch)
        list(GET fields 2 prefix)
        if(prefix STREQUAL "-")
            set(prefix "")
        endif()
        set(prefix_flags --wine-prefix=${SPIN_WINDOWS_BUILD}/${folder} --wine-arch=${arch})
        register_tests(wine-tests PREFIX "${prefix}" FLAGS ${prefix_flags}
            PROPERTIES LABELS wine TIMEOUT 180 ${busy} RESOURCE_LOCK ${folder})
        # For a run by hand in that prefix (the release check runs the zip's exe so).
        string(JOIN "\n" prefix_flags ${prefix_flags})
        file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/rows/${folder}.flags
            CONTENT "${prefix_flags}\n")
    endforeach()
endif()
# Where glut32.dll's source comes from, and how a fetch that cannot bring it fails.
add_test(NAME FreeglutSource.ThePinnedReleaseOrOneLineSayingWhyNot
    COMMAND bash ${here}/tests/freeglut_source_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(FreeglutSource.ThePinnedReleaseOrOneLineSayingWhyNot PROPERTIES
    LABELS windows TIMEOUT 300)
# Whether Wine is here, and what is said when it is not.
add_test(NAME Wine.HereOrNotOneAnswerAndTheSummarySaysWhy
    COMMAND bash ${here}/tests/wine_here_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(Wine.HereOrNotOneAnswerAndTheSummarySaysWhy PROPERTIES
    LABELS windows TIMEOUT 60)
