# SPDX-License-Identifier: MIT
# The platforms' registry: the folders of platforms/ that the top-level "include" of
# CMakePresets.json names ("platforms/NAME/presets.json" gives NAME), in its order. The one
# reader of it, for the configure (CMakeLists.txt includes this file) and for the scripts:
#   cmake -DPRESETS=FILE -P platforms/registry.cmake
# prints "platform NAME" for each, or one "refused WHY" line, on standard error (where a script's
# messages go), with status 0 either way.
#
# A file that is not JSON (a comma before the end of a list or an object too, which CMake's own
# reader lets through), an "include" that is missing, empty or not a list of platforms' presets,
# or a platform named twice: the reason, as one line that starts with the file's name.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_policy(VERSION 3.25)
endif()

# spin_read_platforms(FILE PLATFORMS_VAR WHY_VAR): the platforms FILE's include names, or, with
# PLATFORMS_VAR empty, why none can be read.
function(spin_read_platforms file platforms_var why_var)
    set(${platforms_var} "" PARENT_SCOPE)
    set(${why_var} "" PARENT_SCOPE)
    macro(refuse)
        string(CONCAT why ${ARGN})
        set(${why_var} "${file}: ${why}" PARENT_SCOPE)
        return()
    endmacro()

    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        refuse("cannot be read")
    endif()
    file(READ "${file}" text)
    # CMake's JSON reader takes a comma before a closing bracket or brace: outside strings, none.
    string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" bare "${text}")
    if(bare MATCHES ",[ \t\r\n]*[]}]")
        refuse("not JSON: a comma before the end of a list or an object")
    endif()
    string(JSON kind ERROR_VARIABLE error TYPE "${text}")
    if(error)
        string(REGEX REPLACE "[ \t\r\n]+" " " error "${error}")
        string(STRIP "${error}" error)
        refuse("not JSON: ${error}")
    endif()
    if(NOT kind STREQUAL "OBJECT")
        refuse("not a JSON object")
    endif()
    string(JSON kind ERROR_VARIABLE error TYPE "${text}" include)
    if(error)
        refuse("its top-level \"include\" is missing")
    elseif(NOT kind STREQUAL "ARRAY")
        refuse("its \"include\" is not a list")
    endif()
    string(JSON count LENGTH "${text}" include)
    if(count EQUAL 0)
        refuse("its \"include\" lists no platform")
    endif()
    set(platforms)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON kind TYPE "${text}" include ${i})
        if(NOT kind STREQUAL "STRING")
            refuse("its \"include\" holds a ${kind}, not a platform's presets")
        endif()
        string(JSON path GET "${text}" include ${i})
        if(NOT path MATCHES "^platforms/([A-Za-z0-9_-]+)/presets\\.json$")
            refuse("its \"include\" names ${path}, not a platform's presets "
                   "(platforms/NAME/presets.json)")
        endif()
        if(CMAKE_MATCH_1 IN_LIST platforms)
            refuse("its \"include\" names the platform ${CMAKE_MATCH_1} twice")
        endif()
        list(APPEND platforms ${CMAKE_MATCH_1})
    endforeach()
    set(${platforms_var} "${platforms}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT DEFINED PRESETS)
        message(NOTICE "refused no presets file given (cmake -DPRESETS=FILE -P ...)")
        return()
    endif()
    spin_read_platforms("${PRESETS}" platforms why)
    if(why)
        message(NOTICE "refused ${why}")
    endif()
    foreach(platform IN LISTS platforms)
        message(NOTICE "platform ${platform}")
    endforeach()
endif()
