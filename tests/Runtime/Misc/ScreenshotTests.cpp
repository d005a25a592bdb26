// Screenshots from a frame the tests paint themselves: requests, plain and super-sized captures,
// the PNG files (read back with libpng and, independently, with Python's zlib and struct), the
// save thread and the failure reports.

#include "Runtime/Misc/Screenshot.h"

#include <png.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Host/Host.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// One pixel without alpha, comparable and printable so that EXPECT_EQ can work on whole pixels.
struct Rgb
{
    uint8_t r, g, b;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    // Without the casts the stream would print uint8_t values as characters.
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// A frame painted by a function of (tile, x, y), with y counted from the bottom row as GL reads.
class PaintedFrame : public ScreenshotFrame
{
public:
    PaintedFrame(int32_t width, int32_t height) : m_Width(width), m_Height(height) {}

    void GetScreenRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override
    {
        // The origin is off zero on purpose: a capture that read from (0, 0) instead of the
        // reported rectangle would fail the checks in ReadPixels.
        x = 3;
        y = 5;
        width = m_Width;
        height = m_Height;
    }

    bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba) override
    {
        // Counted before the failure test, so failAtRead is one-based: 1 fails the first read, and
        // the default of -1 matches none.
        ++reads;
        EXPECT_EQ(3, x);
        EXPECT_EQ(5, y);
        EXPECT_EQ(m_Width, width);
        EXPECT_EQ(m_Height, height);
        if (reads == failAtRead)
            return false;
        for (int32_t py = 0; py < height; ++py)
            for (int32_t px = 0; px < width; ++px)
            {
                const Rgb c = paint(tile, px, py);
                // Rows are packed without padding, bottom row first. In a frame 5 wide, pixel (2,
                // 1) starts at byte (1 * 5 + 2) * 4 = 28.
                uint8_t* at = rgba + (static_cast<size_t>(py) * width + px) * 4;
                at[0] = c.r;
                at[1] = c.g;
                at[2] = c.b;
                at[3] = 17; // alpha never reaches the file
            }
        return true;
    }

    // Red follows the column and green the row, so a swapped or flipped pixel shows. The values
    // fit a byte up to x = 6 (241) and y = 4 (242); larger frames wrap.
    std::function<Rgb(int tile, int x, int y)> paint = [](int, int x, int y) {
        return Rgb{static_cast<uint8_t>(40 * x + 1), static_cast<uint8_t>(60 * y + 2), 200};
    };
    // Set by CountingTiles before each tile is read; it stays 0 when no tile renderer is
    // installed.
    int tile = 0;
    int reads = 0;
    int failAtRead = -1;

private:
    int32_t m_Width;
    int32_t m_Height;
};

// Counts the tiles and tells the frame which tile it shows.
class CountingTiles : public ScreenshotTileRenderer
{
public:
    // Keeps a reference, so the frame must outlive this renderer.
    explicit CountingTiles(PaintedFrame& frame) : m_Frame(frame) {}
    void BeginTiles(float mipBiasDrop) override
    {
        ++begins;
        biasDrop = mipBiasDrop;
    }
    void RenderTile(float offsetX, float offsetY) override
    {
        // Taken before the offset is appended, so the first tile is number 0 and the number is
        // also the tile's index in offsets.
        m_Frame.tile = static_cast<int>(offsets.size());
        offsets.push_back({offsetX, offsetY});
    }
    void EndTiles() override { ++ends; }

    // Tests compare begins with ends to see that each BeginTiles was matched, also after a failed
    // capture.
    int begins = 0;
    int ends = 0;
    float biasDrop = 0.0f;
    std::vector<std::pair<float, float>> offsets;

private:
    PaintedFrame& m_Frame;
};

struct Report
{
    std::string message;
    std::string file;
    int32_t line;
    bool mainThread;
};
// Guards s_Reports, which the save thread may append to while the test thread reads or clears it.
std::mutex s_ReportsMutex;
std::vector<Report> s_Reports;

// Log hook that only records. It runs on the thread that reports, which is why asking for the
// current thread here tells where the message came from. The file and line arrive as changeable
// references but are left as they are.
void RecordReport(const char* message, std::string&, std::string&, int32_t, std::string& file, int32_t& line,
                  int32_t, int32_t)
{
    std::lock_guard<std::mutex> lock(s_ReportsMutex);
    s_Reports.push_back({message, file, line, Thread::CurrentThreadIsMainThread()});
}

