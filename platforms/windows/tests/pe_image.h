// SPDX-License-Identifier: MIT
// What a Windows image (an .exe or a .dll) says of itself, read straight from its PE headers:
// their layout is fixed by the PE/COFF format Microsoft publishes, where a disassembler's text
// output changes from one release of it to the next.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace windows
{

struct PeImage
{
    std::uint16_t machine = 0;   // 0x14c: i386
    std::uint16_t magic = 0;     // 0x10b: PE32, 0x20b: PE32+
    std::uint16_t subsystem = 0; // 2: Windows GUI, 3: console
    // Each DLL it imports from, by the name it gives, with the functions it imports by name
    // (by ordinal: "#N").
    std::map<std::string, std::set<std::string>> imports;
    std::set<std::string> exports; // the names it exports
};

// The image in this file, or the reason it cannot be read as one.
struct PeReading
{
    std::optional<PeImage> image;
    std::string problem;
};
PeReading readPeImage(const std::string& path);

} // namespace windows
