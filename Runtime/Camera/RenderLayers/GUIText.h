#pragma once
// The GUI element that draws a string over a camera's image: laid out by TextLayout, written into
// the device's dynamic buffer and drawn with the text's material (the font's default material when
// it has none). Placed at its transform's world x and y in viewport units, either pixel-correct
// (glyphs at their pixel size, snapped to whole pixels) or scaled by the transform's lossy scale.
// A null font draws with the built-in "Arial.ttf". Main thread only.

#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/Vector2f.h"

class Font;
struct TextLayout;
namespace Zentro
{
class Material;
}

class GUIText : public GUIElement
{
public:
    static constexpr int32_t kClassID = ClassID::kGUIText;

    GUIText(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()

    void Draw(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The font and material drawn with; either may be null.
    std::pair<Font*, Zentro::Material*> GetFontAndMaterial();
    // m_Font, or the default font when it is null.
    Font* GetFont() const;
    void SetupTextGenerator(TextLayout& layout, Font* font);

    void SetText(const std::string& text) { m_Text = text; }
    const std::string& GetText() const { return m_Text; }
    void SetFont(PPtr<Font> font) { m_Font = font; }
    void SetMaterial(PPtr<Zentro::Material> material) { m_Material = material; }
    void SetAnchor(int16_t anchor) { m_Anchor = anchor; }
    void SetAlignment(int16_t alignment) { m_Alignment = alignment; }
    void SetPixelCorrect(bool pixelCorrect) { m_PixelCorrect = pixelCorrect; }
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontStyle(int32_t style) { m_FontStyle = style; }
    int32_t GetFontStyle() const { return m_FontStyle; }

    static void RegisterClassInfo();
    // Forgets the default font, so that the next lookup loads it again (tests, shut-down).
    static void CleanupClass();

protected:
    ~GUIText() override = default;

private:
    std::string m_Text;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    Vector2f m_PixelOffset;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    PPtr<Font> m_Font;
    PPtr<Zentro::Material> m_Material;
    bool m_ReportedLongText = false;
};
