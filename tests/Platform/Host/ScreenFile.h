#pragma once
// The virtual X server's screen as its XWD file (Xvfb -fbdir) shows it: pixels of a colour counted.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

inline uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           uint32_t{bytes[at + 3]};
}

// Counts the screen's pixels of the colour in the XWD image Xvfb keeps; -1 when the file is
// not a 32-bit-per-pixel true-colour XWD image.
inline long CountScreenPixels(const std::string& path, uint8_t red, uint8_t green, uint8_t blue)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 100)
        return -1;
    auto field = [&](int index) { return BigEndian32(bytes, static_cast<size_t>(index) * 4); };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const uint32_t bitsPerPixel = field(11), bytesPerLine = field(12);
    const uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
    const size_t pixelsAt = size_t{headerSize} + size_t{colours} * 12;
    if (bitsPerPixel != 32 || pixelsAt + size_t{bytesPerLine} * height > bytes.size())
        return -1;
    auto channel = [](uint32_t pixel, uint32_t mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1u) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return static_cast<uint8_t>((pixel >> shift) & mask);
    };
    long count = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const size_t at = pixelsAt + size_t{y} * bytesPerLine + size_t{x} * 4;
            const uint32_t pixel = byteOrder == 0 ? (uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 |
                                                     uint32_t{bytes[at + 2]} << 16 | uint32_t{bytes[at + 3]} << 24)
                                                  : BigEndian32(bytes, at);
            count += channel(pixel, redMask) == red && channel(pixel, greenMask) == green &&
                     channel(pixel, blueMask) == blue;
        }
    return count;
}

// The X server draws the presented image asynchronously: look again for up to 10 s.
inline long WaitForScreenPixels(const std::string& path, uint8_t red, uint8_t green, uint8_t blue, long expected)
{
    long count = -1;
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        count = CountScreenPixels(path, red, green, blue);
        if (count == expected)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return count;
}
