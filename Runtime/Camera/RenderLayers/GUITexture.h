#pragma once
// The GUI element that draws a texture as a rectangle over a camera's image, optionally as a
// nine-slice picture whose borders keep their pixel size while the middle stretches; and
// DrawGUITexture, the same drawing as a routine over a rectangle in GUI coordinates (y down).
// Both stream their vertices through the device's dynamic buffer and draw with the built-in GUI
// texture material. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"

class Texture;
namespace ShaderLang
{
class PropertySheet;
}
namespace Zentro
{
class Material;
}

class GUITexture : public GUIElement
{
public:
    static constexpr int32_t kClassID = ClassID::kGUITexture;

    GUITexture(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void Reset() override;
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    void Draw(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    void SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom);
    const ShaderLang::PropertySheet* GetPropertySheet() const { return m_PropertySheet; }

    static void RegisterClassInfo();
    static void CleanupClass();

protected:
    ~GUITexture() override;

private:
    void UpdatePropertySheet();

    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color;
    Rectf m_PixelInset;
    ShaderLang::PropertySheet* m_PropertySheet = nullptr;
    int32_t m_CachedWidth = 0;
    int32_t m_CachedHeight = 0;
    int32_t m_CachedMipLimit = 0;
};

// The vertex of the GUI texture meshes: position, colour and first texture coordinate.
struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};

// Writes the 16 vertices and 54 indices of a nine-slice mesh: the four column edges x0, x0 + left,
// x1 - right, x1 with their u, and the four rows as given (position and v) from the first written.
void WriteNineSlice(GUIVertex* vertices, uint16_t* indices, const float columns[4], const float us[4],
                    const float rows[4], const float vs[4], ColorRGBA32 color);

// x rounded half up to a whole pixel: floor(x + 0.5).
float SnapToPixel(float x);

// Draws the texture into the screen rectangle (GUI coordinates, y down) with the source rectangle
// (uv), the borders in pixels, the colour, and the material (the built-in one when null).
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t left, int32_t right,
                    int32_t top, int32_t bottom, ColorRGBA32 color, Zentro::Material* material);

// The built-in GUI texture material, made on first use.
Zentro::Material* GetGUITextureMaterial();
