// What the program draws: the square at chosen frames, checked pixel by pixel against the
// picture computed for that frame's angle, and where each corner colour stands.
#include "live.h"

#include <algorithm>
#include <cstdlib>

using namespace harness;
using picture::Tint;

namespace
{

// Where the corner colours stand on screen at a frame, by the quarter of the window they are in.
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
const std::uint64_t checkedFrames[] = {0, 1, 100, 360, 500, 720, 1080, 1339, 1440, 1441, 2880};

std::string frameList()
{
    std::string list;
    for (auto k : checkedFrames)
        list += (list.empty() ? "" : ",") + std::to_string(k);
    return list;
}

class PictureTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        session = new Session({}, {"PROBE_FRAMES=" + frameList()});
        for (auto k : checkedFrames)
        {
            auto f = session->frame(k);
            if (f)
                frames.push_back(std::move(*f));
        }
    }
    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
        frames.clear();
    }
    static const Frame* frame(std::uint64_t k)
    {
        for (const auto& f : frames)
            if (f.index == k)
                return &f;
        return nullptr;
    }

    static Session* session;
    static std::vector<Frame> frames;
};

Session* PictureTest::session = nullptr;
std::vector<Frame> PictureTest::frames;

TEST_F(PictureTest, EveryCheckedFrameMatchesTheSquareAtItsAngle)
{
    for (auto k : checkedFrames)
    {
        const Frame* f = frame(k);
        ASSERT_NE(f, nullptr) << "frame " << k << " was never captured; program said:\n"
                              << session->program().output();
        EXPECT_TRUE(showsItsAngle(*f));
    }
}

TEST_F(PictureTest, CornerColoursTurnAnticlockwise)
{
    for (const auto& places : cornerPlaces)
    {
        const Frame* f = frame(places.frame);
        ASSERT_NE(f, nullptr) << "frame " << places.frame;
        // Points just inside each corner of the square's upright outline: every quarter turn
        // brings a corner exactly there.
        const int left = 352 * 22 / 100, right = 352 * 78 / 100;
        const int bottom = 288 * 22 / 100, top = 288 * 78 / 100;
        const struct
        {
            const char* where;
            int x, y;
            Tint expected;
        } probes[] = {{"lower left", left, bottom, places.lowerLeft},
                      {"lower right", right, bottom, places.lowerRight},
                      {"upper right", right, top, places.upperRight},
                      {"upper left", left, top, places.upperLeft}};
        for (const auto& probe : probes)
            EXPECT_EQ(picture::tintAt(*f, probe.x, probe.y), probe.expected)
                << "frame " << places.frame << " (" << places.turn << "), " << probe.where
                << ": expected " << picture::nameOf(probe.expected) << ", saw "
                << picture::nameOf(picture::tintAt(*f, probe.x, probe.y));
    }
}

TEST_F(PictureTest, UprightSquareCoversTheMiddleSixtyPercentOnEachAxis)
{
    const Frame* f = frame(0);
    ASSERT_NE(f, nullptr);
    int minX = f->width, maxX = -1, minY = f->height, maxY = -1;
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x)
        {
            const unsigned char* p = f->at(x, y);
            if (p[0] != 0 || p[1] != 0 || p[2] != 0)
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    // From 20 % to 80 % of the way across: x 70.4 to 281.6, y 57.6 to 230.4. A pixel is drawn
    // when its centre is inside.
    EXPECT_EQ(minX, 70);
    EXPECT_EQ(maxX, 281);
    EXPECT_EQ(minY, 58);
    EXPECT_EQ(maxY, 229);
}

// The same picture: the same pixels covered, every colour within the interpolation tolerance.
// (The driver may shade its very first frame through another path, a unit off here and there.)
::testing::AssertionResult samePicture(const Frame& a, const Frame& b)
{
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes differ";
    long covered = 0, off = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    {
        const bool inA = a.rgba[i] | a.rgba[i + 1] | a.rgba[i + 2];
        const bool inB = b.rgba[i] | b.rgba[i + 1] | b.rgba[i + 2];
        covered += inA != inB;
        for (std::size_t k = 0; k < 3; ++k)
            off += std::abs(a.rgba[i + k] - b.rgba[i + k]) > picture::colourTolerance;
    }
    if (covered == 0 && off == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "frames " << a.index << " and " << b.index << ": " << covered
           << " pixels covered in one only, " << off << " channels off by more than "
           << picture::colourTolerance;
}

TEST_F(PictureTest, AFullTurnLaterTheFrameIsTheSamePictureAgain)
{
    const Frame *first = frame(0), *second = frame(1);
    const Frame *turned = frame(1440), *turnedSecond = frame(1441), *twice = frame(2880);
    ASSERT_TRUE(first && second && turned && turnedSecond && twice);
    EXPECT_TRUE(samePicture(*first, *turned));
    EXPECT_TRUE(samePicture(*second, *turnedSecond));
    // Once the driver is warm, whole turns later the frame is the same to the last bit.
    EXPECT_TRUE(turned->rgba == twice->rgba) << "frame 2880 differs from frame 1440";
    EXPECT_FALSE(samePicture(*first, *second)) << "frames 0 and 1 are alike: it did not turn";
}

} // namespace
