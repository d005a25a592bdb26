/*
 * Expands 16-bit strips into triangle lists and, in the other direction, asks an installed
 * stripifier to turn a list into one strip. Counting and writing share one degeneracy test, which
 * is what lets a caller size the output from the count before writing it.
 */
#include "Runtime/Math/TriangleStrips.h"

#include <memory>

#include "Runtime/Math/TriangleStripifier.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
inline bool IsDegenerate(uint16_t a, uint16_t b, uint16_t c) { return a == b || a == c || b == c; }

// Strip 0 1 2 3 gives (0, 1, 2) and then (2, 1, 3). The swap follows the position j, not the
// number of triangles written, so a skipped candidate still flips the winding of the next.
template <typename Index>
void WriteStripTriangles(const uint16_t* strip, size_t length, Index* out)
{
    // Adding to j instead of subtracting from length avoids unsigned wrap-around for lengths 0 and
    // 1.
    for (size_t j = 0; j + 2 < length; ++j)
    {
        const uint16_t a = strip[j], b = strip[j + 1], c = strip[j + 2];
        if (IsDegenerate(a, b, c))
            continue;
        // Odd candidates run the other way round; swapping the first two restores the winding.
        if (j & 1)
        {
            out[0] = b;
            out[1] = a;
        }
        else
        {
            out[0] = a;
            out[1] = b;
        }
        out[2] = c;
        out += 3;
    }
}
}

size_t CountStripTriangles(const uint16_t* strip, size_t length)
{
    size_t count = 0;
    for (size_t j = 0; j + 2 < length; ++j)
        count += IsDegenerate(strip[j], strip[j + 1], strip[j + 2]) ? 0 : 1;
    return count;
}

void ConvertStripToTriangles(const uint16_t* strip, size_t length, uint16_t* out)
{
    WriteStripTriangles(strip, length, out);
}

void ConvertStripToTriangles32(const uint16_t* strip, size_t length, uint32_t* out)
{
    WriteStripTriangles(strip, length, out);
}

int StripifyIndices(const uint32_t* indices, size_t indexCount, GeometryTempIndices& strip)
{
    const TriangleStripifierFactory factory = GetTriangleStripifierFactory();
    ZENTRO_ASSERT(factory != nullptr);
    if (factory == nullptr)
        return 0;

    std::unique_ptr<TriangleStripifier> stripifier(factory());
    TriangleStripifierResult result;
    // The short-circuit order matters: Stripify runs only after Init succeeds, and stripCount is
    // read only after both.
    if (!stripifier->Init(indexCount / 3, indices) || !stripifier->Stripify(result) || result.stripCount != 1)
        return 0;

    // A fresh buffer of exactly the strip's length replaces the old storage, which is released.
    const uint32_t length = result.stripLengths[0];
    GeometryTempIndices single;
    single.reserve(length);
    // The indices belong to the stripifier, which is destroyed on return, so they are copied.
    single.assign(result.stripIndices, result.stripIndices + length);
    strip.swap(single);
    return 1;
}
