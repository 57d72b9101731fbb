# SPDX-License-Identifier: MIT
# What the frame probes are made of, inside the program whichever swap a preload wraps: reading
# and writing files whole (and temporary folders, for the harness), the frame file (written by
# the probe, read back by its readers), and the probe's work (GL's calls are the preload's to
# link). Taken in by the harness, and by a platform that builds a probe without it (Wayland).
set(probe_here ${CMAKE_CURRENT_LIST_DIR})
add_library(harness-files STATIC ${probe_here}/files.cpp)
target_include_directories(harness-files PUBLIC ${probe_here})
target_link_libraries(harness-files PRIVATE check-options project-options)

add_library(frame-files STATIC ${probe_here}/frame_file.cpp)
target_include_directories(frame-files PUBLIC ${probe_here})
target_link_libraries(frame-files PUBLIC oracle harness-files PRIVATE check-options project-options)

add_library(probe-core STATIC ${probe_here}/probe_core.cpp)
target_include_directories(probe-core PUBLIC ${probe_here})
target_link_libraries(probe-core PRIVATE frame-files check-options project-options)
set_target_properties(harness-files frame-files probe-core PROPERTIES
    POSITION_INDEPENDENT_CODE ON)
