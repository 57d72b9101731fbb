// SPDX-License-Identifier: MIT
// The oracle judged by itself: the exact picture of the square passes, and each small fault a
// program could make (or a capture could show) fails. Every pixel verdict of the live tests and
// of each platform's tests rests on this geometry, so it must tell a quarter degree, one colour
// step and one pixel of viewport apart.
#include "check.h"
#include "oracle.h"
#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace oracle;

namespace
{

struct Scene
{
    const char* name;
    int width, height;
    double angle;
};

const Scene scenes[] = {
    {"upright", windowWidth, windowHeight, 0.0},
    {"a_quarter_degree", windowWidth, windowHeight, 0.25},
    {"parallelogram", windowWidth, windowHeight, 37.5},
    {"quarter_turn", windowWidth, windowHeight, 90.0},
    {"where_a_growing_float_would_stop", windowWidth, windowHeight, 304.0},
    {"wide_window", 500, 200, 123.25},
};

Viewport whole(const Scene& s)
{
    return {0, 0, s.width, s.height};
}

Image exact(const Scene& s, Split split = Split::firstToThird)
{
    return expectedImage(s.width, s.height, whole(s), s.angle, split);
}

// A pixel well inside the square, away from every edge: the centre of the window.
void nudge(Image& image, int steps)
{
    unsigned char* p = image.at(image.width / 2, image.height / 2);
    p[1] = static_cast<unsigned char>(std::clamp(p[1] + steps, 0, 255));
}

struct Mutation
{
    const char* name;
    std::function<Image(const Scene&)> picture; // what a faulty run would show
    bool accepted;                              // whether compare() must accept it
};

const Mutation mutations[] = {
    {"exact_first_split", [](const Scene& s) { return exact(s); }, true},
    {"exact_second_split", [](const Scene& s) { return exact(s, Split::secondToFourth); }, true},
    {"two_steps_off_inside",
     [](const Scene& s)
     {
         Image image = exact(s);
         nudge(image, 2);
         return image;
     },
     true},
    {"a_quarter_degree_further",
     [](const Scene& s)
     { return expectedImage(s.width, s.height, whole(s), s.angle + 0.25, Split::firstToThird); },
     false},
    {"a_quarter_degree_short",
     [](const Scene& s)
     { return expectedImage(s.width, s.height, whole(s), s.angle - 0.25, Split::firstToThird); },
     false},
    {"two_corners_swapped",
     [](const Scene& s)
     {
         Corner swapped[4] = {corners[0], corners[1], corners[2], corners[3]};
         std::swap(swapped[0].red, swapped[1].red);
         std::swap(swapped[0].blue, swapped[1].blue);
         return renderSquare(swapped, s.width, s.height, whole(s), s.angle, Split::firstToThird);
     },
     false},
    {"one_square_pixel_three_steps_off",
     [](const Scene& s)
     {
         Image image = exact(s);
         nudge(image, 3);
         return image;
     },
     false},
    {"one_background_pixel_one_step_off",
     [](const Scene& s)
     {
         Image image = exact(s);
         image.at(1, 1)[2] = 1;
         return image;
     },
     false},
    {"viewport_a_pixel_narrower",
     [](const Scene& s)
     {
         return expectedImage(s.width, s.height, {0, 0, s.width - 1, s.height}, s.angle,
                              Split::firstToThird);
     },
     false},
    {"viewport_a_pixel_shorter",
     [](const Scene& s)
     {
         return expectedImage(s.width, s.height, {0, 0, s.width, s.height - 1}, s.angle,
                              Split::firstToThird);
     },
     false},
    {"viewport_a_pixel_lower",
     [](const Scene& s)
     {
         return expectedImage(s.width, s.height, {0, -1, s.width, s.height}, s.angle,
                              Split::firstToThird);
     },
     false},
    {"half_of_each_split",
     [](const Scene& s)
     {
         Image image = exact(s);
         const Image other = exact(s, Split::secondToFourth);
         const auto half = static_cast<std::ptrdiff_t>(other.offset(0, s.height / 2));
         std::copy(other.rgba.begin(), other.rgba.begin() + half, image.rgba.begin());
         return image;
     },
     false},
    {"black", [](const Scene& s) { return Image::filled(s.width, s.height, 0, 0, 0); }, false},
};

class OracleTest : public ::testing::TestWithParam<std::tuple<Scene, Mutation>>
{
};

TEST_P(OracleTest, TellsTheRightPictureFromAFaultyOne)
{
    const auto& [scene, mutation] = GetParam();
    const Verdict verdict = compare(mutation.picture(scene), whole(scene), scene.angle);
    EXPECT_EQ(verdict.matches, mutation.accepted) << verdict.report;
}

INSTANTIATE_TEST_SUITE_P(
    Mutations, OracleTest,
    ::testing::Combine(::testing::ValuesIn(scenes), ::testing::ValuesIn(mutations)),
    [](const auto& test)
    { return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name; });

// The picture as a 16-bit framebuffer (5-6-5) keeps it and GL reads it back: each channel cut to
// its bits and widened again by repeating its top bits, as Mesa's read-back does.
Image at565(const Image& picture)
{
    Image kept = picture;
    const int bits[3] = {5, 6, 5};
    for (std::size_t i = 0; i < kept.rgba.size(); i += 4)
        for (std::size_t k = 0; k < 3; ++k)
        {
            const int top = (1 << bits[k]) - 1;
            unsigned char& channel = kept.rgba[i + k];
            const int stored = (channel * top + 127) / 255;
            channel = static_cast<unsigned char>((stored << (8 - bits[k])) |
                                                 (stored >> (2 * bits[k] - 8)));
        }
    return kept;
}

// A framebuffer of fewer bits is judged at its own: the picture it keeps passes there (and would
// fail as 8-8-8, as every frame on a 16-bit display did), and a quarter degree off still fails.
TEST(Depth, A565PictureIsJudgedAtItsBitsAndAQuarterDegreeStillFails)
{
    const ChannelBits sixteen = {5, 6, 5};
    EXPECT_STREQ(describe(sixteen).c_str(), "5-6-5");
    for (const Scene& scene : scenes)
    {
        const Image kept = at565(exact(scene));
        const Verdict atItsBits = compare(kept, whole(scene), scene.angle, sixteen);
        EXPECT_TRUE(atItsBits.matches) << scene.name << ": " << atItsBits.report;
        EXPECT_FALSE(compare(kept, whole(scene), scene.angle).matches) << scene.name;
        const Image tilted = at565(expectedImage(scene.width, scene.height, whole(scene),
                                                 scene.angle + 0.25, Split::firstToThird));
        EXPECT_FALSE(compare(tilted, whole(scene), scene.angle, sixteen).matches) << scene.name;
        EXPECT_EQ(fitAngle(kept, whole(scene), sixteen), scene.angle) << scene.name;
    }
}

// A framebuffer of more bits than GL reads back is judged at the 8 it reads.
TEST(Depth, TenBitsAreJudgedAsTheEightGlReadsBack)
{
    const Scene& scene = scenes[2];
    const Image picture = exact(scene);
    EXPECT_TRUE(compare(picture, whole(scene), scene.angle, {10, 10, 10}).matches);
    Image off = picture;
    nudge(off, 3);
    EXPECT_FALSE(compare(off, whole(scene), scene.angle, {10, 10, 10}).matches);
}

TEST(FitAngle, FindsTheQuarterDegreeAPictureShowsAndNothingInAFaultyOne)
{
    for (const Scene& scene : scenes)
    {
        EXPECT_EQ(fitAngle(exact(scene), whole(scene)), scene.angle) << scene.name;
        EXPECT_EQ(fitAngle(Image::filled(scene.width, scene.height, 0, 0, 0), whole(scene)),
                  std::nullopt)
            << scene.name;
    }
    Image between = expectedImage(windowWidth, windowHeight, {0, 0, windowWidth, windowHeight},
                                  10.125, Split::firstToThird);
    EXPECT_EQ(fitAngle(between, {0, 0, windowWidth, windowHeight}), std::nullopt)
        << "an eighth of a degree between two frames' angles";
}

// A picture no angle fits (every green a little dark, as a faulty GL draws it) is reported
// against the square it is nearest to.
TEST(ClosestAngle, IsTheAngleAFaultyPictureIsNearestTo)
{
    for (const Scene& scene : scenes)
    {
        Image darker = exact(scene);
        for (std::size_t i = 1; i < darker.rgba.size(); i += 4)
            darker.rgba[i] = static_cast<unsigned char>(darker.rgba[i] * 97 / 100);
        ASSERT_EQ(fitAngle(darker, whole(scene)), std::nullopt) << scene.name;
        EXPECT_EQ(closestAngle(darker, whole(scene)), scene.angle) << scene.name;
        EXPECT_EQ(closestAngle(exact(scene), whole(scene)), scene.angle) << scene.name;
    }
}

TEST(Verdict, CarriesTheExpectedPictureWithTheClosestSplit)
{
    const Scene& scene = scenes[2];
    const Image seen = exact(scene, Split::secondToFourth);
    const Verdict verdict = compare(seen, whole(scene), scene.angle);
    EXPECT_TRUE(verdict.matches) << verdict.report;
    EXPECT_EQ(differingBytes(verdict.expected, seen), 0u);
}

TEST(Verdict, NamesTheFirstPixelOffAndNoneForTheExactPicture)
{
    const Scene& scene = scenes[2];
    EXPECT_EQ(compare(exact(scene), whole(scene), scene.angle).firstOff.x, -1);
    Image off = exact(scene);
    nudge(off, 9);
    const Verdict verdict = compare(off, whole(scene), scene.angle);
    EXPECT_EQ(verdict.firstOff.x, scene.width / 2) << verdict.report;
    EXPECT_EQ(verdict.firstOff.y, scene.height / 2) << verdict.report;
}

TEST(Tints, EachCornerShowsItsOwnTintAtAnUprightSquaresCorners)
{
    const Image image = expectedImage(windowWidth, windowHeight, {0, 0, windowWidth, windowHeight},
                                      0.0, Split::firstToThird);
    for (const Corner& corner : corners)
    {
        const Pixel p = insideCorner(corner, windowWidth, windowHeight);
        EXPECT_STREQ(nameOf(tintAt(image, p.x, p.y)), corner.tint) << "at " << p.x << "," << p.y;
    }
    EXPECT_EQ(tintAt(image, 2, 2), Tint::black);
    EXPECT_EQ(tintAt(image, windowWidth / 2, windowHeight / 2), Tint::other);
}

TEST(FrameAngles, AreExactQuarterDegreesThatStartAgainEveryTurn)
{
    const struct
    {
        std::uint64_t frame;
        float angle;
    } cases[] = {{0, 0.0f},
                 {1, 0.25f},
                 {1439, 359.75f},
                 {1440, 0.0f},
                 {1441, 0.25f},
                 {std::uint64_t{1} << 24, 304.0f},
                 {(std::uint64_t{1} << 25) + 3, 248.75f}};
    for (const auto& c : cases)
        EXPECT_EQ(angleOfFrame(c.frame), c.angle) << "frame " << c.frame;
}

// The exact verdict names the screen's scale the window was drawn at, from its first frame's
// pixels, and says nothing of it at 352x288.
TEST(ExactLine, NamesTheScreensScaleFromTheFirstFramesPixels)
{
    const std::string start = "frames 1, 360, 1440 and a resize to 500x200 drawn exactly at "
                              "8-8-8 bits";
    const std::string end = "; Escape ended it with status 0";
    const struct
    {
        int width, height;
        const char* named;
    } cases[] = {{352, 288, ""},
                 {704, 576, ", at the screen's scale 2 (704x576 pixels)"},
                 {528, 432, ", at the screen's scale 1.5 (528x432 pixels)"},
                 {440, 360, ", at the screen's scale 1.25 (440x360 pixels)"},
                 {469, 384, ", at the screen's scale 1.33 (469x384 pixels)"}};
    for (const auto& c : cases)
        EXPECT_EQ(std::string(check::exactLine(eightBits, c.width, c.height).c_str()),
                  start + c.named + end)
            << c.width << "x" << c.height;
    EXPECT_EQ(std::string(check::exactLine(eightBits).c_str()), start + end);
}

} // namespace
