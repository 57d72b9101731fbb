# SPDX-License-Identifier: MIT
# Whether this machine's OpenGL and GLUT draw the program exactly (scripts/check): the program on
# the user's display, or a private Xvfb, its frames captured by the frame probe and judged. The
# Debian package ships it built again with the installed paths as its defaults (packaging/).
add_executable(spin-check ${CMAKE_CURRENT_LIST_DIR}/check/spin_check.cpp)
target_link_libraries(spin-check PRIVATE probed-program x-display check-options project-options)
set_target_properties(spin-check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
add_dependencies(spin-check spinning-square frame-probe)
