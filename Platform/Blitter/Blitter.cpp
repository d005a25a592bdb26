/*
 * Copies or resizes a picture between two surfaces whose pixel layouts may differ. Blit checks the
 * surfaces and picks one of two paths. Without scaling, rows are moved as they are when the
 * layouts match, or else pass through lookup tables that lead straight from source fields to
 * destination bits. With scaling, the whole source is first decoded to RGBA bytes, each
 * destination row is computed from those and then encoded. Both paths take their rounding from the
 * same per-channel tables, built anew for each blit that needs them.
 */
#include "Platform/Blitter/Blitter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Blitter
{
namespace
{
// A layout prepared for one blit: per channel the shift of its lowest bit and the tables that
// widen its value to 8 bits and narrow 8 bits to its field.
struct Codec
{
    int bytes = 0;
    bool present[4] = {};
    int shift[4] = {};
    uint32_t fieldMask[4] = {};
    uint8_t widen[4][256] = {};
    uint32_t narrow[4][256] = {};

    // Builds the tables from the masks. Position and width come from the lowest set bit and the
    // bit count, so the bits of a mask have to be contiguous: 0xF800 gives low 11 and 5 bits.
    explicit Codec(const PixelLayout& layout)
    {
        bytes = layout.bytesPerPixel;
        for (int c = 0; c < 4; ++c)
        {
            const uint32_t mask = layout.mask[c];
            if (mask == 0)
                continue;
            present[c] = true;
            int low = __builtin_ctz(mask);
            int bits = __builtin_popcount(mask);
            // Fields wider than 8 bits keep their top 8.
            if (bits > 8)
            {
                // A 10-bit field at bit 0 becomes an 8-bit field at bit 2. Its two lowest bits are
                // ignored when reading and written as 0.
                low += bits - 8;
                bits = 8;
            }
            shift[c] = low;
            const uint32_t max = (1u << bits) - 1;
            fieldMask[c] = max;
            // Both tables round to nearest, so a field value survives the trip to 8 bits and back.
            // For 5 bits, 16 widens to (4080 + 15) / 31 = 132, and 132 narrows to (4092 + 127) /
            // 255 = 16.
            for (uint32_t v = 0; v <= max; ++v)
                widen[c][v] = static_cast<uint8_t>((v * 255 + max / 2) / max);
            for (uint32_t v = 0; v < 256; ++v)
                narrow[c][v] = ((v * max + 127) / 255) << low;
        }
    }

    uint32_t Read(const uint8_t* p) const
    {
        switch (bytes)
        {
        case 1: return p[0];
        case 2: return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
        case 3: return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
        default:
        {
            // memcpy because a pixel need not be aligned to 4 bytes.
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        }
    }

    void Write(uint8_t* p, uint32_t v) const
    {
        switch (bytes)
        {
        case 1: p[0] = static_cast<uint8_t>(v); break;
        case 2: p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); break;
        case 3: p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); p[2] = static_cast<uint8_t>(v >> 16); break;
        default: std::memcpy(p, &v, 4); break;
        }
    }

    // count pixels into RGBA bytes.
    void DecodeRow(const uint8_t* source, int count, uint8_t* rgba) const
    {
        for (int x = 0; x < count; ++x, source += bytes, rgba += 4)
        {
            const uint32_t v = Read(source);
            for (int c = 0; c < 4; ++c)
                rgba[c] = present[c] ? widen[c][(v >> shift[c]) & fieldMask[c]] : (c == kAlpha ? 255 : 0);
        }
    }

    // The reverse of DecodeRow. Channels the layout lacks are dropped, and bits outside its masks
    // are written as 0.
    void EncodeRow(const uint8_t* rgba, int count, uint8_t* destination) const
    {
        for (int x = 0; x < count; ++x, destination += bytes, rgba += 4)
        {
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
                if (present[c])
                    v |= narrow[c][rgba[c]];
            Write(destination, v);
        }
    }
};

// Leaves isFloat out, since Blit has refused float layouts before this is called.
bool SameLayout(const PixelLayout& a, const PixelLayout& b)
{
    return a.bytesPerPixel == b.bytesPerPixel && std::memcmp(a.mask, b.mask, sizeof(a.mask)) == 0;
}

// Rows may be padded but not shorter than their pixels. The positive sizes also keep the divisions
// in Resize away from zero.
bool Usable(const Surface& s)
{
    return s.data != nullptr && s.width > 0 && s.height > 0 && s.layout.bytesPerPixel >= 1 &&
           s.layout.bytesPerPixel <= 4 && s.rowBytes >= s.width * s.layout.bytesPerPixel;
}

uint8_t* Row(const Surface& s, int y)
{
    // Multiplied as size_t, so that the offset into a large surface does not overflow int.
    return static_cast<uint8_t*>(s.data) + static_cast<size_t>(y) * static_cast<size_t>(s.rowBytes);
}

// A conversion straight from source fields to destination bits: one table per source channel
// maps the field's value to its bits in the destination pixel (widened to 8 bits, narrowed to
// the destination field), and channels the source lacks add a constant.
struct DirectConverter
{
    int shift[4] = {};
    uint32_t fieldMask[4] = {};
    bool used[4] = {};
    uint32_t constant = 0;
    std::vector<uint32_t> table[4];

    DirectConverter(const Codec& from, const Codec& to)
    {
        for (int c = 0; c < 4; ++c)
        {
            if (!to.present[c])
                continue;
            if (!from.present[c])
            {
                // A missing source alpha sets the destination's whole alpha field in every pixel,
                // while a missing colour adds 0.
                constant |= to.narrow[c][c == kAlpha ? 255 : 0];
                continue;
            }
            used[c] = true;
            shift[c] = from.shift[c];
            fieldMask[c] = from.fieldMask[c];
            // Fields have at most 8 bits here, so a table has at most 256 entries.
            table[c].resize(fieldMask[c] + 1);
            for (uint32_t v = 0; v <= fieldMask[c]; ++v)
                table[c][v] = to.narrow[c][from.widen[c][v]];
        }
    }
};

// The byte counts are template parameters so that each memcpy in the pixel loop has a fixed size.
template <int SourceBytes, int DestinationBytes>
void ConvertRow(const DirectConverter& converter, const uint8_t* source, uint8_t* destination, int count)
{
    // The converter's fields in locals: the destination's bytes may alias anything, so read
    // through the reference they would be loaded again for every pixel. A channel the
    // destination lacks reads the first entry of a table of zeros with a mask of 0.
    static const uint32_t kNothing[1] = {0};
    const uint32_t* tables[4];
    int shift[4];
    uint32_t mask[4];
    for (int c = 0; c < 4; ++c)
    {
        tables[c] = converter.used[c] ? converter.table[c].data() : kNothing;
        shift[c] = converter.used[c] ? converter.shift[c] : 0;
        mask[c] = converter.used[c] ? converter.fieldMask[c] : 0;
    }
    const uint32_t constant = converter.constant;
    for (int x = 0; x < count; ++x, source += SourceBytes, destination += DestinationBytes)
    {
        // Starts at 0 because a source pixel of 1 to 3 bytes fills only the low bytes of v.
        uint32_t v = 0;
        std::memcpy(&v, source, SourceBytes);
        const uint32_t out = constant | tables[0][(v >> shift[0]) & mask[0]] | tables[1][(v >> shift[1]) & mask[1]] |
                             tables[2][(v >> shift[2]) & mask[2]] | tables[3][(v >> shift[3]) & mask[3]];
        std::memcpy(destination, &out, DestinationBytes);
    }
}

using RowConverter = void (*)(const DirectConverter&, const uint8_t*, uint8_t*, int);

template <int S>
RowConverter PickDestination(int destinationBytes)
{
    // Usable has limited the size to 1 to 4 bytes, so the default case is 4.
    switch (destinationBytes)
    {
    case 1: return &ConvertRow<S, 1>;
    case 2: return &ConvertRow<S, 2>;
    case 3: return &ConvertRow<S, 3>;
    default: return &ConvertRow<S, 4>;
    }
}

RowConverter PickRowConverter(int sourceBytes, int destinationBytes)
{
    switch (sourceBytes)
    {
    case 1: return PickDestination<1>(destinationBytes);
    case 2: return PickDestination<2>(destinationBytes);
    case 3: return PickDestination<3>(destinationBytes);
    default: return PickDestination<4>(destinationBytes);
    }
}

void CopyConvert(const Surface& dst, const Surface& src)
{
    const int width = std::min(dst.width, src.width);
    const int height = std::min(dst.height, src.height);
    if (SameLayout(dst.layout, src.layout))
    {
        // Whole pixels are moved, including bits outside the masks, which a conversion would
        // clear. memmove allows a row to overlap its source.
        for (int y = 0; y < height; ++y)
            std::memmove(Row(dst, y), Row(src, y), static_cast<size_t>(width) * dst.layout.bytesPerPixel);
        return;
    }
    const Codec from(src.layout);
    const Codec to(dst.layout);
    const DirectConverter converter(from, to);
    const RowConverter convert = PickRowConverter(src.layout.bytesPerPixel, dst.layout.bytesPerPixel);
    // A blit onto its own memory with a wider destination would overwrite pixels not yet read.
    const bool sameMemory = dst.data == src.data;
    std::vector<uint8_t> copy;
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* source = Row(src, y);
        if (sameMemory)
        {
            copy.assign(source, source + static_cast<size_t>(width) * src.layout.bytesPerPixel);
            source = copy.data();
        }
        convert(converter, source, Row(dst, y), width);
    }
}