struct DecodedPng
{
    int width = 0;
    int height = 0;
    // Starts as true so that a result which was never decoded cannot pass for a file without
    // alpha.
    bool hasAlpha = true;
    std::vector<Rgb> rows; // top row first, as the file stores them
};

// Decodes through libpng's simplified API and returns false if either step fails. The size and
// rows are filled in only after a complete read.
bool ReadPng(const std::string& path, DecodedPng& decoded)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Has to be looked at before the next statement overwrites the format with plain RGB, which
    // would hide the file's own alpha channel.
    decoded.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGB;
    // The size follows from the format just chosen: three bytes a pixel, so 45 for a 5 by 3 image.
    // The row stride of 0 passed below means tightly packed rows.
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return false;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.rows.resize(bytes.size() / 3);
    for (size_t i = 0; i < decoded.rows.size(); ++i)
        decoded.rows[i] = {bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
    return true;
}

class Screenshots : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // picked. Each test thus gets a home folder of its own.
        char pattern[] = "/tmp/zentro-screenshots-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Home = pattern;
        Host::SetHomeFolder(m_Home);
        {
            std::lock_guard<std::mutex> lock(s_ReportsMutex);
            // Emptied before the hook is installed, so a test sees only its own reports.
            s_Reports.clear();
        }
        SetLogMessageHook(RecordReport);
    }

    void TearDown() override
    {
        // Must come first: a save still running could otherwise write into the folder while it is
        // being removed, or report after the hook is gone.
        WaitForScreenshotSaveThread();
        SetLogMessageHook(nullptr);
        SetScreenshotTileRenderer(nullptr);
        // A request left over here would be carried out by the next test's ProcessScreenshot.
        EXPECT_FALSE(IsScreenshotPending());
        Host::SetHomeFolder("");
        std::error_code ignored;
        // The error_code overload does not throw, so a failed clean-up does not fail the test.
        std::filesystem::remove_all(m_Home, ignored);
    }

    std::string Documents(const std::string& name) const { return m_Home + "/Documents/" + name; }

    std::vector<Report> Reports() const
    {
        // The copy is made under the lock, so callers can examine it without holding the mutex.
        std::lock_guard<std::mutex> lock(s_ReportsMutex);
        return s_Reports;
    }

    // Captures the frame into Documents/<name> and reads the file back.
    DecodedPng CaptureAndRead(PaintedFrame& frame, const std::string& name, int32_t sizeFactor)
    {
        CaptureScreenshot(name, sizeFactor);
        EXPECT_TRUE(IsScreenshotPending());
        // This clears the pending request, but the file is finished only by the save thread, hence
        // the wait before reading.
        ProcessScreenshot(frame);
        EXPECT_FALSE(IsScreenshotPending());
        WaitForScreenshotSaveThread();
        DecodedPng decoded;
        EXPECT_TRUE(ReadPng(Documents(name), decoded)) << Documents(name);
        return decoded;
    }

    std::string m_Home;
};

// Width and height differ and every pixel has its own colour, so a flip, a swapped axis or a wrong
// row stride would each show up. Factor 0 asks for a plain capture, which takes a single read.
TEST_F(Screenshots, WritesTheFrameTheRightWayUpWithoutAlpha)
{
    PaintedFrame frame(5, 3);
    const DecodedPng png = CaptureAndRead(frame, "shot.png", 0);
    ASSERT_EQ(5, png.width);
    ASSERT_EQ(3, png.height);
    EXPECT_FALSE(png.hasAlpha);
    // The file's first row is the frame's top row: GL's row 2.
    for (int fileRow = 0; fileRow < 3; ++fileRow)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(frame.paint(0, x, 2 - fileRow), png.rows[static_cast<size_t>(fileRow) * 5 + x])
                << "file row " << fileRow << " column " << x;
    EXPECT_EQ(1, frame.reads);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Screenshots, FileIsAValidPngForAnIndependentDecoder)
{
    PaintedFrame frame(7, 4);
    // Blue falls with x * y, so the channels do not all change in the same way along a row. At the
    // far corner (6, 3) the colour is (180, 150, 237), still within a byte.
    frame.paint = [](int, int x, int y) {
        return Rgb{static_cast<uint8_t>(x * 30), static_cast<uint8_t>(y * 50), static_cast<uint8_t>(255 - x * y)};
    };
    CaptureScreenshot("checked.png", 1);
    ProcessScreenshot(frame);
    WaitForScreenshotSaveThread();

    // Chunk CRCs, the header and every row filter decoded with Python's own zlib and struct.
    const std::string script = m_Home + "/decode.py";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // completely on disk before Python starts.
    std::ofstream(script) << R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
at, idat, header = 8, b'', None
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    crc, = struct.unpack('>I', data[at + 8 + length:at + 12 + length])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, 'crc of ' + kind.decode()
    if kind == b'IHDR': header = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    at += 12 + length
    if kind == b'IEND': break
width, height, depth, colour, _, _, interlace = header
assert (depth, colour, interlace) == (8, 2, 0), header
raw, stride, rows, previous = zlib.decompress(idat), width * 3, [], bytearray(width * 3)
for y in range(height):
    kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 3] if i >= 3 else 0
        b = previous[i]
        c = previous[i - 3] if i >= 3 else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line.hex())
    previous = line
