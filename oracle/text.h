// SPDX-License-Identifier: MIT
// A line of text built in place, for the reports and the check's lines: no allocation and no C++
// library, so that a check that carries none (the Windows one, the page's) says every line as the
// others do. What does not fit is cut at the capacity, which no line of ours comes near.
#pragma once

#include <cstddef>
#include <cstdint>

namespace oracle
{

class Text
{
  public:
    static constexpr std::size_t capacity = 2047;

    Text() = default;
    Text(const char* text) // NOLINT(google-explicit-constructor): a line begins as a literal
    {
        add(text);
    }

    Text& add(const char* text)
    {
        while (text != nullptr && *text != '\0' && length_ < capacity)
            chars_[length_++] = *text++;
        chars_[length_] = '\0';
        return *this;
    }
    Text& add(const Text& text)
    {
        return add(text.c_str());
    }
    Text& add(char c)
    {
        const char one[2] = {c, '\0'};
        return add(one);
    }
    // A whole number, in decimal.
    Text& add(long long number)
    {
        char digits[24];
        std::size_t n = 0;
        const bool negative = number < 0;
        auto magnitude = negative ? 0 - static_cast<unsigned long long>(number)
                                  : static_cast<unsigned long long>(number);
        do
        {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        if (negative)
            add('-');
        while (n > 0)
            add(digits[--n]);
        return *this;
    }
    Text& add(int number)
    {
        return add(static_cast<long long>(number));
    }
    Text& add(long number)
    {
        return add(static_cast<long long>(number));
    }
    Text& add(unsigned long long number)
    {
        char digits[24];
        std::size_t n = 0;
        do
        {
            digits[n++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (n > 0)
            add(digits[--n]);
        return *this;
    }
    // A number as a report gives it: its whole part and at most four decimals, trailing zeros
    // left out ("0.25", "243.5", "90").
    Text& addDecimal(double value)
    {
        const bool negative = value < 0;
        const double magnitude = negative ? -value : value;
        auto tenThousandths = static_cast<unsigned long long>(magnitude * 10000.0 + 0.5);
        if (negative && tenThousandths > 0)
            add('-');
        add(tenThousandths / 10000);
        unsigned long long fraction = tenThousandths % 10000;
        if (fraction == 0)
            return *this;
        add('.');
        for (unsigned long long place = 1000; fraction > 0; place /= 10)
        {
            add(static_cast<char>('0' + fraction / place));
            fraction %= place;
        }
        return *this;
    }

    const char* c_str() const
    {
        return chars_;
    }
    std::size_t size() const
    {
        return length_;
    }
    bool operator==(const char* text) const
    {
        std::size_t i = 0;
        for (; i < length_ && text[i] != '\0'; ++i)
            if (chars_[i] != text[i])
                return false;
        return i == length_ && text[i] == '\0';
    }

  private:
    char chars_[capacity + 1] = {};
    std::size_t length_ = 0;
};

} // namespace oracle
