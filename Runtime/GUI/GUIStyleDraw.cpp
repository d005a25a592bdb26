#include "Runtime/GUI/GUIStyleDraw.h"

#include <cmath>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4f.h"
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
    if (Font* fallback = PPtr<Font>(GetGUIDrawState().defaultFontID).Resolve())
        return fallback;
    return GetBuiltinArialFont();
}

Vector2f CalcGUITextSize(const UTF16String& text, Font* font, int32_t fontSize, int32_t fontStyle, float wrapWidth)
{
    font = ResolveGUIFont(font);
    if (font == nullptr)
        return Vector2f(0, 0);
    return TextMeshGenerator2::GetCached(text, font, 0, wrapWidth, 16.0f, fontSize, fontStyle).GetBlockSize();
}

float GUILineHeight(Font* font, int32_t fontSize)
{
    font = ResolveGUIFont(font);
    return font != nullptr ? std::round(font->GetLineSpacing(fontSize)) : 0.0f;
}

void DrawGUIText(const Rectf& rect, const UTF16String& text, Font* font, int32_t fontSize, int32_t fontStyle,
                 int32_t alignment, float wrapWidth, const ColorRGBAf& color)
{
    font = ResolveGUIFont(font);
    if (font == nullptr || text.length == 0)
        return;
    Zentro::Material* material = font->GetDefaultMaterial().Resolve();
    if (material == nullptr)
        return;
    if (alignment < 0 || alignment > 8)
        alignment = 0;
    TextMeshGenerator2& mesh = TextMeshGenerator2::GetCached(text, font, alignment, wrapWidth, 16.0f, fontSize, fontStyle);
    const Vector2f offset = mesh.GetTextOffset(rect.x, rect.y, rect.width, rect.height);
    static const int32_t colorID = FastPropertyName::Init("_Color");
    // The font's material is shared with the screen texts: its colour is put back afterwards.
    const ColorRGBAf previous = material->GetColor(colorID);
    material->SetColor(colorID, color);
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f world;
    world.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device.SetWorldMatrix(world.GetPtr());
    const int32_t passes = material->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
        if (const ChannelBindings* channels = material->SetPass(pass, 0))
            mesh.Render(*channels);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity.GetPtr());
    material->SetColor(colorID, previous);
}
