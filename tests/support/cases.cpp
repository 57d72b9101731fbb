// SPDX-License-Identifier: MIT
#include "cases.h"

namespace support
{

// GoogleTest finds this overload by the argument's type. Printing just the name keeps a case with
// ten thousand arguments from flooding a failure message.
void PrintTo(const CommandLine& line, std::ostream* os)
{
    *os << line.name;
}

void PrintTo(const Size& size, std::ostream* os)
{
    *os << size.width << "x" << size.height;
}

std::vector<Size> stretchedSizesAnd(const std::vector<Size>& more)
{
    // The two common sizes come first, then the caller's in their order. Duplicates are kept, and
    // NameOf would give them the same test name, which GoogleTest does not accept.
    std::vector<Size> sizes = {{500, 200}, {200, 500}};
    sizes.insert(sizes.end(), more.begin(), more.end());
    return sizes;
}

std::vector<std::string> numbered(std::size_t count, const std::string& prefix)
{
    std::vector<std::string> args;
    // numbered(3, "-arg") gives -arg0, -arg1 and -arg2; a count of 0 gives an empty list.
    for (std::size_t i = 0; i < count; ++i)
        args.push_back(prefix + std::to_string(i));
    return args;
}

// The names become parts of test names, so they keep to letters, digits and underscores and must
// differ within a table.
const std::vector<CommandLine> toolkitOptions = {
    {"none", {}},
    {"geometry_iconic_display", {"-geometry", "100x100+5+5", "-iconic", "-display", ":99.9"}},
    {"gl_options", {"-gldebug", "-sync", "-direct", "-indirect"}},
};

const std::vector<CommandLine> hostileCommandLines = {
    {"bad_values", {"-geometry", "garbage", "-display"}},
    {"every_option_bad_values",
     {"-display", "nowhere:7", "-geometry", "-1x-1--5--5", "-iconic", "-direct", "-indirect",
      "-gldebug", "-sync", "-geometry", "99999999x99999999"}},
    {"every_option_good_values",
     {"-display", ":0", "-geometry", "640x480+10+10", "-iconic", "-direct", "-gldebug", "-sync"}},
    {"plain_words", {"hello", "world", "--help", "-v"}},
    // Joined onto the program's name in place, this would make it another program to the driver.
    {"another_programs_name", {"x/Borderlands2"}},
    {"empty_arguments", {"", "", "", ""}},
    {"not_utf8", {"\xff\xfe\xfd", "caf\xe9", "\xc3\x28", "\x80"}},
    {"format_text", {"%s%s%s%n%n%n", "%x%p%999999d", "%"}},
    // The longest single argument Linux passes is 128 KiB.
    {"argument_of_100_kib", {std::string(100 * 1024, 'g')}},
    {"ten_thousand_arguments", numbered(10000, "-arg")},
    {"thousand_geometries", std::vector<std::string>(1000, "-geometry=1x1")},
};

} // namespace support
