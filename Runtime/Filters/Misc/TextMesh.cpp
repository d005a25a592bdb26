/*
 * Lays out UTF-16 text as lines and writes one quad per character. MeasureLine gives the width of
 * one line, BlockSize combines the lines into a block, and Origin places that block around the
 * anchor; GetBounds and BuildMesh both start from these steps, so they agree on the box. BuildMesh
 * then walks the text with a pen that starts at the block's top left and moves right and down.
 * CacheCharacters has to run before the glyphs are used: GetBounds does this itself, the const
 * BuildMesh does not.
 */
#include "Runtime/Filters/Misc/TextMesh.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Utilities/UTF8.h"

namespace
{
// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2, so neighbouring edges round
// the same way on both sides of zero.
float Snap(float value)
{
    return std::floor(value + 0.5f);
}
}

void TextLayout::SetFont(Font* font)
{
    m_Font = font != nullptr ? font : GetBuiltinArialFont();
}

// m_Font is null until SetFont is called, hence the second fallback. The callers still test the
// result for null.
Font* TextLayout::GetFont() const
{
    return m_Font != nullptr ? m_Font : GetBuiltinArialFont();
}

void TextLayout::SetText(std::string_view utf8)
{
    // A failed conversion may not leave part of a text behind.
    if (!ConvertUtf8ToUtf16(utf8, m_Text))
        m_Text.clear();
}

void TextLayout::CacheCharacters()
{
    if (Font* font = GetFont(); font != nullptr && !m_Text.empty())
        font->CacheCharacters(m_Text.data(), m_Text.size(), m_FontSize, m_FontStyle);
}

// m_LineSpacing is a factor on the font's own spacing: scale 2, factor 1 and a font spacing of 16
// give 32.
float TextLayout::GetLineHeight() const
{
    const Font* font = GetFont();
    return font != nullptr ? m_Scale * (m_LineSpacing * font->GetLineSpacing(m_FontSize)) : 0.0f;
}

float TextLayout::GetNextTabStop(float x) const
{
    // A tab size of 0, infinity or NaN (a level's GUIText, a font without a space) has no stops: the
    // tab moves the pen nowhere. The truncation stays in float, so that a tiny tab size, whose
    // quotient no integer holds, gives the stop at x itself.
    if (m_TabSize == 0.0f || !std::isfinite(m_TabSize) || !std::isfinite(x))
        return x;
    // The stop lies beyond x even when x is on one: with a tab size of 8, x = 10 gives 16 and x =
    // 16 gives 24.
    float quotient = x / m_TabSize;
    // Truncation goes towards zero, so a negative fraction is moved down first. For x = -4 and a
    // tab size of 8, -0.5 becomes about -1.5, truncates to -1 and gives the stop 0; without this
    // step it would be 8.
    if (quotient < 0.0f)
        quotient -= 0.99999994f;
    return m_TabSize * (std::trunc(quotient) + 1.0f);
}

// Whitespace at the end of a line adds no width. Without a font the width is 0, but the scan still
// finds the next line.
float TextLayout::MeasureLine(size_t start, size_t& next) const
{
    const Font* font = GetFont();
    const size_t length = m_Text.size();
    if (start >= length || m_Text[start] == 10)
    {
        next = start + 1;
        return 0.0f;
    }
    // Pending whitespace counts only once a glyph follows it. It is kept in output units here, so
    // that a tab's stop is found from the line's width as the output sees it.
    float pending = 0.0f, width = 0.0f;
    size_t i = start;
    for (; i < length && m_Text[i] != 10; ++i)
    {
        const uint16_t c = m_Text[i];
        if (font == nullptr)
            continue;
        if (c == 32)
            pending += font->GetGlyphAdvance(32, m_FontSize, m_FontStyle) * m_Scale;
        else if (c == 9)
            pending = GetNextTabStop(width + pending) - width;
        else
        {
            width += pending + font->GetGlyphAdvance(c, m_FontSize, m_FontStyle) * m_Scale;
            pending = 0.0f;
        }
    }
    next = i + 1;
    return width;
}

// A newline ends a line rather than starting one, so "a\n" counts as one line and "a\n\nb" as
// three. Empty text gives 0 by 0.
void TextLayout::BlockSize(float& width, float& height) const
{
    width = 0.0f;
    size_t lines = 0;
    for (size_t i = 0; i < m_Text.size(); ++lines)
    {
        size_t next;
        width = std::max(width, MeasureLine(i, next));
        i = next;
    }
    height = static_cast<float>(lines) * GetLineHeight();
}

// Anchors 0 to 8 run row by row from the top left. The block hangs down from y0: width 10 and
// height 4 give (-5, 2) for anchor 4 and (-10, 4) for anchor 8.
void TextLayout::Origin(float width, float height, float& x0, float& y0) const
{
    const int32_t column = m_Anchor % 3, row = m_Anchor / 3;
    x0 = column == 0 ? 0.0f : column == 1 ? -width / 2 : -width;
    y0 = row == 0 ? 0.0f : row == 1 ? height / 2 : height;
}

