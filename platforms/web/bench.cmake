# SPDX-License-Identifier: MIT
# The web benchmark's reference page (scripts/bench web), written from the oracle; taken in by
# bench/CMakeLists.txt.
add_executable(web-reference-page ${CMAKE_CURRENT_LIST_DIR}/bench/web_reference.cpp)
target_link_libraries(web-reference-page PRIVATE oracle project-options)
