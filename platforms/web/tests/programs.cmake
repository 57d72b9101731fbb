# SPDX-License-Identifier: MIT
# The programs the page's tests build in the web build, each only when a test asks for it.

# A program making a GL and a GLUT call that gl.js and glut.js do not provide, linked as the
# program is: its link must fail (page.test.mjs builds it).
add_executable(unprovided-calls EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/unprovided_calls.cpp)
target_link_libraries(unprovided-calls PRIVATE toolkit-headers toolkit-libraries program-options)
