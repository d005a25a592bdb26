/*
 * Draws textures as screen-aligned quads or nine-slice meshes, either for a GUITexture element or
 * directly through DrawGUITexture. Both snap their edges to pixels, fill a chunk of the dynamic
 * buffer, release it and then issue one draw per shader pass. They share one lazily made material,
 * but an element binds its texture through a property sheet of its own, while DrawGUITexture
 * writes the texture into the sheet of the material it draws with. Draw sets up and restores the
 * pixel matrices itself; DrawGUITexture uses the matrices its caller has set.
 */
#include "Runtime/Camera/RenderLayers/GUITexture.h"

#include <cmath>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// These channels have to match the members of GUIVertex, since the chunk memory is written through
// that struct.
constexpr uint32_t kGUIChannelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                     (1u << kShaderChannelTexCoord0);
// Hidden, not saved, not unloaded: an engine-made object.
constexpr int32_t kHiddenEngineObject = 13;

// Holds an instance ID so that a material destroyed elsewhere is noticed at the next lookup and
// made again. 0 means not made yet.
int32_t gGUITextureMaterialID = 0;

bool IsPowerOfTwo(int32_t value)
{
    // A power of two has a single bit set, which value - 1 clears: 64 & 63 is 0, while 96 & 95 is
    // 64. Zero would pass the bit test and is excluded by the first condition, as are negative
    // values.
    return value > 0 && (value & (value - 1)) == 0;
}

int32_t MainTex()
{
    static const int32_t id = FastPropertyName::Init("_MainTex");
    return id;
}

// The non-power-of-two scale of a texture stored in a larger GL texture, times its UV scale.
void NonPowerOfTwoScale(const Texture& texture, int32_t width, int32_t height, float& sx, float& sy)
{
    // Gives the part of the GL texture that the picture covers. A 100 pixel wide picture in a 128
    // wide GL texture gives 100 / 128 = 0.78125. With a master limit of 1 and mipmaps, both sides
    // are halved first, 50 / 64. The limit counts as 0 for a texture without mipmaps.
    const int32_t limit = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const int32_t glWidth = texture.GetGLWidth() >> limit;
    const int32_t glHeight = texture.GetGLHeight() >> limit;
    // The shift can bring a small texture down to 0, so the division is guarded and the factor is
    // then 1.
    sx = glWidth > 0 ? static_cast<float>(width >> limit) / static_cast<float>(glWidth) : 1.0f;
    sy = glHeight > 0 ? static_cast<float>(height >> limit) / static_cast<float>(glHeight) : 1.0f;
    sx *= texture.GetUVScaleX();
    sy *= texture.GetUVScaleY();
}

// "_MainTex" of the sheet becomes the texture, with its non-power-of-two scale when it needs one.
void SetGUITextureProperty(ShaderLang::PropertySheet& sheet, Texture* texture, int32_t width, int32_t height)
{
    // Done before the entry is looked at, so a null texture is still passed to the sheet even
    // though the scale is then left alone.
    sheet.SetTexture(MainTex(), texture);
    ShaderLang::PropertySheet::TexEnvEntry* entry = sheet.GetTexEnvEntry(MainTex());
    if (entry == nullptr || entry->texEnv == nullptr || entry->scaleOffset == nullptr || texture == nullptr)
        return;
    float* st = entry->scaleOffset;
    // One side that is not a power of two is enough. The width and height passed in are the data
    // size, which may differ from the GL size that the scale is measured against.
    if (texture->GetDimension() == 2 && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
    {
        float sx, sy;
        NonPowerOfTwoScale(*texture, width, height, sx, sy);
        entry->texEnv->SetTextureID(texture->GetUnscaledTextureID(), sx, sy);
        // The same scale goes into the sheet's scale and offset value, so that texture coordinates
        // of 0 to 1 cover the picture and not the padding around it.
        st[0] = sx, st[1] = sy, st[2] = 0, st[3] = 0;
    }
    else
        st[0] = texture->GetUVScaleX(), st[1] = texture->GetUVScaleY(), st[2] = 0, st[3] = 0;
}
}

float SnapToPixel(float x)
{
    // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where std::round would
    // give -3. Neighbouring rectangles that share an edge thus snap to the same pixel.
    return std::floor(x + 0.5f);
}