print(width, height, ''.join(rows))
)PY";
    // Error output is merged into the pipe, so a failed assertion's traceback appears in the test
    // message.
    const std::string command = "/usr/bin/python3 " + script + " " + Documents("checked.png") + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    // A failed assert makes Python exit with a non-zero status, which pclose returns.
    ASSERT_EQ(0, pclose(pipe)) << output;

    std::string expected = "7 4 ";
    // Room for six hex digits and the terminator.
    char hex[8];
    for (int fileRow = 0; fileRow < 4; ++fileRow)
        for (int x = 0; x < 7; ++x)
        {
            // The script prints the top row first, while paint counts from the bottom: file row 0
            // is y = 3.
            const Rgb c = frame.paint(0, x, 3 - fileRow);
            std::snprintf(hex, sizeof(hex), "%02x%02x%02x", c.r, c.g, c.b);
            expected += hex;
        }
    // Python's print separates its arguments with spaces and ends with a newline, which the
    // expected text has to match.
    EXPECT_EQ(expected + "\n", output);
}

// A frame size and requested factor, followed by the expected file size and the number of
// RenderTile calls. Zero tiles stands for a plain capture that leaves the tile renderer alone.
struct FactorCase
{
    int32_t frameWidth, frameHeight, requested;
    int32_t fileWidth, fileHeight, tiles;
};

class ScreenshotSizeFactor : public Screenshots, public testing::WithParamInterface<FactorCase>
{
};

// Every tile costs one read, so a 3 by 2 frame at factor 3 gives a 9 by 6 file from nine tiles and
// nine reads. A plain capture still reads once, but calls neither BeginTiles nor EndTiles.
TEST_P(ScreenshotSizeFactor, SetsTheFileSizeAndTheTileCount)
{
    const FactorCase& row = GetParam();
    PaintedFrame frame(row.frameWidth, row.frameHeight);
    // Red wraps past 255 in the 480 pixel wide frame, which is harmless because only sizes and
    // counts are checked.
    frame.paint = [](int, int x, int y) { return Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9}; };
    CountingTiles tiles(frame);
    SetScreenshotTileRenderer(&tiles);
    const DecodedPng png = CaptureAndRead(frame, "sized.png", row.requested);
    EXPECT_EQ(row.fileWidth, png.width);
    EXPECT_EQ(row.fileHeight, png.height);
    EXPECT_EQ(row.tiles, static_cast<int32_t>(tiles.offsets.size()));
    EXPECT_EQ(row.tiles == 0 ? 1 : row.tiles, frame.reads);
    EXPECT_EQ(row.tiles == 0 ? 0 : 1, tiles.begins);
    EXPECT_EQ(tiles.begins, tiles.ends);
}

// With the factor in effect, the file size is the frame size times the factor and the tile count
// is its square: 16 gives 48 by 32 and 256 tiles.
INSTANTIATE_TEST_SUITE_P(Factors, ScreenshotSizeFactor,
                         testing::Values(FactorCase{480, 320, 2, 960, 640, 4},  // each camera renders four times
                                         FactorCase{3, 2, 40, 48, 32, 256},     // 40 is taken as 16
                                         FactorCase{3, 2, 3, 9, 6, 9},
                                         FactorCase{3, 2, 1, 3, 2, 0},          // 1 is a plain capture
                                         FactorCase{3, 2, -7, 3, 2, 0}));       // so is a negative one

