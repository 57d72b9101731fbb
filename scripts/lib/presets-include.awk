# SPDX-License-Identifier: MIT
# Reads a CMake presets file as JSON and prints the folder of each platform its top-level
# "include" names ("platforms/NAME/presets.json" gives NAME), one a line, in its order. A file
# that is not JSON, an include that is missing, empty or not a list of such paths, or a platform
# named twice: one line on standard error saying what and where, and status 2.
#   awk -f presets-include.awk CMakePresets.json

# A token as a message shows it.
function shown(t) {
    return t == "" ? "the end" : t
}

function fail(why) {
    printf "%s: %s\n", FILENAME, why > "/dev/stderr"
    failed = 1
    exit 2
}

# The next token of the text: a string (with its quotes), a number, true, false, null, or one
# of { } [ ] : , ; "" at the end.
function next_token(   found) {
    sub(/^[ \t\r\n]+/, "", text)
    if (text == "") return ""
    if (match(text, /^"([^"\\\001-\037]|\\["\\\/bfnrt]|\\u[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])*"/) ||
        match(text, /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?/) ||
        match(text, /^(true|false|null)/) || match(text, /^[][{}:,]/)) {
        found = substr(text, 1, RLENGTH)
        text = substr(text, RLENGTH + 1)
        return found
    }
    fail("not JSON at \"" substr(text, 1, 20) "\"")
}

# A value beginning with token t; at depth 1, the top-level object's members are looked at.
function value(t, depth,   key, first, element) {
    if (t == "{") {
        first = 1
        while ((t = next_token()) != "}") {
            if (!first) {
                if (t != ",") fail("expected , or } in an object, saw " shown(t))
                if ((t = next_token()) == "}") fail("a , before an object's end")
            }
            first = 0
            if (t !~ /^"/) fail("expected a member's name, saw " shown(t))
            key = t
            if (next_token() != ":") fail("expected : after " key)
            t = next_token()
            if (depth == 0 && key == "\"include\"") {
                if (t != "[") fail("\"include\" is not a list")
                includes(); continue
            }
            value(t, depth + 1)
        }
        return
    }
    if (t == "[") {
        first = 1
        while ((t = next_token()) != "]") {
            if (!first) {
                if (t != ",") fail("expected , or ] in a list, saw " shown(t))
                if ((t = next_token()) == "]") fail("a , before a list's end")
            }
            first = 0
            value(t, depth + 1)
        }
        return
    }
    if (t == "" || t ~ /^[]}:,]$/) fail("expected a value, saw " (t == "" ? "the end" : t))
}

# The include list's entries, after its [.
function includes(   t, first, name) {
    seen_include = 1
    first = 1
    while ((t = next_token()) != "]") {
        if (!first) {
            if (t != ",") fail("expected , or ] in \"include\", saw " shown(t))
            if ((t = next_token()) == "]") fail("a , before the end of \"include\"")
        }
        first = 0
        if (t !~ /^"platforms\/[A-Za-z0-9_-]+\/presets\.json"$/)
            fail("\"include\" names " shown(t) ", not a platform's \"platforms/NAME/presets.json\"")
        name = t
        sub(/^"platforms\//, "", name)
        sub(/\/presets\.json"$/, "", name)
        if (name in named) fail("\"include\" names the platform " name " twice")
        named[name] = 1
        order[++count] = name
    }
}

{ text = text $0 "\n" }

END {
    if (failed) exit 2
    if (NR == 0) fail("empty, or cannot be read")
    t = next_token()
    if (t != "{") fail("not a JSON object")
    value(t, 0)
    if (next_token() != "") fail("more after the object's end")
    if (!seen_include) fail("no \"include\" lists the platforms")
    if (count == 0) fail("its \"include\" lists no platform")
    for (i = 1; i <= count; i++) print order[i]
}
