// SPDX-License-Identifier: MIT
#include "pe_image.h"

#include "files.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace windows
{

namespace
{

// The file's bytes, read with bounds checks: a short or damaged image is an error, not a crash.
class Bytes
{
  public:
    explicit Bytes(std::vector<unsigned char> data) : data_(std::move(data)) {}
    // Reads a T from any offset, aligned or not, by copying its bytes, and throws if it would run
    // past the end.
    template <typename T> T at(std::size_t offset) const
    {
        // The first test keeps the subtraction from wrapping below zero. In a 10-byte file a
        // 4-byte read at 6 passes, while one at 7 throws because only 3 bytes are left.
        if (offset > data_.size() || data_.size() - offset < sizeof(T))
            throw std::runtime_error("it ends before offset " + std::to_string(offset));
        T value{};
        std::memcpy(&value, data_.data() + offset, sizeof value); // little-endian, as on x86
        return value;
    }
    // Text with no closing zero byte ends in at() throwing, not in a read past the data.
    std::string string(std::size_t offset) const
    {
        std::string text;
        for (;; ++offset)
        {
            const char c = at<char>(offset);
            if (c == '\0')
                return text;
            text += c;
        }
    }

  private:
    std::vector<unsigned char> data_;
};

// Addresses are relative to the image's load base; fileOffset is where the section's bytes start
// in the file.
struct Section
{
    std::uint32_t address, size, fileOffset;
};

// All parsing happens in the constructor, so an Image that exists has been read in full; anything
// malformed that it meets leaves as an exception.
class Image
{
  public:
    explicit Image(Bytes bytes) : bytes_(std::move(bytes))
    {
        if (bytes_.at<std::uint16_t>(0) != 0x5a4d) // "MZ"
            throw std::runtime_error("no MZ header");
        // The DOS header keeps the file offset of the PE signature here.
        const std::uint32_t pe = bytes_.at<std::uint32_t>(0x3c);
        if (bytes_.at<std::uint32_t>(pe) != 0x4550) // "PE\0\0"
            throw std::runtime_error("no PE signature");
        const std::size_t coff = pe + 4;
        image_.machine = bytes_.at<std::uint16_t>(coff);
        const std::uint16_t sections = bytes_.at<std::uint16_t>(coff + 2);
        const std::uint16_t optionalSize = bytes_.at<std::uint16_t>(coff + 16);
        const std::size_t optional = coff + 20;
        image_.magic = bytes_.at<std::uint16_t>(optional);
        if (image_.magic != 0x10b && image_.magic != 0x20b)
            throw std::runtime_error("an optional header of unknown kind");
        wide_ = image_.magic == 0x20b;
        // Offset 68 serves both kinds: PE32+ drops one 4-byte field before it but widens the image
        // base by 4.
        image_.subsystem = bytes_.at<std::uint16_t>(optional + 68);
        // PE32+ widens four stack and heap sizes from 4 to 8 bytes, hence 16 more. The directory
        // count sits just before the table.
        const std::size_t directories = optional + (wide_ ? 112 : 96);
        const std::uint32_t count = bytes_.at<std::uint32_t>(directories - 4);
        for (std::size_t i = 0; i < sections; ++i)
        {
            // The section table follows the optional header, whose size the COFF header gives. It
            // must be read before the exports and imports, since offsetOf() searches it.
            const std::size_t header = optional + optionalSize + 40 * i;
            const std::uint32_t virtualSize = bytes_.at<std::uint32_t>(header + 8);
            const std::uint32_t rawSize = bytes_.at<std::uint32_t>(header + 16);
            sections_.push_back({bytes_.at<std::uint32_t>(header + 12),
                                 std::max(virtualSize, rawSize),
                                 bytes_.at<std::uint32_t>(header + 20)});
        }
        if (count > 0)
            readExports(bytes_.at<std::uint32_t>(directories));
        if (count > 1)
            readImports(bytes_.at<std::uint32_t>(directories + 8));
    }
    const PeImage& image() const
    {
        return image_;
    }

  private:
    // Where in the file an address of the loaded image lies.
    std::size_t offsetOf(std::uint32_t address) const
    {
        // Comparing the difference avoids overflow in address + size. With a section at 0x1000
        // stored at 0x400, address 0x1010 gives 0x410.
        for (const Section& s : sections_)
            if (address >= s.address && address - s.address < s.size)
                return s.fileOffset + (address - s.address);
        throw std::runtime_error("address " + std::to_string(address) + " is in no section");
    }

    void readExports(std::uint32_t directory)
    {
        if (directory == 0)
            return;
        const std::size_t at = offsetOf(directory);
        // This counts named exports only, so one exported by ordinal alone is not listed.
        const std::uint32_t names = bytes_.at<std::uint32_t>(at + 24);
        const std::uint32_t nameTable = bytes_.at<std::uint32_t>(at + 32);
        for (std::uint32_t i = 0; i < names; ++i)
            image_.exports.insert(
                bytes_.string(offsetOf(bytes_.at<std::uint32_t>(offsetOf(nameTable) + 4 * i))));
    }

    void readImports(std::uint32_t directory)
    {
        if (directory == 0)
            return;
        // One 20-byte descriptor per DLL, up to one of zeros.
        for (std::size_t at = offsetOf(directory);; at += 20)
        {
            const std::uint32_t lookup = bytes_.at<std::uint32_t>(at);
            const std::uint32_t name = bytes_.at<std::uint32_t>(at + 12);
            const std::uint32_t bound = bytes_.at<std::uint32_t>(at + 16);
            if (name == 0 && lookup == 0 && bound == 0)
                return;
            // Indexing creates the DLL's entry even if no function follows, and repeated
            // descriptors for one DLL merge.
            auto& functions = image_.imports[bytes_.string(offsetOf(name))];
            const std::size_t entry = wide_ ? 8 : 4;
            // The lookup table is preferred because binding can overwrite the other table with
            // real addresses; without one, that other table holds the names.
            for (std::size_t thunk = offsetOf(lookup != 0 ? lookup : bound);; thunk += entry)
            {
                const std::uint64_t value =
                    wide_ ? bytes_.at<std::uint64_t>(thunk) : bytes_.at<std::uint32_t>(thunk);
                if (value == 0)
                    break;
                // The top bit marks an import by ordinal: in PE32, 0x80000010 becomes "#16".
                const std::uint64_t byOrdinal = wide_ ? 1ULL << 63 : 1ULL << 31;
                if (value & byOrdinal)
                    functions.insert("#" + std::to_string(value & 0xffff));
                else // a 2-byte hint, then the name
                    functions.insert(
                        bytes_.string(offsetOf(static_cast<std::uint32_t>(value)) + 2));
            }
        }
    }

    Bytes bytes_;
    PeImage image_;
    bool wide_ = false;
    std::vector<Section> sections_;
};

} // namespace

PeReading readPeImage(const std::string& path)
{
    const auto text = harness::readFile(path);
    if (!text)
        return {std::nullopt, path + ": cannot be read"};
    try
    {
        // The result takes its own copy of the PeImage before the temporary Image is destroyed.
        return {Image(Bytes({text->begin(), text->end()})).image(), ""};
    }
    catch (const std::exception& e)
    {
        return {std::nullopt, path + " is not a readable PE image: " + e.what()};
    }
}

} // namespace windows
