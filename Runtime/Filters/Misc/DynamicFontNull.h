#pragma once
// The glyph back end of dynamic fonts: five operations a platform provides to render characters
// at run time. This system has only the null back end, which declares itself unavailable and
// renders nothing; tests install a back end of their own through SetGlyphBackEnd.

#include <cstdint>

#include "Runtime/Math/Rectf.h"

class Font;

// One rendered glyph: an 8-bit coverage bitmap of width x height with rows pitch bytes apart, its
// quad placement and its advance, all in font units.
struct RenderedGlyph
{
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    Rectf vert;
    float advance = 0.0f;
};

class GlyphBackEnd
{
public:
    virtual ~GlyphBackEnd() = default;
    virtual void SetupFont(Font& font) = 0;
    virtual void CleanupFont(Font& font) = 0;
    virtual bool IsAvailable() = 0;
    virtual void LoadFont(Font& font) = 0;
    // Null without a bitmap; the outputs are then left alone.
    virtual const uint8_t* RenderGlyph(Font& font, uint16_t character, int32_t size, uint32_t style,
                                       RenderedGlyph& glyph) = 0;
};

class DynamicFontNull final : public GlyphBackEnd
{
public:
    void SetupFont(Font&) override {}
    void CleanupFont(Font&) override {}
    bool IsAvailable() override { return false; }
    void LoadFont(Font& font) override;
    const uint8_t* RenderGlyph(Font&, uint16_t, int32_t, uint32_t, RenderedGlyph&) override { return nullptr; }
};

// The installed back end; the null one unless a test installed another (null restores it).
GlyphBackEnd& GetGlyphBackEnd();
void SetGlyphBackEnd(GlyphBackEnd* backEnd);
