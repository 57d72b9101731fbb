// SPDX-License-Identifier: MIT
#include "png.h"

namespace check
{
namespace
{

// Streams a PNG through one fixed buffer, so no picture-sized memory is needed. Each chunk runs
// begin, then its bytes, then end; the length goes out first, so it must be known beforehand. The
// last bytes reach the sink only at a closing flush.
struct Writer
{
    Writer(PngSink into, void* file) : sink(into), to(file) {}

    PngSink sink;
    void* to;
    bool ok = true;
    std::uint32_t crc = 0;      // over the current chunk's type and data
    std::uint32_t a = 1, b = 0; // Adler-32 over the raw rows
    unsigned char buffer[4096];
    std::size_t held = 0;

    void raw(const unsigned char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            if (held == sizeof buffer)
                flush();
            buffer[held++] = bytes[i];
        }
    }
    void flush()
    {
        // After one failed write the sink is not called again; held still drops to zero, so later
        // bytes have room and are discarded.
        ok = ok && (held == 0 || sink(to, buffer, held));
        held = 0;
    }
    // Bytes of a chunk's type or data: written, and counted into its CRC.
    void chunkBytes(const unsigned char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            crc ^= bytes[i];
            // The subtraction gives a mask of all ones when the low bit is set, else zero, so the
            // polynomial is applied without a branch.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        raw(bytes, size);
    }
    void put32(std::uint32_t value, bool inChunk)
    {
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
        if (inChunk)
            chunkBytes(bytes, 4);
        else
            raw(bytes, 4);
    }
    void begin(std::uint32_t length, const char type[5])
    {
        // The CRC covers type and data but not the length, so it restarts only after the length is
        // out.
        put32(length, false);
        crc = 0xffffffffu;
        chunkBytes(reinterpret_cast<const unsigned char*>(type), 4);
    }
    void end()
    {
        put32(~crc, false);
    }
    // Image data, counted into the Adler-32 of the zlib stream too.
    void data(const unsigned char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            // Reducing at every byte keeps both sums below 65521, so each fits its 16 bits of the
            // trailer.
            a = (a + bytes[i]) % 65521;
            b = (b + a) % 65521;
        }
        chunkBytes(bytes, size);
    }
};

} // namespace

bool writePng(const unsigned char* rgba, int width, int height, PngSink sink, void* to)
{
    Writer w(sink, to);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    w.raw(signature, sizeof signature);

    w.begin(13, "IHDR");
    w.put32(static_cast<std::uint32_t>(width), true);
    w.put32(static_cast<std::uint32_t>(height), true);
    static const unsigned char format[5] = {8, 2, 0, 0, 0}; // 8 bits, RGB, no interlace
    w.chunkBytes(format, sizeof format);
    w.end();

    // One zlib stream of stored blocks, a row to a block (a row is far under 65,535 bytes).
    const std::size_t row = static_cast<std::size_t>(width) * 3 + 1;
    const std::size_t rows = static_cast<std::size_t>(height);
    // Zlib header, a 5-byte block header plus the row for each row, then the Adler-32: 2 by 2
    // pixels give row = 7 and 2 + 2 * 12 + 4 = 30.
    w.begin(static_cast<std::uint32_t>(2 + (rows > 0 ? rows * (5 + row) : 5) + 4), "IDAT");
    static const unsigned char zlib[2] = {0x78, 0x01};
    w.chunkBytes(zlib, sizeof zlib);
    // The rows come bottom first and PNG wants the top first, so y counts down and row 0 carries
    // the final-block flag.
    for (int y = height - 1; y >= 0; --y)
    {
        // Length and its complement, low byte first: width 800 gives row 2401, bytes 61 09 9e f6.
        // Block headers count into the CRC but not the Adler-32.
        const unsigned char block[5] = {
            static_cast<unsigned char>(y == 0 ? 1 : 0), static_cast<unsigned char>(row & 0xff),
            static_cast<unsigned char>(row >> 8), static_cast<unsigned char>(~row & 0xff),
            static_cast<unsigned char>((~row >> 8) & 0xff)};
        w.chunkBytes(block, sizeof block);
        const unsigned char noFilter = 0;
        w.data(&noFilter, 1);
        const unsigned char* line =
            rgba + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x)
            w.data(line + static_cast<std::size_t>(x) * 4, 3);
    }
    // Without rows the loop wrote no final block, so an empty one ends the stream.
    if (height == 0)
    {
        static const unsigned char empty[5] = {1, 0, 0, 0xff, 0xff};
        w.chunkBytes(empty, sizeof empty);
    }
    w.put32((w.b << 16) | w.a, true);
    w.end();

    w.begin(0, "IEND");
    w.end();
    w.flush();
    return w.ok;
}

} // namespace check
