/*
 * Decodes PVRTC blocks into RGBA bytes one pixel at a time. DecompressPVRTC checks the arguments
 * and runs a Decoder; for each pixel, DecodePixel finds the four blocks whose centres surround it,
 * and Load unpacks them unless they are already cached. The pixel's two colours are interpolated
 * between those blocks and then mixed by the weight stored for that pixel. Block coordinates wrap
 * round at the edges through bit masks, which is why the sizes must be powers of two.
 * DecompressPVRTCLevel adds support for a wider destination.
 */
#include "Runtime/Graphics/PVRTCDecompressor.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Clearing the lowest set bit leaves 0 only for a power of two; the v > 0 test keeps out zero and
// negative sizes.
bool IsPowerOfTwo(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Rounds down, and gives 0 for both 0 and 1.
int Log2(uint32_t v)
{
    int n = 0;
    while (v > 1)
    {
        v >>= 1;
        ++n;
    }
    return n;
}

struct Grid
{
    int32_t blocksX;
    int32_t blocksY;
};

// At least two blocks are counted each way, however small the level: a 4 x 4 level at 4 bits per
// pixel still takes 2 x 2 blocks, or 32 bytes.
Grid BlockGrid(bool twoBpp, int32_t width, int32_t height)
{
    return {std::max(width / (twoBpp ? 8 : 4), 2), std::max(height / 4, 2)};
}

// Morton order with the smaller dimension interleaved; the larger one's high bits on top.
uint32_t BlockIndex(const Grid& grid, uint32_t bx, uint32_t by)
{
    const int bits = Log2(static_cast<uint32_t>(std::min(grid.blocksX, grid.blocksY)));
    uint32_t index = 0;
    for (int i = 0; i < bits; ++i)
    {
        index |= ((by >> i) & 1u) << (2 * i);
        index |= ((bx >> i) & 1u) << (2 * i + 1);
    }
    // In an 8 x 4 grid, block (5, 2) interleaves its two low bits to 6; the remaining high bit of
    // bx adds 1 << 4, giving index 22. For a square grid rest is 0.
    const uint32_t rest = grid.blocksX > grid.blocksY ? bx >> bits : by >> bits;
    return index | rest << (2 * bits);
}

// One block's colours A and B (red, green, blue in 5 bits, alpha in 4) and its modulation.
struct UnpackedBlock
{
    int colour[2][4];
    bool mode;
    uint32_t modulation;
};

// Bit 15 selects the opaque layout; without it the colour has fewer bits and a 3-bit alpha. Short
// channels are widened by repeating their top bits below, so a 4-bit 15 becomes 31. Alpha is only
// doubled, so this layout reaches 14 at most, while opaque colours get 15.
void UnpackColour(uint32_t bits16, bool isA, int out[4])
{
    if (bits16 & 0x8000u)
    {
        out[0] = static_cast<int>((bits16 >> 10) & 31);
        out[1] = static_cast<int>((bits16 >> 5) & 31);
        int b = static_cast<int>(bits16 & 31);
        if (isA)
        {
            // Bit 0 of colour A's half-word is the block's mode flag, so it is cleared and
            // refilled from the top bit: 31 becomes 30, then 31 again.
            b &= ~1;
            b |= b >> 4;
        }
        out[2] = b;
        out[3] = 15;
        return;
    }
    const int r4 = static_cast<int>((bits16 >> 8) & 15);
    const int g4 = static_cast<int>((bits16 >> 4) & 15);
    out[0] = (r4 << 1) | (r4 >> 3);
    out[1] = (g4 << 1) | (g4 >> 3);
    if (isA)
    {
        const int b3 = static_cast<int>((bits16 >> 1) & 7);
        out[2] = (b3 << 2) | (b3 >> 1);
    }
    else
    {
        const int b4 = static_cast<int>(bits16 & 15);
        out[2] = (b4 << 1) | (b4 >> 3);
    }
    out[3] = static_cast<int>((bits16 >> 12) & 7) << 1;
}

// The first word holds the modulation and the second both colours, A in the low half and B in the
// high half. Copying with memcpy allows a source of any alignment; the words are read in the
// host's byte order.
UnpackedBlock Unpack(const uint8_t* block)
{
    uint32_t word0, word1;
    std::memcpy(&word0, block, 4);
    std::memcpy(&word1, block + 4, 4);
    UnpackedBlock result;
    result.mode = (word1 & 1u) != 0;
    result.modulation = word0;
    UnpackColour(word1 & 0xFFFFu, true, result.colour[0]);
    UnpackColour(word1 >> 16, false, result.colour[1]);
    return result;
}

// Weights count eighths of colour B. In the punch table values 1 and 2 both mix evenly, but value
// 2 also makes the pixel transparent. kUnset marks a pixel with no stored value of its own.
constexpr int kNormalWeights[4] = {0, 3, 5, 8};
constexpr int kPunchWeights[4] = {0, 4, 4, 8};
constexpr int kUnset = -1;

class Decoder
{
public:
    Decoder(bool twoBpp, int32_t width, int32_t height, const uint8_t* source)
        : m_TwoBpp(twoBpp), m_Width(width), m_Height(height), m_Source(source), m_Grid(BlockGrid(twoBpp, width, height))
    {
        m_BlockWidth = twoBpp ? 8 : 4;
        m_HalfWidth = m_BlockWidth / 2;
    }

    void Run(uint8_t* destination)
    {
        for (int32_t y = 0; y < m_Height; ++y)
            for (int32_t x = 0; x < m_Width; ++x)
                DecodePixel(x, y, destination + (static_cast<size_t>(y) * m_Width + x) * 4);
    }

private:
    void Load(int32_t bx0, int32_t by0)
    {
        // Neighbouring pixels in a row mostly share their four blocks, so unpacking is repeated
        // only when the top left block changes. The initial -1 forces the first load.
        if (bx0 == m_LoadedX && by0 == m_LoadedY)
            return;
        m_LoadedX = bx0;
        m_LoadedY = by0;
        // The mask wraps the last column back to block 0; it works because the block counts are
        // powers of two.
        const int32_t bx1 = (bx0 + 1) & (m_Grid.blocksX - 1);
        const int32_t by1 = (by0 + 1) & (m_Grid.blocksY - 1);
        const int32_t coords[4][2] = {{bx0, by0}, {bx1, by0}, {bx0, by1}, {bx1, by1}};
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t index = BlockIndex(m_Grid, static_cast<uint32_t>(coords[i][0]), static_cast<uint32_t>(coords[i][1]));
            m_Blocks[i] = Unpack(m_Source + static_cast<size_t>(index) * 8);
        }
        // The modulation window: P top left, Q top right, R and S below them.
        for (int i = 0; i < 4; ++i)
        {
            const int ox = (i & 1) * m_BlockWidth;
            const int oy = (i >> 1) * 4;
            const UnpackedBlock& block = m_Blocks[i];
            if (!m_TwoBpp)
            {
                for (int p = 0; p < 16; ++p)
                {
                    const int value = static_cast<int>((block.modulation >> (2 * p)) & 3);
                    int& weight = m_Weight[oy + p / 4][ox + p % 4];
                    bool& punch = m_Punch[oy + p / 4][ox + p % 4];
                    weight = block.mode ? kPunchWeights[value] : kNormalWeights[value];
                    punch = block.mode && value == 2;
                }
            }
            else if (!block.mode)
            {
                for (int p = 0; p < 32; ++p)
                {
                    m_Weight[oy + p / 8][ox + p % 8] = ((block.modulation >> p) & 1) ? kNormalWeights[3] : 0;
                    m_Punch[oy + p / 8][ox + p % 8] = false;
                }
            }
            else
            {
                int stored = 0;
                for (int py = 0; py < 4; ++py)
                    for (int px = 0; px < 8; ++px)
                    {
                        m_Punch[oy + py][ox + px] = false;
                        // Thirty-two pixels share sixteen 2-bit values, so only the squares of one
                        // checkerboard colour are stored. WeightAt fills in the others.
                        if (((px + py) & 1) == 0)
                            m_Weight[oy + py][ox + px] = kNormalWeights[(block.modulation >> (2 * stored++)) & 3];
                        else
                            m_Weight[oy + py][ox + px] = kUnset;
                    }
            }
        }
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 4; ++k)
            {
                // Kept per channel so that DecodePixel can step across the top and bottom block
                // pairs without subtracting again.
                m_DiffTop[c][k] = m_Blocks[1].colour[c][k] - m_Blocks[0].colour[c][k];
                m_DiffBottom[c][k] = m_Blocks[3].colour[c][k] - m_Blocks[2].colour[c][k];
            }
    }

    int WeightAt(int wx, int wy) const
    {
        const int weight = m_Weight[wy][wx];
        if (weight != kUnset)
            return weight;
        auto neighbour = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= 2 * m_BlockWidth || y >= 8)
                return 0;
            const int w = m_Weight[y][x];
            return w == kUnset ? 0 : w;
        };
        // An unset pixel has stored neighbours on all four sides, also across block borders, since
        // block sides are even. Weights 3, 5, 8 and 8 sum to 24, and (24 + 2) / 4 gives 6.
        const int sum = neighbour(wx - 1, wy) + neighbour(wx + 1, wy) + neighbour(wx, wy - 1) + neighbour(wx, wy + 1);
        return (sum + 2) / 4;
    }

    void DecodePixel(int32_t x, int32_t y, uint8_t* out)
    {
        // Moving back by half a block picks the block whose centre lies left of the pixel. For x =
        // 0 in a 16-pixel row of 4-wide blocks, -2 & 15 is 14, so block 3 is the left one and
        // block 0 the right.
        const int32_t bx0 = ((x - m_HalfWidth) & (m_Width - 1)) / m_BlockWidth;
        const int32_t by0 = ((y - 2) & (m_Height - 1)) / 4;
        Load(bx0, by0);
        // Distances from the top left block's centre: y & 3 values of 2, 3, 0 and 1 give v = 0, 1,
        // 2 and 3. The same pattern gives u, which runs from 0 to 7 for 8-wide blocks.
        const int v = ((y & 3) | ((~y & 2) << 1)) - 2;
        const int u = m_TwoBpp ? ((x & 7) | ((~x & 4) << 1)) - 4 : ((x & 3) | ((~x & 2) << 1)) - 2;
        const int s = m_TwoBpp ? 8 : 4;
        int colour[2][4];
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 4; ++k)
            {
                const int t1 = m_Blocks[0].colour[c][k] * s + u * m_DiffTop[c][k];
                const int t2 = m_Blocks[2].colour[c][k] * s + u * m_DiffBottom[c][k];
                // The sum is now scaled by 16, or by 32 for 8-wide blocks. The shifts below bring
                // it to eight bits: a 5-bit 31 gives 496, then 248, and adding 248 >> 5 makes 255.
                // A 4-bit alpha of 15 gives 240, plus 15, also 255.
                int value = t1 * 4 + v * (t2 - t1);
                if (k < 3)
                {
                    value >>= m_TwoBpp ? 2 : 1;
                    value += value >> 5;
                }
                else
                {
                    value >>= m_TwoBpp ? 1 : 0;
                    value += value >> 4;
                }
                colour[c][k] = value;
            }
        const int wx = u + m_HalfWidth, wy = v + 2;
        const int m = WeightAt(wx, wy);
        // Weight 8 yields colour B exactly; weight 3 between 100 and 200 gives 1100 >> 3 = 137.
        for (int k = 0; k < 4; ++k)
            out[k] = static_cast<uint8_t>(std::clamp((colour[0][k] * 8 + m * (colour[1][k] - colour[0][k])) >> 3, 0, 255));
        if (m_Punch[wy][wx])
            out[3] = 0;
    }

    bool m_TwoBpp;
    int32_t m_Width;
    int32_t m_Height;
    const uint8_t* m_Source;
    Grid m_Grid;
    int m_BlockWidth = 4;
    int m_HalfWidth = 2;
    int32_t m_LoadedX = -1;
    int32_t m_LoadedY = -1;
    UnpackedBlock m_Blocks[4] = {};
    int m_DiffTop[2][4] = {};
    int m_DiffBottom[2][4] = {};
    // Room for two by two blocks of 8 x 4 pixels; with 4-wide blocks only the left eight columns
    // are used.
    int m_Weight[8][16] = {};
    bool m_Punch[8][16] = {};
};
} // namespace

