# SPDX-License-Identifier: MIT
# The web build: the program's GL and GLUT calls made by small JavaScript libraries of our own
# over WebGL 1 and the page (gl.js, glut.js), none of Emscripten's GL, GLUT or other toolkit
# libraries linked, and our kernel layer for a page.

add_library(toolkit-headers INTERFACE) # GL/glut.h comes with Emscripten's system headers

add_library(toolkit-libraries INTERFACE)
target_link_options(toolkit-libraries INTERFACE
    # Only the runtime's own libraries: a GL or GLUT call that gl.js and glut.js do not make is
    # an undefined symbol, which fails the link.
    -sAUTO_JS_LIBRARIES=0
    -sERROR_ON_UNDEFINED_SYMBOLS=1
    "SHELL:--js-library ${CMAKE_CURRENT_LIST_DIR}/gl.js"
    "SHELL:--js-library ${CMAKE_CURRENT_LIST_DIR}/glut.js"
    "SHELL:--pre-js ${CMAKE_CURRENT_LIST_DIR}/page.js")
# The program is linked again when they change.
set(PROGRAM_LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/gl.js ${CMAKE_CURRENT_LIST_DIR}/glut.js
    ${CMAKE_CURRENT_LIST_DIR}/page.js)

add_library(kernel-services OBJECT ${CMAKE_CURRENT_LIST_DIR}/kernel.cpp)
target_include_directories(kernel-services PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kernel-services PRIVATE toolkit-headers project-options)

# What the page sets on Module (index.html, page.js): the only properties the runtime reads from
# it. tests/page.test.mjs checks the page against this list, which the build writes beside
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
    # uses: the small allocator (the runtime's own few allocations), no file system (the
    # program reads and writes none), no code for what the page does not set on Module, and the
    # browser's own text decoder.
    -sASSERTIONS=0
    -sMALLOC=emmalloc
    -sFILESYSTEM=0
    "-sINCOMING_MODULE_JS_API=[${incoming}]"
    -sTEXTDECODER=2
    # One file to fetch: the wasm inside the script (and the script inside the page), so that
    # the page also opens from disk, where a browser fetches no file beside it; the wasm, 1 KB,
    # compiled at once rather than through a promise of a fetch of its own data: URL.
    -sSINGLE_FILE=1
    -sWASM_ASYNC_COMPILATION=0)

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

# The page as it ships, one file: our index.html without its comment lines and indentation
# (which a reader of the source wants and a browser does not fetch), and the program's script,
# its wasm inside, in place of the line that names it (page.cmake, after each link).
list(APPEND PROGRAM_LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/index.html
    ${CMAKE_CURRENT_LIST_DIR}/page.cmake)
set(PROGRAM_POST_BUILD ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/index.html
    -DSCRIPT=${PROJECT_BINARY_DIR}/spinning-square.js -DPAGE=${PROJECT_BINARY_DIR}/index.html
    -P ${CMAKE_CURRENT_LIST_DIR}/page.cmake)
# The files the page is made of, a name a line: what is served, shipped and weighed (the steps,
# the benchmark and the tests read this list; the runtime's script and its wasm are named after
# the program).
file(WRITE ${PROJECT_BINARY_DIR}/page-files.txt "index.html\n")

# The oracle and the page's check on it: as the page, for size, with nothing of the C++ library.
add_library(check-options INTERFACE)
target_compile_options(check-options INTERFACE -Oz -fno-exceptions -fno-rtti)
target_link_options(check-options INTERFACE -Oz)
