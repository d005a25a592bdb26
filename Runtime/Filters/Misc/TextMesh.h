#pragma once
// TextLayout: one string laid out in a font as an anchored block of lines (y up, no wrapping) and
// written out as glyph quads, 4 vertices (position, first texture coordinate) per character and 6
// indices per visible glyph. The screen text element fills a fresh one for every draw and bounds
// query. (The 3-D text mesh component that would share it is not part of this engine.)

#include <cstdint>
#include <string_view>
#include <vector>

#include "Runtime/Math/AABB.h"

class Font;

struct TextVertex
{
    float x, y, z;
    float u, v;
};

struct TextLayout
{
    // Characters laid out at most: their 4 vertices each must fit 16-bit indices.
    static constexpr size_t kMaxCharacters = 16383;

    float m_ZPosition = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_Scale = 1.0f;
    float m_LineSpacing = 0.0f;
    float m_TabSize = 0.0f;
    bool m_PixelCorrect = false;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    std::vector<uint16_t> m_Text;
    Font* m_Font = nullptr;

    void Init() { *this = TextLayout(); }
    void SetFont(Font* font);
    Font* GetFont() const;
    // Invalid UTF-8 gives an empty text.
    void SetText(std::string_view utf8);
    void CacheCharacters();
    float GetLineHeight() const;
    float GetNextTabStop(float x) const;
    // (width, index after the line) of the line that starts at start.
    float MeasureLine(size_t start, size_t& next) const;
    AABB GetBounds();
    // Writes into room for 4 x text length vertices and 6 x text length indices.
    void BuildMesh(TextVertex* vertices, uint16_t* indices, uint32_t& vertexCount, uint32_t& indexCount,
                   AABB& bounds) const;

private:
    void BlockSize(float& width, float& height) const;
    void Origin(float width, float height, float& x0, float& y0) const;
};
