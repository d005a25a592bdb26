/*
 * Lays out one string, streams it as quads and draws them with matrices of its own, or measures
 * where they would land. Draw and GetScreenRect take the same path: GetFontAndMaterial picks what
 * to draw with, SetupTextGenerator copies the element's settings into a TextLayout, and
 * PositionAndScale reads the transform. Missing fonts or materials fall back to one default font
 * shared by the elements through gDefaultFont. The placement arithmetic is written out in both
 * Draw and GetScreenRect, so a change to one has to be made in the other as well.
 */
#include "Runtime/Camera/RenderLayers/GUIText.h"

#include <cmath>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int32_t kSceneFieldFlags = 2048;
// The chunk is requested with these two channels and then filled as TextVertex, so this mask and
// that struct have to describe the same layout. Text vertices carry no colour.
constexpr uint32_t kTextChannelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);

// The default font, kept once loaded. A failed load is not kept: every later call that needs the
// font looks for it again (a reporting call reports it missing again). Its material is checked at
// the first reporting call after it is loaded, so that a quiet GetFont loading it first does not
// swallow that report.
struct DefaultFont
{
    // An instance ID rather than a pointer: once the font is destroyed the lookup yields null and
    // the font is loaded again, where a pointer would dangle. 0 means that none is kept.
    int32_t fontID = 0;
    bool materialChecked = false;
};
DefaultFont gDefaultFont;

// Tries the kept ID first and the built-in font second. With report false it stays silent and
// leaves materialChecked alone, so the material check still waits for the next reporting call.
Font* LoadDefaultFont(bool report)
{
    Font* font = gDefaultFont.fontID != 0 ? dynamic_cast<Font*>(InstanceIDToObject(gDefaultFont.fontID)) : nullptr;
    if (font == nullptr)
    {
        font = GetBuiltinArialFont();
        gDefaultFont.fontID = font != nullptr ? font->GetInstanceID() : 0;
        gDefaultFont.materialChecked = false;
    }
    if (font == nullptr)
    {
        if (report)
            ErrorString("Couldn't load default font!");
        return nullptr;
    }
    if (report && !gDefaultFont.materialChecked)
    {
        // Set before the test, so a missing material is reported once per loaded font and not at
        // each draw. The font is returned even then, and callers have to test the material
        // themselves.
        gDefaultFont.materialChecked = true;
        if (font->GetDefaultMaterial().Resolve() == nullptr)
            ErrorString("Couldn't load default font material!");
    }
    return font;
}

void PositionAndScale(GUIText& text, Vector3f& position, Vector3f& scale)
{
    // An element without a game object or Transform keeps these values and is placed at the origin
    // with scale 1.
    position = Vector3f(0, 0, 0);
    scale = Vector3f(1, 1, 1);
    if (Zentro::GameObject* gameObject = text.GetGameObject())
        if (auto* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)))
        {
            position = transform->GetPosition();
            scale = transform->GetLossyScale();
        }
}
}

GUIText::GUIText(MemoryLabel label, ObjectCreationMode mode) : GUIElement(label, mode) {}

void GUIText::RegisterClassInfo()
{
    // The base class is named as the parent below, so it has to be registered before this one,
    // whichever class the caller registers first.
    if (Object::FindClassInfo(GUIElement::kClassID) == nullptr)
        GUIElement::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GUIElement::kClassID, "GUIText", static_cast<int32_t>(sizeof(GUIText)),
                         &Object::ProduceInstance<GUIText>, false);
}

void GUIText::CleanupClass()
{
    gDefaultFont = DefaultFont();
}

void GUIText::Reset()
{
    // The font and material references are not touched here; only the text and its layout settings
    // go back to their defaults.
    GUIElement::Reset();
    m_Text.clear();
    m_Alignment = m_Anchor = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelCorrect = true;
    m_PixelOffset = Vector2f(0, 0);
    m_FontSize = m_FontStyle = 0;
}

template <class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(GUIElement, transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", kSceneFieldFlags);
    transfer.Transfer(m_Anchor, "m_Anchor", kSceneFieldFlags);
    transfer.Transfer(m_Alignment, "m_Alignment", kSceneFieldFlags);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Align();
}
ZENTRO_IMPLEMENT_TRANSFER(GUIText)