AABB TextLayout::GetBounds()
{
    CacheCharacters();
    float width, height, x0, y0;
    BlockSize(width, height);
    Origin(width, height, x0, y0);
    return AABB(Vector3f(x0 + width / 2, y0 - height / 2, m_ZPosition), Vector3f(width / 2, height / 2, 0.0f));
}

void TextLayout::BuildMesh(TextVertex* vertices, uint16_t* indices, uint32_t& vertexCount, uint32_t& indexCount,
                           AABB& bounds) const
{
    float width, height, x0, y0;
    BlockSize(width, height);
    Origin(width, height, x0, y0);
    bounds = AABB(Vector3f(x0 + width / 2, y0 - height / 2, m_ZPosition), Vector3f(width / 2, height / 2, 0.0f));
    vertexCount = indexCount = 0;

    const Font* font = GetFont();
    const bool snap = m_PixelCorrect && (font == nullptr || !font->IsGridFont());
    const bool kerning = font != nullptr && font->HasKerning();
    auto at = [&](float x, float y) { return snap ? Vector3f(Snap(x), Snap(y), m_ZPosition) : Vector3f(x, y, m_ZPosition); };
    // Whitespace and newlines get four coincident vertices and no indices, so character i always
    // owns vertices 4i to 4i + 3.
    auto emptyQuad = [&](float x, float y) {
        const Vector3f p = at(x, y);
        for (int k = 0; k < 4; ++k)
            vertices[vertexCount++] = TextVertex{p.x, p.y, p.z, 0.0f, 0.0f};
    };

    float penX = x0, penY = y0;
    bool lineStart = true;
    for (size_t i = 0; i < m_Text.size(); ++i)
    {
        const uint16_t c = m_Text[i];
        if (lineStart)
        {
            size_t next;
            const float lineWidth = MeasureLine(i, next);
            if (m_Alignment == 1)
                penX += (width - lineWidth) * 0.5f;
            else if (m_Alignment == 2)
                penX += width - lineWidth;
            lineStart = false;
        }
        if (c == 32)
        {
            emptyQuad(penX, penY);
            penX += font != nullptr ? font->GetGlyphAdvance(32, m_FontSize, m_FontStyle) * m_Scale : 0.0f;
            continue;
        }
        if (c == 9)
        {
            // Stops are counted from the block's left edge, not from the anchor point.
            penX = x0 + GetNextTabStop(penX - x0);
            emptyQuad(penX, penY);
            continue;
        }
        if (c == 10)
        {
            penX = x0;
            penY -= GetLineHeight();
            emptyQuad(penX, penY);
            lineStart = true;
            continue;
        }
        Rectf vert, uv;
        bool flipped = false;
        float advance = 0.0f;
        if (font != nullptr)
        {
            font->GetGlyphRects(c, m_FontSize, m_FontStyle, vert, uv, flipped);
            advance = font->GetGlyphAdvance(c, m_FontSize, m_FontStyle);
            // The pair's kerning moves the pen before the quad is placed, so it shifts this glyph
            // and all that follow on the line.
            if (kerning && i > 0)
                if (const float* k = font->FindKerning(m_Text[i - 1], c))
                    penX += *k * m_Scale;
        }
        const float vx = vert.x * m_Scale, vy = vert.y * m_Scale, vw = vert.width * m_Scale, vh = vert.height * m_Scale;
        const Vector3f p0 = at(penX + vx, penY + vy), p1 = at(penX + vx + vw, penY + vy);
        const Vector3f p2 = at(penX + vx + vw, penY + vy + vh), p3 = at(penX + vx, penY + vy + vh);
        // A flipped glyph swaps the texture corners of p0 and p2 while p1 and p3 keep theirs,
        // which exchanges the two texture axes. For a rectangle at (0, 0) of 0.5 by 0.25, p0 reads
        // (0, 0.25) normally and (0.5, 0) when flipped.
        const float u0 = flipped ? uv.x + uv.width : uv.x, v0 = flipped ? uv.y : uv.y + uv.height;
        const float u2 = flipped ? uv.x : uv.x + uv.width, v2 = flipped ? uv.y + uv.height : uv.y;
        // Fits 16 bits as long as the text keeps to kMaxCharacters: the last quad then starts at
        // 65528.
        const uint16_t n = uint16_t(vertexCount);
        vertices[vertexCount++] = TextVertex{p0.x, p0.y, p0.z, u0, v0};
        vertices[vertexCount++] = TextVertex{p1.x, p1.y, p1.z, uv.x + uv.width, uv.y + uv.height};
        vertices[vertexCount++] = TextVertex{p2.x, p2.y, p2.z, u2, v2};
        vertices[vertexCount++] = TextVertex{p3.x, p3.y, p3.z, uv.x, uv.y};
        // Two triangles with the same winding share the edge from n to n + 2.
        const uint16_t quad[6] = {uint16_t(n + 1), uint16_t(n + 2), n, uint16_t(n + 2), uint16_t(n + 3), n};
        std::copy(quad, quad + 6, indices + indexCount);
        indexCount += 6;
        penX += advance * m_Scale;
        // Rounding the pen after each glyph keeps equal glyphs equally spaced: advances of 7.4 put
        // it at 7 and 14, not at 7.4 and 14.8.
        if (snap)
            penX = Snap(penX);
    }
}