Zentro::Material* GetGUITextureMaterial()
{
    Shader* shader = nullptr;
    if (gGUITextureMaterialID != 0)
        if (auto* material = dynamic_cast<Zentro::Material*>(InstanceIDToObject(gGUITextureMaterialID)))
        {
            // Made before the built-in resources were up (an element read with the first level):
            // the shader is taken as soon as it can be found.
            if (material->GetShaderPPtr().GetInstanceID() == 0 &&
                (shader = dynamic_cast<Shader*>(GetBuiltinShader("Internal-GUITexture.shader"))) != nullptr)
                material->SetShader(shader);
            return material;
        }
    // A missing built-in shader still gives a material: it draws with the default shader.
    shader = dynamic_cast<Shader*>(GetBuiltinShader("Internal-GUITexture.shader"));
    Zentro::Material* material = Zentro::Material::CreateMaterial(shader, kHiddenEngineObject);
    // A failed creation stores 0, so the next call tries again.
    gGUITextureMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void WriteNineSlice(GUIVertex* vertices, uint16_t* indices, const float columns[4], const float us[4],
                    const float rows[4], const float vs[4], ColorRGBA32 color)
{
    // Sixteen vertices, row by row: vertex 4 r + c lies at column c and row r. The cells share
    // them, and the index arithmetic below depends on this order.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            vertices[r * 4 + c] = GUIVertex{columns[c], rows[r], 0.0f, color, us[c], vs[r]};
    // Each cell (r, c) with n = 4 r + c: (n, n + 4, n + 1) and (n + 1, n + 4, n + 5).
    uint16_t* out = indices;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // Cell (1, 2) has n = 6 and gives the triangles (6, 10, 7) and (7, 10, 11). Nine cells
            // of six indices make the 54 that callers must have reserved.
            const uint16_t n = static_cast<uint16_t>(r * 4 + c);
            const uint16_t cell[6] = {n, static_cast<uint16_t>(n + 4), static_cast<uint16_t>(n + 1),
                                      static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 4),
                                      static_cast<uint16_t>(n + 5)};
            std::copy(cell, cell + 6, out);
            out += 6;
        }
}

// ---- GUITexture ----

GUITexture::GUITexture(MemoryLabel label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_CachedMipLimit(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    // The element owns one reference to its sheet, taken from MakeProperties. It is null when no
    // sheet could be built.
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
}

template <class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    // Only the settings are stored. The property sheet and the cached size are derived from them
    // and the texture, in OnLoadedOrCreated and Draw.
    ZENTRO_TRANSFER_BASE(GUIElement, transfer);
    transfer.Transfer(m_Texture, "m_Texture", 2048);
    transfer.Transfer(m_Color, "m_Color", 2048);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}
ZENTRO_IMPLEMENT_TRANSFER(GUITexture)

void GUITexture::RegisterClassInfo()
{
    if (Object::FindClassInfo(GUIElement::kClassID) == nullptr)
        GUIElement::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GUIElement::kClassID, "GUITexture", static_cast<int32_t>(sizeof(GUITexture)),
                         &Object::ProduceInstance<GUITexture>, false);
}

void GUITexture::CleanupClass()
{
    // Called when no more drawing is due with this material. With the ID back at 0, a later
    // GetGUITextureMaterial makes a new one.
    if (Object* material = InstanceIDToObject(gGUITextureMaterialID))
        Object::DestroyObject(material);
    gGUITextureMaterialID = 0;
}

void GUITexture::Reset()
{
    GUIElement::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0, 0, 0, 0);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::OnLoadedOrCreated(int32_t mode)
{
    GUIElement::OnLoadedOrCreated(mode);
    // Runs after the fields have been read, since it needs m_Texture. Before the first draw the
    // cached sizes are still 0; Draw then sees a different size and builds the sheet again with
    // the real one.
    UpdatePropertySheet();
}

void GUITexture::SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    m_LeftBorder = left, m_RightBorder = right, m_TopBorder = top, m_BottomBorder = bottom;
}

