// SPDX-License-Identifier: MIT
// What the program draws: the square at chosen frames, checked pixel by pixel against the
// picture computed for that frame's angle, and where each corner's tint stands.
#include "checks.h"
#include "session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

using namespace std::chrono_literals;
using namespace harness;
using namespace support;
using oracle::Tint;

namespace
{

// Where the corners' tints stand on screen at a frame, by the quarter of the window they are in.
struct CornerPlaces
{
    std::uint64_t frame;
    const char* turn;
    Tint lowerLeft, lowerRight, upperRight, upperLeft;
};

const CornerPlaces cornerPlaces[] = {
    {0, "upright", Tint::red, Tint::blue, Tint::green, Tint::yellow},
    {360, "a quarter turn anticlockwise", Tint::yellow, Tint::red, Tint::blue, Tint::green},
    {720, "half a turn", Tint::green, Tint::yellow, Tint::red, Tint::blue},
    {1080, "three quarters", Tint::blue, Tint::green, Tint::yellow, Tint::red},
    {1440, "a full turn: upright again", Tint::red, Tint::blue, Tint::green, Tint::yellow},
};

// Frames drawn at angles that are not multiples of 90 degrees too, where the square is drawn
// as a parallelogram.
const std::vector<std::uint64_t> checkedFrames = {0,    1,    100,  360,  500, 720,
                                                  1080, 1339, 1440, 1441, 2880};

class PictureTest : public ::testing::Test
{
  protected:
    // One run of the program for the whole suite: its frames, by number. The wait for each is
    // the usual one plus 50 ms for every frame still to be drawn before it: a slow platform
    // (qemu's emulation, softpipe) takes its time over the 1,439 frames between 1441 and 2880,
    // while a program that has stopped drawing is still found out.
    static void SetUpTestSuite()
    {
        session = new ProbedSession(ProgramRun().capturing(checkedFrames));
        std::uint64_t previous = 0;
        for (auto k : checkedFrames)
        {
            const auto wait =
                std::chrono::seconds{20} + std::chrono::milliseconds{50} * (k - previous);
            if (auto f = session->frame(k, wait))
                frames.emplace(k, std::move(*f));
            previous = k;
        }
    }
    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
        frames.clear();
    }
    static const frames::Frame* frame(std::uint64_t k)
    {
        const auto found = frames.find(k);
        return found == frames.end() ? nullptr : &found->second;
    }

    static ProbedSession* session;
    static std::map<std::uint64_t, frames::Frame> frames;
};

ProbedSession* PictureTest::session = nullptr;
std::map<std::uint64_t, frames::Frame> PictureTest::frames;

TEST_F(PictureTest, EveryCheckedFrameMatchesTheSquareAtItsAngle)
{
    for (auto k : checkedFrames)
    {
        const frames::Frame* f = frame(k);
        ASSERT_NE(f, nullptr) << "frame " << k << " was never captured; the program said:\n"
                              << session->program().output();
        EXPECT_TRUE(showsItsAngle(*f));
    }
}

TEST_F(PictureTest, CornerTintsTurnAnticlockwise)
{
    // Points just inside each corner of the square's upright outline, in the corner table's
    // order (lower left, lower right, upper right, upper left): every quarter turn brings a
    // corner exactly there.
    auto inside = [](int corner)
    {
        return oracle::insideCorner(oracle::corners[corner], oracle::windowWidth,
                                    oracle::windowHeight);
    };
    for (const auto& places : cornerPlaces)
    {
        const frames::Frame* f = frame(places.frame);
        ASSERT_NE(f, nullptr) << "frame " << places.frame;
        const struct
        {
            const char* where;
            oracle::Pixel at;
            Tint expected;
        } probes[] = {{"lower left", inside(0), places.lowerLeft},
                      {"lower right", inside(1), places.lowerRight},
                      {"upper right", inside(2), places.upperRight},
                      {"upper left", inside(3), places.upperLeft}};
        for (const auto& probe : probes)
        {
            const Tint seen = oracle::tintAt(f->image, probe.at.x, probe.at.y);
            EXPECT_EQ(seen, probe.expected)
                << "frame " << places.frame << " (" << places.turn << "), " << probe.where
                << ": expected " << oracle::nameOf(probe.expected) << ", saw "
                << oracle::nameOf(seen);
        }
    }
}