std::pair<Font*, Zentro::Material*> GUIText::GetFontAndMaterial()
{
    // Font and material fall back separately. A text with its own material but no font gets the
    // default font and keeps its material; a font whose default material is gone keeps its glyphs
    // and takes the default font's material. The second member can still be null when that one is
    // missing too.
    Font* font = m_Font.Resolve();
    Zentro::Material* material = m_Material.Resolve();
    if (material == nullptr && font != nullptr)
        material = font->GetDefaultMaterial().Resolve();
    if (font == nullptr || material == nullptr)
    {
        Font* fallback = LoadDefaultFont(true);
        if (fallback == nullptr)
            return {nullptr, nullptr};
        if (font == nullptr)
            font = fallback;
        if (material == nullptr)
            material = fallback->GetDefaultMaterial().Resolve();
    }
    return {font, material};
}

Font* GUIText::GetFont() const
{
    Font* font = m_Font.Resolve();
    return font != nullptr ? font : LoadDefaultFont(false);
}

void GUIText::SetupTextGenerator(TextLayout& layout, Font* font)
{
    // Draw and GetScreenRect pass the font they have already resolved; null asks for the quiet
    // lookup, which may itself give null, hence the font tests further down.
    if (font == nullptr)
        font = GetFont();
    if ((m_FontSize != 0 || m_FontStyle != 0) && font != nullptr && !font->IsDynamic())
    {
        ZENTRO_REPORT("Font size and style overrides are only supported for dynamic fonts.", kLogModeError,
                      GetInstanceID());
        // The overrides are cleared on the element itself, not just in the layout. The error
        // therefore appears once and not at every draw, and the sizes read back afterwards are 0
        // until they are set again.
        m_FontSize = m_FontStyle = 0;
    }
    layout.Init();
    layout.SetFont(font);
    layout.SetText(m_Text);
    if (layout.m_Text.size() > TextLayout::kMaxCharacters)
    {
        // More characters would need vertex indices past 65535.
        if (!m_ReportedLongText)
            ZENTRO_REPORT(FormatString("GUIText '%s': its text of %zu characters is drawn only up to the first %zu",
                                       GetGameObject() != nullptr ? GetGameObject()->GetName() : "",
                                       layout.m_Text.size(), TextLayout::kMaxCharacters),
                          kLogModeScriptingWarning, GetInstanceID());
        // This runs for every draw and every measurement, so the flag limits the warning to one
        // per element.
        m_ReportedLongText = true;
        // Only the layout's copy is cut; the element keeps its whole string. With four vertices a
        // character, 16384 characters take vertices 0 to 65535, which is all that a 16-bit index
        // can reach.
        layout.m_Text.resize(TextLayout::kMaxCharacters);
    }
    layout.m_ZPosition = 0.0f;
    layout.m_Alignment = m_Alignment;
    layout.m_Anchor = m_Anchor;
    // Just one case gets 0.1: scaled text in a font that is not a grid font. Pixel-correct text,
    // grid fonts and a null font stay at 1.
    layout.m_Scale = !m_PixelCorrect && font != nullptr && !font->IsGridFont() ? 0.1f : 1.0f;
    layout.m_LineSpacing = m_LineSpacing;
    // The tab size counts tab advances: a setting of 4 with an advance of 8 gives tab stops of 32.
    layout.m_TabSize = font != nullptr ? m_TabSize * font->GetTabAdvance() : 0.0f;
    layout.m_PixelCorrect = m_PixelCorrect;
    layout.m_FontSize = m_FontSize;
    layout.m_FontStyle = m_FontStyle;
}

