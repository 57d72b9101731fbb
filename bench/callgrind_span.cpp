// SPDX-License-Identifier: MIT
#include "callgrind_span.h"

#include "files.h"

#include <cstdlib>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace bench
{

// Function names are given once, as "fn=(id) name" or "cfn=(id) name", then by id.
Span readSpan(const std::string& file, const std::vector<std::string>& showingCalls)
{
    const auto text = harness::readFile(file);
    if (!text)
        throw std::runtime_error("callgrind wrote no " + file);
    Span span;
    std::map<std::string, std::string> names;
    std::string line, callee;
    std::istringstream lines(*text);
    // Group 1 is the id with its parentheses and group 2 the name, present only where the name is
    // first given: "cfn=(12) XPutImage" stores names["(12)"], and a later bare "cfn=(12)" looks it
    // up.
    const std::regex named(R"(^c?fn=(\(\d+\))(?: (.*))?$)");
    while (std::getline(lines, line))
    {
        std::smatch m;
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
            span.instructions = std::atof(line.substr(line.find(':') + 1).c_str());
        else if (std::regex_match(line, m, named))
        {
            if (m[2].matched)
                names[m[1]] = m[2];
            // An fn= line opens a new caller, so it clears the callee; only cfn= names one for the
            // calls= line after it.
            callee = line[0] == 'c' ? names[m[1]] : "";
        }
        else if (line.rfind("calls=", 0) == 0 && !callee.empty())
        {
            // atol starts after "calls=" and stops at the space, so "calls=3 120" adds 3.
            for (const auto& call : showingCalls)
                if (callee == call)
                    span.shown[callee] += std::atol(line.c_str() + 6);
            callee.clear();
        }
    }
    return span;
}

} // namespace bench
