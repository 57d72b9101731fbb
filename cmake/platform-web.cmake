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
    # What ships, and what the browser tests load: no runtime checks.
    -sASSERTIONS=0)

# Closure Compiler's advanced pass over the JavaScript keeps only what the page uses. It comes
# from npm, at the release pinned for an Emscripten release in web/closure/<version>, which the
# scripts choose and install (scripts/lib.sh); Emscripten is told through its own setting,
# EM_CLOSURE_COMPILER, on the program's link alone.
set(SPIN_CLOSURE_COMPILER "" CACHE FILEPATH
    "Closure Compiler for the page's advanced pass (the scripts give it); empty: none")
if(SPIN_CLOSURE_COMPILER)
    if(NOT EXISTS ${SPIN_CLOSURE_COMPILER})
        message(FATAL_ERROR "No Closure Compiler at ${SPIN_CLOSURE_COMPILER}: run `npm ci` in "
            "its web/closure folder (scripts/test web and scripts/package do)")
    endif()
    target_link_options(program-options INTERFACE --closure=1)
    set(PROGRAM_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env
        EM_CLOSURE_COMPILER=${SPIN_CLOSURE_COMPILER})
else()
    message(STATUS "The page is built without Closure Compiler (SPIN_CLOSURE_COMPILER is empty)")
endif()

# Our own page beside the program.
configure_file(${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_BINARY_DIR}/index.html COPYONLY)
