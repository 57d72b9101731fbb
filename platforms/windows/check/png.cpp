// SPDX-License-Identifier: MIT
#include "png.h"

#include <algorithm>
#include <cstdint>

namespace check
{
namespace
{

void put32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

std::uint32_t crc32(const std::string& bytes, std::size_t from)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = from; i < bytes.size(); ++i)
    {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A chunk: its length, its type and data, and the CRC of those two.
void chunk(std::string& out, const char type[5], const std::string& data)
{
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out += type;
    out += data;
    put32(out, crc32(out, start));
}

// A zlib stream of stored (uncompressed) blocks, each at most 65,535 bytes.
std::string stored(const std::string& raw)
{
    std::string z = "\x78\x01";
    std::size_t at = 0;
    do
    {
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(length & 0xff);
        z += static_cast<char>(length >> 8);
        z += static_cast<char>(~length & 0xff);
        z += static_cast<char>((~length >> 8) & 0xff);
        z.append(raw, at, length);
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (const char c : raw)
    {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

} // namespace

std::string pngBytes(const oracle::Image& image)
{
    std::string header;
    put32(header, static_cast<std::uint32_t>(image.width));
    put32(header, static_cast<std::uint32_t>(image.height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, no interlace

    std::string raw;
    raw.reserve(static_cast<std::size_t>(image.height) *
                (static_cast<std::size_t>(image.width) * 3 + 1));
    for (int y = image.height - 1; y >= 0; --y)
    {
        raw += '\0'; // no filter
        for (int x = 0; x < image.width; ++x)
            raw.append(reinterpret_cast<const char*>(image.at(x, y)), 3);
    }

    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", stored(raw));
    chunk(png, "IEND", "");
    return png;
}

} // namespace check