void GUIText::Draw(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return;
    auto [font, material] = GetFontAndMaterial();
    if (font == nullptr || material == nullptr)
        return;
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        return;
    TextLayout layout;
    SetupTextGenerator(layout, font);
    layout.CacheCharacters();
    // Tested again on the laid-out characters, so that a chunk of zero vertices is never
    // requested.
    if (layout.m_Text.empty())
        return;

    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    const uint32_t characters = static_cast<uint32_t>(layout.m_Text.size());
    void* vertices = nullptr;
    void* indices = nullptr;
    // Room is taken for the worst case, four vertices and six indices per character. BuildMesh
    // reports how many it really wrote, and ReleaseChunk gets those counts. The returns up to here
    // come before the matrices are saved, so they have nothing to restore.
    if (!vbo.GetChunk(kTextChannelMask, 4 * characters, 6 * characters, 0, &vertices, &indices) ||
        vertices == nullptr || indices == nullptr)
        return;
    uint32_t vertexCount = 0, indexCount = 0;
    AABB bounds;
    layout.BuildMesh(static_cast<TextVertex*>(vertices), static_cast<uint16_t*>(indices), vertexCount, indexCount,
                     bounds);
    vbo.ReleaseChunk(vertexCount, indexCount);

    DeviceMatrices saved;
    SaveDeviceMatrices(saved);
    GfxDevice& device = GetGfxDevice();
    Vector3f position, scale;
    PositionAndScale(*this, position, scale);
    Matrix4x4f view;
    if (!m_PixelCorrect)
    {
        Matrix4x4f projection;
        // The view spans 0 to 1 both ways, so a pixel offset is divided by the camera's size: 20
        // pixels on a 400 pixel wide camera move the text by 0.05.
        projection.SetOrtho(0, 1, 0, 1, -1, 100);
        device.SetProjectionMatrix(projection);
        view.SetTranslate(Vector3f(position.x + m_PixelOffset.x / cameraRect.width,
                                   position.y + m_PixelOffset.y / cameraRect.height, 0));
        view.Scale(Vector3f(scale.x * 0.05f, scale.y * 0.05f, 1));
    }
    else
    {
        LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), true);
        // Rounding to whole pixels keeps glyph texels on screen pixels: position 0.5 on an 801
        // pixel wide camera is 400.5 and becomes 401.
        const float x = std::floor(position.x * cameraRect.width + m_PixelOffset.x + 0.5f);
        const float y = std::floor(position.y * cameraRect.height + m_PixelOffset.y + 0.5f);
        // Undoes the font's texel size: with a texel size of 2 the layout is drawn at half its
        // units.
        const float k = 1.0f / font->GetTexelSize();
        view.SetTranslate(Vector3f(x, y, 0));
        view.Scale(Vector3f(k, k, 1));
    }
    device.SetViewMatrix(view.GetPtr());
    Matrix4x4f identity;
    identity.SetIdentity();
    // The placement is wholly in the view matrix, so a world matrix left by an earlier draw must
    // not be applied on top.
    device.SetWorldMatrix(identity.GetPtr());
    const int32_t passes = material->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
        if (const ChannelBindings* channels = material->SetPassWithShader(pass, shader, 0))
            vbo.DrawChunk(*channels, indexCount / 3);
    RestoreDeviceMatrices(saved);
}

Rectf GUIText::GetScreenRect(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return Rectf(0, 0, 0, 0);
    Font* font = GetFontAndMaterial().first;
    if (font == nullptr)
        return Rectf(0, 0, 0, 0);
    TextLayout layout;
    SetupTextGenerator(layout, font);
    const AABB box = layout.GetBounds();
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    Rectf window(0, 0, cameraRect.width, cameraRect.height);
    // The size that positions are multiplied by comes from the window when there is a render
    // manager, and from the camera rectangle otherwise.
    if (RenderManager* manager = GetRenderManagerPtr())
        window = manager->GetWindowRect();
    const float W = window.width, H = window.height;
    Vector3f position, scale;
    PositionAndScale(*this, position, scale);
    if (!m_PixelCorrect)
    {
        const float sx = scale.x * 0.05f, sy = scale.y * 0.05f;
        const float px = position.x + m_PixelOffset.x / cameraRect.width;
        const float py = position.y + m_PixelOffset.y / cameraRect.height;
        // The box is held as centre and half size, so the corner is centre minus extent and the
        // size twice the extent. With scale 1 and c.x = e.x = 2, the left edge is px * W and the
        // width 2 * 2 * 0.05 * W = 0.2 W.
        return Rectf((c.x * sx + px - e.x * sx) * W, (c.y * sy + py - e.y * sy) * H, 2 * e.x * sx * W,
                     2 * e.y * sy * H);
    }
    const float X = std::floor(position.x * W + m_PixelOffset.x + 0.5f);
    const float Y = std::floor(position.y * H + m_PixelOffset.y + 0.5f);
    const float k = 1.0f / font->GetTexelSize();
    // Here the layout is already in pixels apart from k: with k = 1, X = 100 and c.x = e.x = 30,
    // the rectangle starts at 100 and is 60 wide.
    return Rectf(c.x * k + X - e.x * k, c.y * k + Y - e.y * k, 2 * e.x * k, 2 * e.y * k);
}