TEST_F(PictureTest, UprightSquareCoversTheMiddleSixtyPercentOnEachAxis)
{
    const frames::Frame* f = frame(0);
    ASSERT_NE(f, nullptr);
    const oracle::Image& image = f->image;
    int minX = image.width, maxX = -1, minY = image.height, maxY = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const unsigned char* p = image.at(x, y);
            if (p[0] != 0 || p[1] != 0 || p[2] != 0)
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    // From the lower left corner to the upper right one, in normalised coordinates mapped onto
    // the window (-0.6 to 0.6: 20 % to 80 % of the way across), and a pixel is drawn when its
    // centre is inside: in the 352 x 288 window, x 70.4 to 281.6 covers pixels 70 to 281, y 57.6
    // to 230.4 58 to 229.
    const oracle::Corner &lowerLeft = oracle::corners[0], &upperRight = oracle::corners[2];
    auto across = [](float position, int size)
    { return (static_cast<double>(position) + 1) / 2 * size; };
    auto first = [&](float position, int size)
    { return static_cast<int>(std::ceil(across(position, size) - 0.5)); };
    auto last = [&](float position, int size)
    { return static_cast<int>(std::ceil(across(position, size) - 0.5)) - 1; };
    EXPECT_EQ(minX, first(lowerLeft.x, oracle::windowWidth));
    EXPECT_EQ(maxX, last(upperRight.x, oracle::windowWidth));
    EXPECT_EQ(minY, first(lowerLeft.y, oracle::windowHeight));
    EXPECT_EQ(maxY, last(upperRight.y, oracle::windowHeight));
}

// The same picture: the same pixels covered, every colour within the tolerance. (The driver may
// shade its very first frame through another path, a step off here and there.)
::testing::AssertionResult samePicture(const frames::Frame& a, const frames::Frame& b)
{
    const auto& x = a.image.rgba;
    const auto& y = b.image.rgba;
    if (a.image.width != b.image.width || a.image.height != b.image.height)
        return ::testing::AssertionFailure() << "sizes differ";
    const int steps = oracle::eightBitTolerance.colourSteps;
    long covered = 0, off = 0;
    for (std::size_t i = 0; i < x.size(); i += 4)
    {
        const bool inA = x[i] | x[i + 1] | x[i + 2];
        const bool inB = y[i] | y[i + 1] | y[i + 2];
        covered += inA != inB;
        for (std::size_t k = 0; k < 3; ++k)
            off += std::abs(x[i + k] - y[i + k]) > steps;
    }
    if (covered == 0 && off == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frames " << a.index << " and " << b.index << ": " << covered
           << " pixels covered in one only, " << off << " channels off by more than " << steps;
}

TEST_F(PictureTest, AFullTurnLaterTheFrameIsTheSamePictureAgain)
{
    const frames::Frame *first = frame(0), *second = frame(1);
    const frames::Frame *turned = frame(oracle::framesPerTurn),
                        *turnedSecond = frame(oracle::framesPerTurn + 1),
                        *twice = frame(2 * oracle::framesPerTurn);
    ASSERT_TRUE(first && second && turned && turnedSecond && twice);
    EXPECT_TRUE(samePicture(*first, *turned));
    EXPECT_TRUE(samePicture(*second, *turnedSecond));
    // Once the driver is warm, whole turns later the frame is the same to the last bit.
    EXPECT_EQ(oracle::differingBytes(turned->image, twice->image), 0u)
        << "frame " << twice->index << " differs from frame " << turned->index;
    EXPECT_FALSE(samePicture(*first, *second)) << "frames 0 and 1 are alike: it did not turn";
}

} // namespace
