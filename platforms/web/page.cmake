# SPDX-License-Identifier: MIT
# cmake -DTEMPLATE=index.html -DSCRIPT=spinning-square.js -DPAGE=OUT -P page.cmake
# The page as it ships: the template without its comment lines and indentation, and the script
# in place of the line that names it. A script that would end its own element early is refused.
file(READ ${TEMPLATE} page)
file(READ ${SCRIPT} script)
string(FIND "${script}" "</script" early)
if(NOT early EQUAL -1)
    message(FATAL_ERROR "${SCRIPT} holds </script, which would end its element in the page")
endif()
string(REGEX REPLACE "\n[ ]*//[^\n]*" "" page "${page}")
string(REGEX REPLACE "\n[ ]+" "\n" page "${page}")
set(named "<script src=\"spinning-square.js\"></script>")
string(FIND "${page}" "${named}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${TEMPLATE} has no ${named} to put the script in place of")
endif()
string(REPLACE "${named}" "<script>${script}</script>" page "${page}")
file(WRITE ${PAGE} "${page}")
