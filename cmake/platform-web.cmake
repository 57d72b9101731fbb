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
    # Misuse of the GL emulation aborts instead of drawing garbage.
    -sASSERTIONS=1
    -sENVIRONMENT=web)

# Our own page beside the program.
configure_file(${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_BINARY_DIR}/index.html COPYONLY)
