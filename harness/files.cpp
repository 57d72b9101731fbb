// SPDX-License-Identifier: MIT
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace harness
{

namespace fs = std::filesystem;

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    // An empty file inserts nothing, which marks `bytes` as failed but not `in`, so the result is
    // an empty string, not nullopt.
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return bytes.str();
}

void writeWhole(const std::string& path, std::initializer_list<std::string_view> parts)
{
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (const std::string_view part : parts)
            out.write(part.data(), static_cast<std::streamsize>(part.size()));
        // Closing flushes what is still buffered, so the one check below also catches a disk that
        // fills up at the end.
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + partial);
    }
    // The partial file sits beside its target, so the rename stays on one file system and replaces
    // an old file in one step.
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + partial + ": " + std::strerror(errno));
}

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the six X's, hence a string it can modify.
    std::string pattern = (fs::temp_directory_path() / "spin-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

} // namespace harness
