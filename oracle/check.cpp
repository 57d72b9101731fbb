// SPDX-License-Identifier: MIT
#include "check.h"

namespace check
{

namespace
{

Text& addFrame(Text& text, std::uint64_t frame)
{
    // std::uint64_t is a different built-in type from one platform to another; the cast hands add
    // the same type on each.
    return text.add(static_cast<unsigned long long>(frame));
}

// "1, 360, 1440"
Text& addFrames(Text& text)
{
    for (std::size_t i = 0; i < frameCount; ++i)
        addFrame(text.add(i == 0 ? "" : ", "), frames[i]);
    return text;
}

Text& addResized(Text& text)
{
    return text.add(resizedWidth).add('x').add(resizedHeight);
}

} // namespace

Text rendererLine(const char* renderer)
{
    return Text("GL renderer: ").add(renderer);
}

Text versionLine(const char* version)
{
    return Text("GL version: ").add(version);
}

Text exactLine(const oracle::ChannelBits& bits)
{
    return exactLine(bits, oracle::windowWidth, oracle::windowHeight);
}

Text exactLine(const oracle::ChannelBits& bits, int pixelWidth, int pixelHeight)
{
    Text text("frames ");
    // The nested calls append to the same text from the inside out: the frame list, the words,
    // then the size.
    addResized(addFrames(text).add(" and a resize to "));
    text.add(" drawn exactly at ").add(oracle::describe(bits)).add(" bits");
    // A difference in either dimension brings in the scale, though the scale itself is worked out
    // from the widths alone.
    if (pixelWidth != oracle::windowWidth || pixelHeight != oracle::windowHeight)
    {
        // The scale to two places, as the pixels give it: 2, 1.5, 1.25.
        const int hundredths = (pixelWidth * 100 + oracle::windowWidth / 2) / oracle::windowWidth;
        // Adding half the width rounds to the nearest hundredth: 440 pixels over 352 give 44176 /
        // 352 = 125, written as 1 here and .25 below.
        text.add(", at the screen's scale ").add(hundredths / 100);
        if (hundredths % 100 != 0)
        {
            // The tenths digit is written even when it is 0, so 105 reads 1.05; a final 0 is
            // dropped, so 150 reads 1.5.
            text.add('.').add(hundredths % 100 / 10);
            if (hundredths % 10 != 0)
                text.add(hundredths % 10);
        }
        text.add(" (").add(pixelWidth).add('x').add(pixelHeight).add(" pixels)");
    }
    return text.add("; Escape ended it with status 0");
}

Text notExactLine(std::uint64_t frame, const char* report)
{
    // Named because addFrame takes a Text&, which a temporary cannot bind to. The reference it
    // returns is copied into the result before this local goes.
    Text text("frame ");
    return addFrame(text, frame).add(" is not drawn exactly: ").add(report);
}

Text neverDrawnLine(std::uint64_t frame, const char* how)
{
    Text text("frame ");
    return addFrame(text, frame).add(" was never drawn: the program ").add(how);
}

Text escapeLine(const char* how)
{
    return Text("Escape did not end it with status 0: it ").add(how);
}

Text couldNotCheckLine(const char* why)
{
    return Text("could not check: ").add(why);
}

// Gives the bare reason, without the "could not check: " that couldNotCheckLine puts before it. A
// null or empty programSaid leaves out the last clause.
Text noWindowWhy(const char* programSaid)
{
    Text text("no window titled \"");
    text.add(oracle::windowTitle).add("\" appeared");
    if (programSaid != nullptr && *programSaid != '\0')
        text.add("; the program said: ").add(programSaid);
    return text;
}

Text resizeRefusedWhy()
{
    Text text("the window did not take the size ");
    return addResized(text).add(" it was given (a window manager may refuse it)");
}

Text unwritableWhy(const char* folder, const char* error)
{
    return Text("cannot write the pictures into ").add(folder).add(": ").add(error);
}

Text seenName(std::uint64_t frame)
{
    Text text("frame-");
    return addFrame(text, frame).add("-seen.png");
}

Text expectedName(std::uint64_t frame)
{
    Text text("frame-");
    // Shares its start with seenName, so a frame's two pictures differ only in the ending.
    return addFrame(text, frame).add("-expected.png");
}

Text savedLine(const char* seenPath, const char* expectedPath)
{
    // Both paths have the same type: swapped arguments would still compile, and mislabel the
    // pictures.
    return Text("saved what it drew as ")
        .add(seenPath)
        .add(" and the exact picture as ")
        .add(expectedPath);
}

Text seenCaption(std::uint64_t frame)
{
    Text text("frame ");
    return addFrame(text, frame).add(", as drawn");
}

Text expectedCaption(std::uint64_t frame)
{
    Text text("frame ");
    return addFrame(text, frame).add(", exact");
}

} // namespace check
