# SPDX-License-Identifier: MIT
# cmake -DIN=check.js -DOUT=FILE -P strip.cmake
# A script as it ships: without its comment lines and indentation, which a reader of the source
# wants and a browser does not fetch. A line that goes on inside a comment or a string is left.
file(READ ${IN} text)
string(REGEX REPLACE "\n[ ]*//[^\n]*" "" text "\n${text}")
string(REGEX REPLACE "\n[ ]+" "\n" text "${text}")
string(REGEX REPLACE "^\n" "" text "${text}")
file(WRITE ${OUT} "${text}")