void GUITexture::UpdatePropertySheet()
{
    Zentro::Material* material = GetGUITextureMaterial();
    Texture* texture = m_Texture.Resolve();
    // The returns up to here leave an existing sheet in place; it is replaced only once there is a
    // shader to make a new one from.
    if (texture == nullptr || material == nullptr)
        return;
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        return;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
    // Overwrites the pointer that was just released, even with null, so the destructor cannot
    // release it twice. A null sheet makes the next Draw try again.
    m_PropertySheet = shader->MakeProperties();
    if (m_PropertySheet == nullptr)
        return;
    SetGUITextureProperty(*m_PropertySheet, texture, m_CachedWidth, m_CachedHeight);
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Vector3f position(0, 0, 0), scale(1, 1, 1);
    if (Zentro::GameObject* gameObject = GetGameObject())
        if (auto* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID)))
        {
            position = transform->GetPosition();
            scale = transform->GetLossyScale();
        }
    Rectf r;
    // The transform gives the centre and size as fractions of the camera, and the inset adds
    // pixels. With a camera 800 wide, position 0.5, scale 0.25 and an inset of x 10 and width 20,
    // x is 0.375 * 800 + 10 = 310 and the width 0.625 * 800 + 30 - 310 = 220. With scale 0 the
    // inset alone gives the size.
    r.x = (position.x - 0.5f * scale.x) * cameraRect.width + m_PixelInset.x;
    r.width = (position.x + 0.5f * scale.x) * cameraRect.width + m_PixelInset.x + m_PixelInset.width - r.x;
    r.y = (position.y - 0.5f * scale.y) * cameraRect.height + m_PixelInset.y;
    r.height = (position.y + 0.5f * scale.y) * cameraRect.height + m_PixelInset.y + m_PixelInset.height - r.y;
    return r;
}

void GUITexture::Draw(const Rectf& cameraRect)
{
    Texture* texture = m_Texture.Resolve();
    if (texture == nullptr)
        return;
    const int32_t mipLimit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    // The sheet's scale depends on the texture's size and the mip limit, so a change of either
    // builds it again, as does a sheet that could not be made earlier.
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight ||
        mipLimit != m_CachedMipLimit || m_PropertySheet == nullptr)
    {
        // Stored before the update because UpdatePropertySheet reads the cached size, and the
        // border coordinates below divide by it.
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = mipLimit;
        UpdatePropertySheet();
    }

    DeviceMatrices saved;
    SaveDeviceMatrices(saved);
    LoadPixelMatrix(Rectf(0, 0, cameraRect.width, cameraRect.height), true);
    const Rectf r = GetScreenRect(cameraRect);
    Zentro::Material* material = GetGUITextureMaterial();
    const ColorRGBA32 color = ColorToBytes(m_Color.r, m_Color.g, m_Color.b, m_Color.a);

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // An element draws the nine-slice mesh even without borders; the outer cells then have no
    // area.
    if (material != nullptr && vbo.GetChunk(kGUIChannelMask, 16, 54, 0, &vertices, &indices) && vertices != nullptr &&
        indices != nullptr)
    {
        const float W = static_cast<float>(m_CachedWidth), H = static_cast<float>(m_CachedHeight);
        // The far edge is snapped itself instead of adding a rounded width: x 10.4 and width 20.3
        // give the edges 10 and 31.
        const float x0 = SnapToPixel(r.x), x1 = SnapToPixel(r.x + r.width);
        const float y0 = SnapToPixel(r.y), y1 = SnapToPixel(r.y + r.height);
        // Borders are whole pixels on screen and texels in the texture. With edges 10 and 110,
        // left 8 and right 12, the columns are 10, 18, 98 and 110; on a 64 texel wide texture the
        // matching u are 0, 0.125, 0.8125 and 1.
        const float columns[4] = {x0, x0 + m_LeftBorder, x1 - m_RightBorder, x1};
        const float us[4] = {0.0f, m_LeftBorder / W, 1.0f - m_RightBorder / W, 1.0f};
        // Under this pixel matrix y grows upward, so the first row is the bottom edge, with v = 0
        // and the bottom border next to it.
        const float rows[4] = {y0, y0 + m_BottomBorder, y1 - m_TopBorder, y1};
        const float vs[4] = {0.0f, m_BottomBorder / H, 1.0f - m_TopBorder / H, 1.0f};
        WriteNineSlice(static_cast<GUIVertex*>(vertices), static_cast<uint16_t*>(indices), columns, us, rows, vs, color);
        vbo.ReleaseChunk(16, 54);
        Shader* shader = material->GetShader();
        const int32_t passes = shader != nullptr ? shader->GetPassCount(0) : 0;
        // Passes are applied from the shader with the element's own sheet, which lets the elements
        // share one material and still show different textures. The 18 triangles are the 54
        // indices divided by 3.
        for (int32_t pass = 0; pass < passes; ++pass)
            if (const ChannelBindings* channels = shader->ApplyPass(0, pass, m_PropertySheet))
                vbo.DrawChunk(*channels, 18);
    }
    // Reached on the path without a chunk as well, so the matrices saved above are put back either
    // way.
    RestoreDeviceMatrices(saved);
}

