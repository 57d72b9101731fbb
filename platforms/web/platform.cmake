# SPDX-License-Identifier: MIT
# The web build: Emscripten's own GLUT emulation, immediate-mode GL through its legacy GL
# emulation, and our kernel layer for a page.

add_library(toolkit-headers INTERFACE) # GL/glut.h comes with Emscripten's system headers

add_library(toolkit-libraries INTERFACE)
target_link_options(toolkit-libraries INTERFACE
    -sLEGACY_GL_EMULATION=1
    "SHELL:--js-library ${CMAKE_CURRENT_LIST_DIR}/toolkit.js"
    "SHELL:--pre-js ${CMAKE_CURRENT_LIST_DIR}/page.js")
# The program is linked again when they change.
set(PROGRAM_LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/toolkit.js ${CMAKE_CURRENT_LIST_DIR}/page.js)

add_library(kernel-services OBJECT ${CMAKE_CURRENT_LIST_DIR}/kernel.cpp)
target_include_directories(kernel-services PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kernel-services PRIVATE toolkit-headers project-options)

# What the page sets on Module (index.html, page.js): the only properties the runtime reads from
# it. tests/web/page.test.mjs checks the page against this list, which the build writes beside
# the page.
set(module_properties canvas onExit printErr)
list(JOIN module_properties "," incoming)
list(JOIN module_properties "\n" lines)
file(WRITE ${PROJECT_BINARY_DIR}/module-properties.txt "${lines}\n")

add_library(program-options INTERFACE)
target_link_options(program-options INTERFACE
    # Escape must really end the program: shut the runtime down rather than keep it alive.
    -sEXIT_RUNTIME=1
    -sENVIRONMENT=web
    # What ships, and what the browser tests load: no runtime checks, and only what the program
    # uses: no WebGL extension enabled that it does not ask for (the emulation would enable
    # every one the browser offers, a few milliseconds before the first frame), the small
    # allocator (the runtime's own few allocations), no code for what the page does not set on
    # Module, the browser's own text decoder, the emulation's fixed-function part alone, no
    # bookkeeping of GL errors, which the program never asks for, and temporary buffers for a
    # few hundred vertices rather than 2 MB (the emulation fills and uploads a quad index buffer
    # of that size before the first frame; the program draws one quad a frame).
    -sASSERTIONS=0
    -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
    -sGL_SUPPORT_SIMPLE_ENABLE_EXTENSIONS=0
    -sMALLOC=emmalloc
    "-sINCOMING_MODULE_JS_API=[${incoming}]"
    -sTEXTDECODER=2
    -sGL_FFP_ONLY=1
    -sGL_TRACK_ERRORS=0
    -sGL_MAX_TEMP_BUFFER_SIZE=4096)

# Closure Compiler's advanced pass over the JavaScript keeps only what the page uses. It comes
# from npm, at the release pinned for an Emscripten release in closure/<version> here, which the
# web build's steps choose and install (steps.sh); Emscripten is told through its own setting,
# EM_CLOSURE_COMPILER, on the program's link alone.
set(SPIN_CLOSURE_COMPILER "" CACHE FILEPATH
    "Closure Compiler for the page's advanced pass (the scripts give it); empty: none")
if(SPIN_CLOSURE_COMPILER)
    if(NOT EXISTS ${SPIN_CLOSURE_COMPILER})
        message(FATAL_ERROR "No Closure Compiler at ${SPIN_CLOSURE_COMPILER}: run `npm ci` in "
            "its platforms/web/closure folder (scripts/test web and scripts/package do)")
    endif()
    target_link_options(program-options INTERFACE --closure=1)
    set(PROGRAM_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env
        EM_CLOSURE_COMPILER=${SPIN_CLOSURE_COMPILER})
else()
    message(STATUS "The page is built without Closure Compiler (SPIN_CLOSURE_COMPILER is empty)")
endif()

# Our own page beside the program.
configure_file(${CMAKE_CURRENT_LIST_DIR}/index.html ${PROJECT_BINARY_DIR}/index.html COPYONLY)
# The files the page is made of, a name a line: what is served, shipped and weighed (the steps,
# the benchmark and the tests read this list; the runtime's script and its wasm are named after
# the program).
file(WRITE ${PROJECT_BINARY_DIR}/page-files.txt
    "index.html\nspinning-square.js\nspinning-square.wasm\n")

# The page's check of itself, index.html?check, in files of its own that the page loads only
# then: check.js, and the oracle the desktop builds' tests judge with, compiled for the page
# (check-oracle.js, a module of its own beside the program's, its wasm inside it and made ready
# at once, before the program draws). Shipped with the page, and listed apart from it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/check.js ${PROJECT_BINARY_DIR}/check.js COPYONLY)
add_executable(check-oracle ${CMAKE_CURRENT_LIST_DIR}/check_oracle.cpp
    ${PROJECT_SOURCE_DIR}/oracle/oracle.cpp ${PROJECT_SOURCE_DIR}/oracle/picture.cpp)
target_include_directories(check-oracle PRIVATE ${PROJECT_SOURCE_DIR}/oracle)
target_link_libraries(check-oracle PRIVATE project-options)
set(check_functions _spinJudge _spinReport _spinExpected _spinFirstOffX _spinFirstOffY
    _spinWindowTitle _spinQuarterTurn _spinFullTurn _malloc _free)
list(JOIN check_functions "," check_functions)
target_link_options(check-oracle PRIVATE -sMODULARIZE=1 -sEXPORT_NAME=createSpinOracle
    -sENVIRONMENT=web -sASSERTIONS=0 -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1
    -sWASM_ASYNC_COMPILATION=0
    -sEXPORTED_FUNCTIONS=${check_functions} -sEXPORTED_RUNTIME_METHODS=HEAPU8,UTF8ToString)
set_target_properties(check-oracle PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
file(WRITE ${PROJECT_BINARY_DIR}/check-files.txt "check-oracle.js\ncheck.js\n")
