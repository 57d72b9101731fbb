# SPDX-License-Identifier: MIT
# The page's check of itself, index.html?check, in files of its own that the page loads only
# then: check.js, and the oracle the desktop builds' tests judge with, compiled for the page
# (check-oracle.js, a module of its own beside the program's, its wasm inside it and made ready
# at once, before the program draws). Shipped with the page, and listed apart from it.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/check.js
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_LIST_DIR}/check.js
        -DOUT=${PROJECT_BINARY_DIR}/check.js -P ${CMAKE_CURRENT_LIST_DIR}/strip.cmake
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/check.js ${CMAKE_CURRENT_LIST_DIR}/strip.cmake VERBATIM)
add_custom_target(check-script ALL DEPENDS ${PROJECT_BINARY_DIR}/check.js)
add_executable(check-oracle ${CMAKE_CURRENT_LIST_DIR}/check_oracle.cpp)
target_link_libraries(check-oracle PRIVATE oracle check-options project-options)
set(check_functions _spinJudge _spinNotExact _spinExpected _spinFirstOffX _spinFirstOffY
    _spinExactLine _spinNeverDrawnLine _spinEscapeLine _spinCouldNotCheckLine _spinRendererLine
    _spinVersionLine _spinSeenCaption _spinExpectedCaption _spinWindowTitle _spinFrameCount
    _spinFrame _spinResizedWidth _spinResizedHeight _spinEscapeSeconds _malloc _free)
list(JOIN check_functions "," check_functions)
# Built as the page is, for size: no runtime checks, the small allocator, no file system, the
# browser's own text decoder, and the JavaScript through Closure where the page has it.
target_link_options(check-oracle PRIVATE -sMODULARIZE=1 -sEXPORT_NAME=createSpinOracle
    -sENVIRONMENT=web -sASSERTIONS=0 -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1
    -sWASM_ASYNC_COMPILATION=0 -sMALLOC=emmalloc -sFILESYSTEM=0 -sTEXTDECODER=2
    -sINCOMING_MODULE_JS_API=[] -sEXPORTED_FUNCTIONS=${check_functions}
    -sEXPORTED_RUNTIME_METHODS=HEAPU8,UTF8ToString,stringToUTF8,lengthBytesUTF8)
if(SPIN_CLOSURE_COMPILER)
    target_link_options(check-oracle PRIVATE --closure=1)
    set_target_properties(check-oracle PROPERTIES CXX_LINKER_LAUNCHER "${PROGRAM_LINKER_LAUNCHER}")
endif()
set_target_properties(check-oracle PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
file(WRITE ${PROJECT_BINARY_DIR}/check-files.txt "check-oracle.js\ncheck.js\n")

# What the page's tests build in this build, on their own (none of it part of the build).
include(${CMAKE_CURRENT_LIST_DIR}/tests/programs.cmake)
