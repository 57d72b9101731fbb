# SPDX-License-Identifier: MIT
# The web build: Emscripten's own GLUT emulation, immediate-mode GL through its legacy GL
# emulation, and our kernel layer for a page.

add_library(toolkit-headers INTERFACE) # GL/glut.h comes with Emscripten's system headers

add_library(toolkit-libraries INTERFACE)
target_link_options(toolkit-libraries INTERFACE
    -sLEGACY_GL_EMULATION=1
    "SHELL:--js-library ${PROJECT_SOURCE_DIR}/web/toolkit.js")

add_library(kernel-services OBJECT ${PROJECT_SOURCE_DIR}/src/kernel/web.cpp)
target_include_directories(kernel-services PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kernel-services PRIVATE toolkit-headers project-options)

add_library(program-options INTERFACE)
target_link_options(program-options INTERFACE
    # Escape must really end the program: shut the runtime down rather than keep it alive.
    -sEXIT_RUNTIME=1
    -sENVIRONMENT=web
    # What ships, and what the browser tests load: no runtime checks, and Closure Compiler's
    # advanced pass over the JavaScript, which keeps only what the page uses.
    -sASSERTIONS=0
    --closure=1)

# Closure Compiler comes from npm, at the release pinned for this Emscripten in
# web/closure/<version> (the scripts install it there); Emscripten is told through its own
# setting, EM_CLOSURE_COMPILER, on the program's link alone.
set(closure_folder ${PROJECT_SOURCE_DIR}/web/closure/${EMSCRIPTEN_VERSION})
set(closure_compiler ${closure_folder}/node_modules/.bin/google-closure-compiler)
if(NOT EXISTS ${closure_folder}/package-lock.json)
    message(FATAL_ERROR "No Closure Compiler is pinned for Emscripten ${EMSCRIPTEN_VERSION}: "
        "web/closure has no folder for it")
elseif(NOT EXISTS ${closure_compiler})
    message(FATAL_ERROR "Closure Compiler for Emscripten ${EMSCRIPTEN_VERSION} is not installed: "
        "run `npm ci` in ${closure_folder} (scripts/test web and scripts/package do)")
endif()
set(PROGRAM_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env EM_CLOSURE_COMPILER=${closure_compiler})

# Our own page beside the program.
configure_file(${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_BINARY_DIR}/index.html COPYONLY)
