// SPDX-License-Identifier: MIT
#include "png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace harness
{

// Saves pictures as RGB PNG files through libpng's write calls and reads PNG files back as RGBA
// through its simplified `png_image` interface. Both directions flip the rows, since pictures here
// start at the bottom row. Writing reports failure by exception, while reading returns nothing and
// puts the reason in `why`.
void writePng(const std::string& path, const oracle::Image& image)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Declared before setjmp: libpng reports errors by jumping back there, past any destructor.
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
    bool written = false;
    // A libpng error while writing lands back here with a nonzero value, so the block is skipped
    // and `written` is still false. It turns true only after the last call that can jump.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                     static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // GL rows run bottom-up, PNG rows top-down.
        for (int y = image.height - 1; y >= 0; --y)
        {
            for (int x = 0; x < image.width; ++x)
                std::memcpy(&row[static_cast<std::size_t>(x) * 3], image.at(x, y), 3);
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at the close, so a full disk can show up here first.
    if (std::fclose(file) != 0)
        written = false;
    if (!written)
        throw std::runtime_error("could not write the PNG data of " + path);
}

std::optional<oracle::Image> readPng(const std::string& path, std::string& why)
{
    png_image file = {};
    file.version = PNG_IMAGE_VERSION;
    oracle::Image image;
    if (png_image_begin_read_from_file(&file, path.c_str()) != 0)
    {
        file.format = PNG_FORMAT_RGBA;
        image.width = static_cast<int>(file.width);
        image.height = static_cast<int>(file.height);
        // The size macro works from `format`, so that must be set first: 4 by 2 pixels in RGBA
        // need 32 bytes.
        image.rgba.resize(PNG_IMAGE_SIZE(file));
        // A negative row stride: the last row in the file is the first one here.
        if (png_image_finish_read(&file, nullptr, image.rgba.data(),
                                  -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(file)),
                                  nullptr) != 0)
            return image;
    }
    // The message lives inside `file` and is copied out before the cleanup.
    why = path + ": " + file.message;
    png_image_free(&file);
    return std::nullopt;
}

} // namespace harness