// ---- DrawGUITexture ----

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& s, int32_t left, int32_t right,
                    int32_t top, int32_t bottom, ColorRGBA32 color, Zentro::Material* material)
{
    Zentro::Material* builtin = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    // Without borders, four vertices are enough; a single non-zero border calls for the full grid.
    const bool sliced = left != 0 || right != 0 || top != 0 || bottom != 0;
    const uint32_t vertexCount = sliced ? 16 : 4;
    const uint32_t indexCount = sliced ? 54 : 6;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.GetChunk(kGUIChannelMask, vertexCount, indexCount, 0, &vertices, &indices) || vertices == nullptr ||
        indices == nullptr)
        return;
    auto* v = static_cast<GUIVertex*>(vertices);
    auto* i = static_cast<uint16_t*>(indices);
    // Snapped to whole pixels as GUITexture::Draw does, so that a GUI layout's fractional rectangle
    // keeps the nine-slice borders on the texels.
    const float x0 = SnapToPixel(screenRect.x), x1 = SnapToPixel(screenRect.x + screenRect.width);
    const float y0 = SnapToPixel(screenRect.y), y1 = SnapToPixel(screenRect.y + screenRect.height);
    if (!sliced)
    {
        // y grows downward here, so y1 is the bottom edge and takes the lower v of the source
        // rectangle.
        v[0] = GUIVertex{x0, y1, 0, color, s.x, s.y};
        v[1] = GUIVertex{x1, y1, 0, color, s.x + s.width, s.y};
        v[2] = GUIVertex{x0, y0, 0, color, s.x, s.y + s.height};
        v[3] = GUIVertex{x1, y0, 0, color, s.x + s.width, s.y + s.height};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        std::copy(quad, quad + 6, i);
    }
    else
    {
        const float W = static_cast<float>(texture->GetDataWidth()), H = static_cast<float>(texture->GetDataHeight());
        const float columns[4] = {x0, x0 + left, x1 - right, x1};
        // The borders are measured inward from the edges of the source rectangle but divided by
        // the whole texture's size. For s.x = 0.5, s.width = 0.5, W = 128 and borders of 16, u
        // runs 0.5, 0.625, 0.875, 1.
        const float us[4] = {s.x, s.x + left / W, s.x + s.width - right / W, s.x + s.width};
        // GUI y grows downward: the rows go from the bottom edge up so the picture stays upright.
        const float rows[4] = {y1, y1 - bottom, y0 + top, y0};
        const float vs[4] = {s.y, s.y + bottom / H, s.y + s.height - top / H, s.y + s.height};
        WriteNineSlice(v, i, columns, us, rows, vs, color);
    }
    vbo.ReleaseChunk(vertexCount, indexCount);

    Zentro::Material* drawWith = material != nullptr ? material : builtin;
    // The chunk has been released by now, so leaving here does not keep it open.
    if (drawWith == nullptr)
        return;
    // This writes to the material's own sheet and is not undone, so the material keeps this
    // texture after the call until another one is set.
    if (ShaderLang::PropertySheet* sheet = drawWith->GetProperties())
        SetGUITextureProperty(*sheet, texture, texture->GetDataWidth(), texture->GetDataHeight());
    const uint32_t triangles = sliced ? 18 : 2;
    const int32_t passes = drawWith->GetPassCount();
    for (int32_t pass = 0; pass < passes; ++pass)
        if (const ChannelBindings* channels = drawWith->SetPass(pass, 0))
            vbo.DrawChunk(*channels, triangles);
}