TEST_F(Screenshots, TilesAreShiftedBySubPixelsAndInterleaved)
{
    PaintedFrame frame(4, 2);
    // Each tile paints its number into blue, so the file shows which tile gave each pixel.
    frame.paint = [](int tile, int x, int y) {
        return Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(tile)};
    };
    CountingTiles tiles(frame);
    SetScreenshotTileRenderer(&tiles);
    const DecodedPng png = CaptureAndRead(frame, "tiles.png", 2);
    ASSERT_EQ(8, png.width);
    ASSERT_EQ(4, png.height);
    EXPECT_FLOAT_EQ(2.0f, tiles.biasDrop); // 1 + log2(2)

    // Tile k = row i * 2 + column j moves by ((j / 2 - 0.5) / (4 / 2), (i / 2 - 0.5) / (2 / 2)).
    ASSERT_EQ(4u, tiles.offsets.size());
    // Tile 1 is row 0, column 1: x is (0.5 - 0.5) / 2 = 0 and y is (0 - 0.5) / 1 = -0.5. The
    // column changes fastest, so the order of the tiles is checked as well.
    const std::pair<float, float> offsets[] = {{-0.25f, -0.5f}, {0.0f, -0.5f}, {-0.25f, 0.0f}, {0.0f, 0.0f}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(offsets[k].first, tiles.offsets[k].first) << "tile " << k;
        EXPECT_FLOAT_EQ(offsets[k].second, tiles.offsets[k].second) << "tile " << k;
    }
    // Image pixel (x * 2 + j, y * 2 + i), counted from the bottom, comes from tile (i, j)'s (x, y).
    for (int imageY = 0; imageY < 4; ++imageY)
        for (int imageX = 0; imageX < 8; ++imageX)
        {
            // Image pixel (5, 2) has j = 1 and i = 0, so it comes from tile 1 at frame pixel (2,
            // 1). It is stored in file row 3 - 2 = 1, at index 1 * 8 + 5 = 13.
            const int i = imageY % 2, j = imageX % 2;
            const Rgb expected{static_cast<uint8_t>(imageX / 2), static_cast<uint8_t>(imageY / 2),
                               static_cast<uint8_t>(i * 2 + j)};
            EXPECT_EQ(expected, png.rows[static_cast<size_t>(3 - imageY) * 8 + imageX])
                << "image pixel " << imageX << ", " << imageY;
        }
}

// With no renderer to shift the view, each of the nine reads returns the same picture.
// Interleaving them turns every frame pixel into a 3 by 3 block: image columns 3 to 5 all show
// frame column 1.
TEST_F(Screenshots, WithoutATileRendererTheFrameIsEnlarged)
{
    PaintedFrame frame(2, 2);
    const DecodedPng png = CaptureAndRead(frame, "enlarged.png", 3);
    ASSERT_EQ(6, png.width);
    ASSERT_EQ(6, png.height);
    EXPECT_EQ(9, frame.reads);
    for (int imageY = 0; imageY < 6; ++imageY)
        for (int imageX = 0; imageX < 6; ++imageX)
            EXPECT_EQ(frame.paint(0, imageX / 3, imageY / 3), png.rows[static_cast<size_t>(5 - imageY) * 6 + imageX]);
}

// The later request replaces the earlier one, so one present makes one read and one file.
TEST_F(Screenshots, TwoRequestsInOneFrameWriteOneFileNamedBySecond)
{
    PaintedFrame frame(2, 2);
    CaptureScreenshot("first.png", 0);
    CaptureScreenshot("second.png", 0);
    ProcessScreenshot(frame);
    WaitForScreenshotSaveThread();
    EXPECT_FALSE(std::filesystem::exists(Documents("first.png")));
    EXPECT_TRUE(std::filesystem::exists(Documents("second.png")));
    EXPECT_EQ(1, frame.reads);

    // Nothing pending: the next present reads nothing.
    ProcessScreenshot(frame);
    EXPECT_EQ(1, frame.reads);
}