size_t GetPVRTCBlockBytes(TextureFormat format, int32_t width, int32_t height)
{
    if (format < kTexFormatPVRTC2_RGB || format > kTexFormatPVRTC4_RGBA || width < 1 || height < 1)
        return 0;
    // Relies on both 2-bit formats being numbered below the 4-bit ones.
    const Grid grid = BlockGrid(format <= kTexFormatPVRTC2_RGBA, width, height);
    return static_cast<size_t>(grid.blocksX) * static_cast<size_t>(grid.blocksY) * 8;
}

bool DecompressPVRTC(TextureFormat format, int32_t width, int32_t height, const uint8_t* source, size_t sourceSize,
                     uint8_t* destination)
{
    if (format < kTexFormatPVRTC2_RGB || format > kTexFormatPVRTC4_RGBA)
        return false;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || source == nullptr || destination == nullptr)
        return false;
    if (sourceSize < GetPVRTCBlockBytes(format, width, height))
        return false;
    Decoder(format <= kTexFormatPVRTC2_RGBA, width, height, source).Run(destination);
    return true;
}

bool DecompressPVRTCLevel(int32_t format, int32_t width, int32_t height, const uint8_t* source, int32_t destWidth,
                          int32_t destHeight, uint8_t* destination)
{
    if (width < 1 || height < 1 || destWidth < width || destHeight < height)
        return false;
    const size_t sourceSize = GetPVRTCBlockBytes(format, width, height);
    // With equal widths the rows already lie at the right distance, so no intermediate copy is
    // needed. Otherwise the level is decoded into a scratch buffer first, and a failure leaves the
    // destination untouched.
    if (destWidth == width)
        return DecompressPVRTC(format, width, height, source, sourceSize, destination);
    std::vector<uint8_t> level(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (!DecompressPVRTC(format, width, height, source, sourceSize, level.data()))
        return false;
    const size_t row = static_cast<size_t>(width) * 4;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(destination + static_cast<size_t>(y) * static_cast<size_t>(destWidth) * 4,
                    level.data() + static_cast<size_t>(y) * row, row);
    return true;
}
