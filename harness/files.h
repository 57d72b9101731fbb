// SPDX-License-Identifier: MIT
// Files: reading one whole, writing one whole so that no reader ever sees half of it, and a
// temporary folder that goes with everything in it.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace harness
{

// The file's bytes, or nothing if it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// Writes these bytes, one part after another, to PATH.partial and renames that to PATH, so that
// a reader finds the whole file or none. Throws, saying which and why, if it cannot.
void writeWhole(const std::string& path, std::initializer_list<std::string_view> parts);

// A fresh, empty directory that is removed with everything in it when this goes out of scope.
class TempDir
{
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const
    {
        return path_;
    }

  private:
    std::string path_;
};

} // namespace harness