TEST_F(Screenshots, ConsecutiveCapturesEachGetTheirFile)
{
    PaintedFrame frame(64, 64);
    // There is no wait between the captures, so each save has to keep its own pixels and name
    // while the next capture is already being made.
    for (int i = 0; i < 4; ++i)
    {
        // The index is captured by value because the frame keeps the function after the loop
        // variable is gone.
        frame.paint = [i](int, int x, int y) {
            return Rgb{static_cast<uint8_t>(i * 50), static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
        };
        CaptureScreenshot("frame" + std::to_string(i) + ".png", 0);
        ProcessScreenshot(frame);
    }
    WaitForScreenshotSaveThread();
    for (int i = 0; i < 4; ++i)
    {
        DecodedPng png;
        ASSERT_TRUE(ReadPng(Documents("frame" + std::to_string(i) + ".png"), png));
        // File row 20 counts from the top, so its y from the bottom is 63 - 20 = 43. The
        // parentheses around the braces stop the macro from splitting its arguments at the commas.
        EXPECT_EQ((Rgb{static_cast<uint8_t>(i * 50), 10, 63 - 20}), png.rows[20 * 64 + 10]) << i;
    }
}

// The file is looked for at the given path itself, not below Documents. The test makes the folder
// beforehand.
TEST_F(Screenshots, AnExplicitPathIsUsedAsItStands)
{
    PaintedFrame frame(3, 3);
    const std::string path = m_Home + "/out/frame-0001.png";
    std::filesystem::create_directories(m_Home + "/out");
    CaptureScreenshotToPath(path, 0);
    ProcessScreenshot(frame);
    WaitForScreenshotSaveThread();
    DecodedPng png;
    ASSERT_TRUE(ReadPng(path, png));
    EXPECT_EQ(3, png.width);
}

TEST_F(Screenshots, AFailedCaptureIsReportedAndDropped)
{
    struct Case
    {
        const char* what;
        int32_t width, height, factor, failAtRead;
    };
    // Two rows fail because the screen has no area, with failAtRead left at -1. The other two fail
    // at a chosen read; the third fails at read 3 of the 4 that factor 2 needs, so the capture
    // stops with tiles already begun.
    const Case cases[] = {
        {"empty screen", 0, 4, 0, -1},
        {"read fails", 4, 4, 0, 1},
        {"third tile fails", 4, 4, 2, 3},
        {"tiles of an empty screen", 4, 0, 4, -1},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        {
            std::lock_guard<std::mutex> lock(s_ReportsMutex);
            // Cleared for each row, so the count of one below belongs to this row alone.
            s_Reports.clear();
        }
        PaintedFrame frame(row.width, row.height);
        frame.failAtRead = row.failAtRead;
        CountingTiles tiles(frame);
        SetScreenshotTileRenderer(&tiles);
        CaptureScreenshot("failed.png", row.factor);
        ProcessScreenshot(frame);
        EXPECT_FALSE(IsScreenshotPending());
        WaitForScreenshotSaveThread();
        // All rows share this name, so a file written by any of them would be noticed.
        EXPECT_FALSE(std::filesystem::exists(Documents("failed.png")));
        const std::vector<Report> reports = Reports();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ("Failed to capture screen shot", reports[0].message);
        EXPECT_EQ("Runtime/Misc/CaptureScreenshot", reports[0].file);
        EXPECT_EQ(552, reports[0].line);
        // The cameras and textures are restored even when a tile failed.
        EXPECT_EQ(tiles.begins, tiles.ends);
        // The renderer is local to this pass of the loop, so it must be uninstalled before it is
        // destroyed.
        SetScreenshotTileRenderer(nullptr);
    }
}

// The capture itself succeeds and only the write fails, because the subfolder does not exist. The
// error therefore appears after ProcessScreenshot has returned, and the test has to wait for it.
TEST_F(Screenshots, AFailedSaveIsReportedFromTheSaveThread)
{
    PaintedFrame frame(2, 2);
    CaptureScreenshot("no-such-folder/shot.png", 0);
    ProcessScreenshot(frame);
    WaitForScreenshotSaveThread();
    const std::vector<Report> reports = Reports();
    ASSERT_FALSE(reports.empty());
    // Only the last report is checked, so others may come before it.
    const Report& last = reports.back();
    EXPECT_EQ("Failed to store screen shot", last.message);
    EXPECT_EQ("Runtime/Misc/CaptureScreenshot", last.file);
    EXPECT_EQ(313, last.line);
    // Shows that the message was logged by a thread other than the main one.
    EXPECT_FALSE(last.mainThread);
    EXPECT_FALSE(std::filesystem::exists(Documents("no-such-folder/shot.png")));
}

TEST_F(Screenshots, TheDocumentsFolderIsMadeWhenMissing)
{
    // SetUp creates only the home folder, so the capture has to make Documents itself before it
    // can save.
    EXPECT_FALSE(std::filesystem::exists(m_Home + "/Documents"));
    PaintedFrame frame(2, 1);
    const DecodedPng png = CaptureAndRead(frame, "first-run.png", 0);
    EXPECT_EQ(2, png.width);
    EXPECT_EQ(1, png.height);
}
}
