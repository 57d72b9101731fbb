// SPDX-License-Identifier: MIT
#include "x_authority.h"

#include "files.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace harness
{

namespace
{

// A field of an authority record: its length in two bytes, most significant first, then it.
void field(std::string& record, const std::string& bytes)
{
    record += static_cast<char>((bytes.size() >> 8) & 0xff);
    record += static_cast<char>(bytes.size() & 0xff);
    record += bytes;
}

std::string randomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    const int source = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    const bool read =
        source >= 0 && ::read(source, bytes.data(), count) == static_cast<ssize_t>(count);
    if (source >= 0)
        ::close(source);
    if (!read)
        throw std::runtime_error("no random bytes for an X authority cookie (/dev/urandom)");
    return bytes;
}

} // namespace

const std::string& privateAuthority()
{
    // TempDir's folder is made by mkdtemp, readable by its user alone; it goes at exit.
    static const TempDir folder;
    static const std::string path = []
    {
        const std::string file = folder.path() + "/Xauthority";
        // One record: any address (the family FamilyWild), any display number (an empty one).
        std::string record = {static_cast<char>(0xff), static_cast<char>(0xff)};
        field(record, "");
        field(record, "");
        field(record, "MIT-MAGIC-COOKIE-1");
        field(record, randomBytes(16));
        const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool written = out >= 0 && ::write(out, record.data(), record.size()) ==
                                             static_cast<ssize_t>(record.size());
        if (out >= 0 && ::close(out) != 0)
            throw std::runtime_error("cannot write the X authority file " + file);
        if (!written)
            throw std::runtime_error("cannot write the X authority file " + file);
        ::setenv("XAUTHORITY", file.c_str(), 1);
        return file;
    }();
    return path;
}

} // namespace harness