// Source pixel range [first, last) that destination index i covers when shrinking n to m.
void Footprint(int i, int n, int m, int& first, int& last)
{
    first = static_cast<int>(static_cast<int64_t>(i) * n / m);
    last = static_cast<int>((static_cast<int64_t>(i) + 1) * n / m);
    if (last <= first)
        last = first + 1;
}

void Resize(const Surface& dst, const Surface& src, Mode mode)
{
    const Codec from(src.layout);
    const Codec to(dst.layout);
    const int sw = src.width, sh = src.height, dw = dst.width, dh = dst.height;
    // The whole source as RGBA bytes (the source may be the destination's own memory).
    std::vector<uint8_t> pixels(static_cast<size_t>(sw) * sh * 4);
    for (int y = 0; y < sh; ++y)
        from.DecodeRow(Row(src, y), sw, pixels.data() + static_cast<size_t>(y) * sw * 4);
    auto at = [&](int x, int y) { return pixels.data() + (static_cast<size_t>(y) * sw + x) * 4; };

    std::vector<uint8_t> row(static_cast<size_t>(dw) * 4);
    // Both axes must shrink or stay equal for the box filter. A blit that narrows one axis and
    // widens the other is bilinear.
    const bool shrink = dw <= sw && dh <= sh;
    for (int y = 0; y < dh; ++y)
    {
        for (int x = 0; x < dw; ++x)
        {
            uint8_t* out = &row[static_cast<size_t>(x) * 4];
            if (mode == kPointResize)
            {
                // Takes the source pixel under the centre of the destination pixel: from 4 to 2
                // columns, x = 0 and 1 read columns 1 and 3. The result stays below sw, as 2x + 1
                // is less than 2dw.
                const int sx = static_cast<int>((static_cast<int64_t>(x) * 2 + 1) * sw / (2 * dw));
                const int sy = static_cast<int>((static_cast<int64_t>(y) * 2 + 1) * sh / (2 * dh));
                std::memcpy(out, at(sx, sy), 4);
            }
            else if (shrink)
            {
                int x0, x1, y0, y1;
                Footprint(x, sw, dw, x0, x1);
                Footprint(y, sh, dh, y0, y1);
                uint32_t sum[4] = {};
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx)
                        for (int c = 0; c < 4; ++c)
                            sum[c] += at(sx, sy)[c];
                // Half of n is added before dividing to round to nearest: a sum of 10 over 4
                // pixels gives 12 / 4 = 3.
                const uint32_t n = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
                for (int c = 0; c < 4; ++c)
                    out[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
            }
            else
            {
                // Pixel centres mapped onto the source, clamped at its edges.
                const float fx = std::clamp((x + 0.5f) * sw / dw - 0.5f, 0.0f, static_cast<float>(sw - 1));
                const float fy = std::clamp((y + 0.5f) * sh / dh - 0.5f, 0.0f, static_cast<float>(sh - 1));
                // The clamped position is not negative, so the cast rounds down. Growing 2 columns
                // to 4, x = 1 maps to 0.25, which blends three quarters of column 0 with a quarter
                // of column 1. At the last column x1 equals x0 and tx is 0.
                const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
                const int x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
                const float tx = fx - x0, ty = fy - y0;
                for (int c = 0; c < 4; ++c)
                {
                    // Blends along x in both rows, then between the rows along y. Colours are not
                    // weighted by alpha, so the colour of transparent pixels also counts.
                    const float top = at(x0, y0)[c] * (1 - tx) + at(x1, y0)[c] * tx;
                    const float bottom = at(x0, y1)[c] * (1 - tx) + at(x1, y1)[c] * tx;
                    out[c] = static_cast<uint8_t>(top * (1 - ty) + bottom * ty + 0.5f);
                }
            }
        }
        // Overwriting the source's memory does no harm now, since later rows read only from
        // pixels.
        to.EncodeRow(row.data(), dw, Row(dst, y));
    }
}
} // namespace

Result Blit(const Surface& destination, const Surface& source, Mode mode)
{
    // Tested before Usable, which would turn a 16-byte float pixel away as kBlitNothing.
    if (destination.layout.isFloat || source.layout.isFloat)
        return kBlitFloatRefused;
    if (!Usable(destination) || !Usable(source))
        return kBlitNothing;
    // Equal sizes take the copy path in any mode, which avoids decoding the whole source.
    if (mode == kCopy || (destination.width == source.width && destination.height == source.height))
        CopyConvert(destination, source);
    else
        Resize(destination, source, mode);
    return kBlitDone;
}
} // namespace Blitter
