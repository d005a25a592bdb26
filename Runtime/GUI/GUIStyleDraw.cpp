/*
 * Measures, hit-tests and draws style text. Each text function first settles the font with
 * ResolveGUIFont, returns a neutral result when there is none, and then takes the laid-out text
 * from the TextMeshGenerator2 cache. Measuring and cursor queries ask for anchor 0 and drawing for
 * the real alignment, so one text can have several cached meshes. DrawGUIText changes the device's
 * world and clip matrices for its draw and sets them again afterwards.
 */
#include "Runtime/GUI/GUIStyleDraw.h"

#include <cmath>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIMaterials.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Shaders/Material.h"

GUIDrawState& GetGUIDrawState()
{
    static GUIDrawState state;
    return state;
}

Font* ResolveGUIFont(Font* font)
{
    if (font != nullptr)
        return font;
    GUIDrawState& state = GetGUIDrawState();
    // Looked up by ID on every call, so a default font that no longer exists falls through to the
    // built-in one.
    if (Font* fallback = PPtr<Font>(state.defaultFontID).Resolve())
        return fallback;
    // Tested after the other fonts, so a missing built-in font does not block a default font set
    // later.
    if (state.builtinFontMissing)
        return nullptr;
    Font* builtin = GetBuiltinArialFont();
    if (builtin == nullptr)
    {
        state.builtinFontMissing = true;
        ErrorString("Couldn't load default font or font material!");
    }
    return builtin;
}

Vector2f CalcGUITextSize(const UTF16String& text, Font* font, int32_t fontSize, int32_t fontStyle, float wrapWidth)
{
    font = ResolveGUIFont(font);
    if (font == nullptr)
        return Vector2f(0, 0);
    // The anchor does not affect the block's size, so 0 serves every alignment. The tab size, 16,
    // must be the same in all these functions, or text with tabs would be measured differently
    // from how it is drawn.
    return TextMeshGenerator2::GetCached(text, font, 0, wrapWidth, 16.0f, fontSize, fontStyle).GetBlockSize();
}

float GUILineHeight(Font* font, int32_t fontSize)
{
    font = ResolveGUIFont(font);
    // Rounded because the text layout also steps its lines by whole units: a spacing of 13.4 gives
    // 13.
    return font != nullptr ? std::round(font->GetLineSpacing(fontSize)) : 0.0f;
}

Vector2f GetGUICursorPosition(const Rectf& rect, const UTF16String& text, Font* font, int32_t fontSize,
                              int32_t fontStyle, float wrapWidth, int32_t index)
{
    font = ResolveGUIFont(font);
    if (font == nullptr)
        return Vector2f(rect.x, rect.y);
    return TextMeshGenerator2::GetCached(text, font, 0, wrapWidth, 16.0f, fontSize, fontStyle)
        .GetCursorPosition(rect.x, rect.y, rect.width, rect.height, index);
}

int32_t GetGUICursorIndex(const Rectf& rect, const UTF16String& text, Font* font, int32_t fontSize, int32_t fontStyle,
                          float wrapWidth, const Vector2f& point)
{
    font = ResolveGUIFont(font);
    if (font == nullptr)
        return 0;
    return TextMeshGenerator2::GetCached(text, font, 0, wrapWidth, 16.0f, fontSize, fontStyle)
        .GetCursorIndex(rect.x, rect.y, rect.width, rect.height, point);
}

void DrawGUIText(const Rectf& rect, const UTF16String& text, Font* font, int32_t fontSize, int32_t fontStyle,
                 int32_t alignment, float wrapWidth, const ColorRGBAf& color)
{
    font = ResolveGUIFont(font);
    if (font == nullptr || text.length == 0)
        return;
    Zentro::Material* material = GetGUITextMaterial();
    if (material == nullptr)
        return;
    // An anchor above 8 would make GetTextOffset return (0, 0) and lose the rectangle's position,
    // so values out of range become upper left.
    if (alignment < 0 || alignment > 8)
        alignment = 0;
    static const int32_t colorID = FastPropertyName::Init("_Color");
    static const int32_t mainTexID = FastPropertyName::Init("_MainTex");
    Texture* texture = font->GetTexture().Resolve();
    // A font without a texture of its own lends the one in its default material.
    if (texture == nullptr)
        if (Zentro::Material* fontMaterial = font->GetDefaultMaterial().Resolve())
            texture = fontMaterial->GetTexture(mainTexID);
    TextMeshGenerator2& mesh = TextMeshGenerator2::GetCached(text, font, alignment, wrapWidth, 16.0f, fontSize, fontStyle);
    const Vector2f offset = mesh.GetTextOffset(rect.x, rect.y, rect.width, rect.height);
    // All text shares this material, so colour and texture are set again for each draw.
    material->SetColor(colorID, color);
    material->SetTexture(mainTexID, texture);
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f world;
    // The mesh is laid out around its own origin; this moves it to its place in the rectangle.
    world.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device.SetWorldMatrix(world.GetPtr());
    // The clip texture's coordinates are the mesh's own positions: the clip matrix takes the
    // mesh's offset in for this draw.
    const Matrix4x4f& clip = GetGUIClipState().GetClipTextureMatrix();
    Matrix4x4f textClip = clip;
    // With an offset of (100, 20), the mesh vertex (5, 0) is clipped as the drawn point (105, 20).
    textClip.MultiplyInPlace(world);
    SetDeviceGUIClipTextureMatrix(textClip);
    const int32_t passes = material->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
        if (const ChannelBindings* channels = material->SetPass(pass, 0))
            mesh.Render(*channels);
    // Later draws would otherwise be clipped with this text's offset. The world matrix goes back
    // to identity, not to whatever was set before.
    SetDeviceGUIClipTextureMatrix(clip);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity.GetPtr());
}
