/*
 * Generates the small textures the renderer falls back on or looks values up in, and binds many of
 * them to the device's built-in slots. Init runs the CreateGenerated functions, which allocate a
 * hidden texture, call a generator for each texel and upload the result. It keeps instance IDs for
 * the textures that have getters and device texture IDs for the defaults of each dimension. The
 * getters resolve those IDs on each call and give null or 0 before Init and after Forget. Forget
 * clears this state so that Init can build everything again.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "External/shaderlang/Library/texenv.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
// Hidden, not saved, not unloaded with the level.
constexpr int32_t kBuiltinHideFlags = 13;

bool s_Initialized = false;
// Instance IDs, not pointers; 0 means the texture has not been made.
int32_t s_White = 0;
int32_t s_Black = 0;
int32_t s_Halo = 0;
int32_t s_Attenuation = 0;
int32_t s_Dither = 0;
int32_t s_VolumeDefault = 0;
// Device texture IDs of the default textures, indexed by dimension - 1 (2D, 3D, cube, any).
int32_t s_DefaultTextureIDs[5] = {};
// The fixed seed, restored by Forget, gives the rotation texture the same content after each Init.
Rand s_Random(0);

// The device's built-in texture property slots, in the order of their names (63 "white" ...).
enum BuiltinTexEnv
{
    // These values are passed to GetTexEnvParam as slot numbers, so the entries must keep the
    // device's order; inserting one shifts all those after it.
    kTexEnvWhite,
    kTexEnvBlack,
    kTexEnvRed,
    kTexEnvGray,
    kTexEnvGrey,
    kTexEnvGrayscaleRamp,
    kTexEnvGreyscaleRamp,
    kTexEnvBump,
    kTexEnvLightmap,
    kTexEnvZentroLightmap,
    kTexEnvZentroLightmapInd,
    kTexEnvZentroLightmapThird,
    kTexEnvDitherMaskLOD,
    kTexEnvRandomRotation16,
};

// Stores the texture's ID and dimension in the slot as they are now. The texture must not be null;
// without a device nothing is bound.
void Bind(int slot, Texture* texture)
{
    if (GfxDevice* device = GetGfxDevicePtr())
        device->GetBuiltinParamValues().GetTexEnvParam(slot).SetTexture(texture->GetTextureID(),
                                                                       texture->GetDimension(), texture, nullptr);
}

// The object is registered here because Init later stores its instance ID for the getters. Returns
// null when no object could be produced.
template <class T>
T* NewHidden(const char* name)
{
    Object* object = Object::ProduceInstance<T>(kMemTexture, kCreationModeNormal);
    if (object == nullptr)
        return nullptr;
    Object::AllocateAndRegisterInstanceID(object);
    object->Reset();
    object->SetHideFlags(kBuiltinHideFlags);
    object->SetName(name);
    return static_cast<T*>(object);
}

// The cast also gives null when the ID resolves to an object of another class.
template <class T>
T* Find(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(Object::FindOrLoadByInstanceID(instanceID)) : nullptr;
}

// Writes as many bytes as the list holds, with no check against the pixel size; the four-byte
// lists used here match RGBA32.
void Fill(uint8_t* pixel, std::initializer_list<uint8_t> bytes)
{
    std::copy(bytes.begin(), bytes.end(), pixel);
}

// For textures used as lookup curves: if the coordinates wrapped round, a filtered lookup at the
// end of the grey ramp would mix 255 with the 0 at its start.
void ClampAndApply(Texture2D* texture)
{
    texture->GetSettings().m_WrapMode = 1;
    texture->ApplySettings();
}
} // namespace

// Falls off as 1 / (1 + 25t) and, from t = 0.64, is also faded linearly so that it reaches exactly
// 0 at t = 1. The fade factor is 1 at 0.64, so the curve has no jump there (1/17, about 0.059). At
// t = 0.82 the factor is 0.5, giving 1/21.5 * 0.5, about 0.023.
float LightAttenuation(float t)
{
    if (t > 1.0f)
        return 0.0f;
    const float a = 1.0f / (1.0f + 25.0f * t);
    if (t < 0.64f)
        return a;
    return a * (1.0f - (t - 0.64f) / 0.36f);
}

// Calls the generator row by row from y = 0, with the pixel pointer advancing by the format's byte
// size, so the format needs whole bytes per pixel. The result is null if no object could be made,
// but a texture that was neither filled nor uploaded if InitTexture fails.
Texture2D* CreateGeneratedTexture(int32_t width, int32_t height, TextureFormat format, TextureGenerator generator,
                                  bool mipmap)
{
    Texture2D* texture = NewHidden<Texture2D>("");
    if (texture == nullptr || !texture->InitTexture(width, height, format, mipmap ? Texture2D::kMipmapMask : 0, 1))
        return texture;
    const int32_t bpp = GetBytesFromTextureFormat(format);
    uint8_t* pixel = texture->GetRawImageData();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, pixel += bpp)
            generator(texture, pixel, x, y, width, height);
    // The generator fills just the top level; the smaller ones are derived from it here.
    if (mipmap)
        texture->RebuildMipMapsAndUpload();
    else
        texture->UpdateImageData();
    return texture;
}

// As CreateGeneratedTexture, but the pointer moves by one uint16_t per texel, so the format must
// take exactly two bytes per pixel.
Texture2D* CreateGeneratedTexture16(int32_t width, int32_t height, TextureFormat format,
                                    TextureGenerator16 generator, bool mipmap)
{
    Texture2D* texture = NewHidden<Texture2D>("");
    if (texture == nullptr || !texture->InitTexture(width, height, format, mipmap ? Texture2D::kMipmapMask : 0, 1))
        return texture;
    uint16_t* pixel = reinterpret_cast<uint16_t*>(texture->GetRawImageData());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x, ++pixel)
            generator(texture, pixel, x, y, width, height);
    if (mipmap)
        texture->RebuildMipMapsAndUpload();
    else
        texture->UpdateImageData();
    return texture;
}

// Texels are visited with x fastest, then y, then z, which lays the slices one after another in
// the image data. No mipmaps are made.
Texture3D* CreateGeneratedTexture3D(int32_t width, int32_t height, int32_t depth, TextureFormat format,
                                    VolumeGenerator generator)
{
    Texture3D* texture = NewHidden<Texture3D>("");
    if (texture == nullptr || !texture->InitTexture(width, height, format, 0, depth))
        return texture;
    const int32_t bpp = GetBytesFromTextureFormat(format);
    uint8_t* pixel = texture->GetRawImageData();
    for (int32_t z = 0; z < depth; ++z)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x, pixel += bpp)
                generator(pixel, x, y, z, width, height, depth);
    texture->UpdateImageData();
    return texture;
}

// The six faces lie one after another in the image data, and the pixel pointer runs through them
// without being reset. The generator receives a direction instead of texel coordinates.
Cubemap* CreateGeneratedCubemap(int32_t size, TextureFormat format, CubeGenerator generator)
{
    Cubemap* cube = NewHidden<Cubemap>("");
    if (cube == nullptr || !cube->InitTexture(size, size, format, 0, 6))
        return cube;
    const int32_t bpp = GetBytesFromTextureFormat(format);
    uint8_t* pixel = cube->GetRawImageData();
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x, pixel += bpp)
            {
                // Texel centre on the face, -1..1, then the direction on the unit cube (faces
                // +X, -X, +Y, -Y, +Z, -Z).
                const float s = (x + 0.5f) / size * 2.0f - 1.0f, t = (y + 0.5f) / size * 2.0f - 1.0f;
                // With size 2 the first texel has s = t = -0.5, so on face 0 its direction is (1,
                // 0.5, 0.5). The vectors are not normalised: the face's own axis is 1 or -1 and
                // the others lie between.
                const Vector3f directions[6] = {Vector3f(1, -t, -s), Vector3f(-1, -t, s), Vector3f(s, 1, t),
                                                Vector3f(s, -1, -t), Vector3f(s, -t, 1), Vector3f(-s, -t, -1)};
                generator(pixel, directions[face]);
            }
    cube->UpdateImageData();
    cube->GetSettings().m_WrapMode = 1;
    cube->ApplySettings();
    return cube;
}

// Needs the device to exist already, since Bind does nothing without one and a repeated call
// returns at once until Forget has run.
void BuiltinTextures::Init()
{
    if (s_Initialized)
        return;
    s_Initialized = true;
    const GraphicsCaps& caps = GetGraphicsCaps();

    // A flat normal: 127 decodes to about 0 and 255 to 1 when bytes are mapped to -1..1. Alpha
    // repeats the red value, so reading x from either channel gives the same result.
    Texture2D* bump = CreateGeneratedTexture(4, 4, kTexFormatRGBA32, [](Texture2D*, uint8_t* p, int32_t, int32_t,
                                                                       int32_t, int32_t) { Fill(p, {127, 127, 255, 127}); },
                                             false);
    Bind(kTexEnvBump, bump);

    Texture2D* white = CreateGeneratedTexture(
        4, 4, kTexFormatRGBA32, [](Texture2D*, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { Fill(p, {255, 255, 255, 255}); },
        false);
    white->SetName("white");
    Bind(kTexEnvWhite, white);
    s_White = white->GetInstanceID();

    Texture2D* black = CreateGeneratedTexture(
        4, 4, kTexFormatRGBA32, [](Texture2D*, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { Fill(p, {0, 0, 0, 0}); },
        false);
    black->SetName("black");
    // Whatever reads one of these slots before a real texture is set gets zero in all four
    // channels, alpha included.
    for (int slot : {kTexEnvBlack, kTexEnvLightmap, kTexEnvZentroLightmap, kTexEnvZentroLightmapInd,
                     kTexEnvZentroLightmapThird})
        Bind(slot, black);
    s_Black = black->GetInstanceID();

    Texture2D* rotations = CreateGeneratedTexture(
        16, 16, kTexFormatRGBA32,
        [](Texture2D*, uint8_t* p, int32_t, int32_t, int32_t, int32_t) {
            // Each texel draws one random number, so the order in which texels are visited decides
            // the pattern.
            const uint32_t r = s_Random.Get();
            // The low 23 bits divided by 2^23 give a fraction of a full turn; 0x200000 is a
            // quarter, or pi/2.
            const float angle = static_cast<float>(r & 0x7FFFFF) * (1.0f / 8388608.0f) * 2.0f * 3.14159265358979f;
            const float c = std::cos(angle), s = std::sin(angle);
            // Stores the rotation matrix cos, -sin, sin, cos, moved from -1..1 to 0..1 to fit into
            // bytes. A quarter turn gives 0.5, 0, 1, 0.5 before conversion, which value * 2 - 1
            // turns back into 0, -1, 1, 0.
            Fill(p, {UnitFloatToByte(c * 0.5f + 0.5f), UnitFloatToByte(0.5f - s * 0.5f), UnitFloatToByte(s * 0.5f + 0.5f),
                     UnitFloatToByte(c * 0.5f + 0.5f)});
        },
        false);
    Bind(kTexEnvRandomRotation16, rotations);

    Texture2D* red = CreateGeneratedTexture(
        4, 4, kTexFormatRGBA32, [](Texture2D*, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { Fill(p, {255, 0, 0, 0}); },
        true);
    Bind(kTexEnvRed, red);

    Texture2D* grey = CreateGeneratedTexture(
        4, 4, kTexFormatRGBA32, [](Texture2D*, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { Fill(p, {127, 127, 127, 127}); },
        false);
    // Both spellings of the name share one texture, as the two ramp slots do below.
    Bind(kTexEnvGray, grey);
    Bind(kTexEnvGrey, grey);

    Texture2D* ramp = CreateGeneratedTexture(256, 2, kTexFormatRGBA32,
                                             [](Texture2D*, uint8_t* p, int32_t x, int32_t, int32_t, int32_t) {
                                                 // The texture is 256 wide, so the column number is
                                                 // the grey value itself, with no scaling.
                                                 const uint8_t v = static_cast<uint8_t>(x);
                                                 Fill(p, {v, v, v, v});
                                             },
                                             false);
    ClampAndApply(ramp);
    Bind(kTexEnvGrayscaleRamp, ramp);
    Bind(kTexEnvGreyscaleRamp, ramp);

    Texture2D* halo = CreateGeneratedTexture(64, 64, kTexFormatAlpha8,
                                             [](Texture2D*, uint8_t* p, int32_t x, int32_t y, int32_t, int32_t) {
                                                 // Brightness is 1 minus the squared distance from
                                                 // texel (32, 32), which gets 255. Texel (48, 32) has
                                                 // d = 0.25 and gets 191; the corners lie outside the
                                                 // circle and get 0.
                                                 const float u = (x - 32) / 32.0f, v = (y - 32) / 32.0f;
                                                 const float d = u * u + v * v;
                                                 *p = d > 1.0f ? 0 : static_cast<uint8_t>((1.0f - d) * 255.0f + 0.5f);
                                             },
                                             false);
    ClampAndApply(halo);
    s_Halo = halo->GetInstanceID();

    Texture2D* attenuation;
    // Uses 16 bits per texel where the device can, because the tail of the curve is too faint for
    // 8. The last texel, t = 1023/1024, becomes 7 of 65535 but rounds to 0 of 255.
    if (caps.supportsTextureFormat[kTexFormatFormat9])
        attenuation = CreateGeneratedTexture16(1024, 1, kTexFormatFormat9,
                                               [](Texture2D*, uint16_t* p, int32_t x, int32_t, int32_t, int32_t) {
                                                   *p = static_cast<uint16_t>(LightAttenuation(x / 1024.0f) * 65535.0f + 0.5f);
                                               },
                                               false);
    else
        attenuation = CreateGeneratedTexture(1024, 1, kTexFormatAlpha8,
                                             [](Texture2D*, uint8_t* p, int32_t x, int32_t, int32_t, int32_t) {
                                                 *p = static_cast<uint8_t>(LightAttenuation(x / 1024.0f) * 255.0f + 0.5f);
                                             },
                                             false);
    ClampAndApply(attenuation);
    s_Attenuation = attenuation->GetInstanceID();

    Texture2D* defaultTexture = CreateGeneratedTexture(
        16, 16, kTexFormatRGBA32, [](Texture2D*, uint8_t* p, int32_t, int32_t, int32_t, int32_t) { Fill(p, {128, 128, 128, 128}); },
        false);
    // Index is dimension - 1, so this one texture serves dimension 2 and dimension 5.
    s_DefaultTextureIDs[1] = s_DefaultTextureIDs[4] = defaultTexture->GetTextureID();

    if (caps.has3DTextures)
    {
        Texture3D* volume = CreateGeneratedTexture3D(1, 1, 1, kTexFormatRGBA32,
                                                     [](uint8_t* p, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
                                                         Fill(p, {128, 128, 128, 128});
                                                     });
        s_DefaultTextureIDs[2] = volume->GetTextureID();
        // Kept so that Forget can find and destroy the volume; the getter for default textures
        // uses the device ID above.
        s_VolumeDefault = volume->GetInstanceID();
    }
    if (caps.hasCubeMaps)
    {
        Cubemap* cube = CreateGeneratedCubemap(1, kTexFormatRGBA32,
                                               [](uint8_t* p, const Vector3f&) { Fill(p, {128, 128, 128, 128}); });
        s_DefaultTextureIDs[3] = cube->GetTextureID();
    }
    if (caps.has3DTextures)
    {
        Texture3D* dither = NewHidden<Texture3D>("");
        dither->GetSettings().m_FilterMode = 0;
        dither->GetSettings().m_Aniso = 0;
        if (dither->InitTexture(4, 4, kTexFormatAlpha8, 0, 16))
        {
            // The values 0 to 7 occur once each and the other eight texels are 9, which no slice
            // number below 8 exceeds. Slice i therefore sets exactly i texels.
            static const int kPattern[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
            uint8_t* slices = dither->GetRawImageData();
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 16; ++j)
                {
                    slices[i * 16 + j] = kPattern[j] < i ? 255 : 0;
                    // The mirrored slice is the inverse and sets 16 - i texels. Coverage thus
                    // grows with the slice number: 0 to 7 texels in the first half, then 9 to 16.
                    // For i = 7, slice 7 sets 7 texels and slice 8 sets the other 9.
                    slices[(15 - i) * 16 + j] = kPattern[j] < i ? 0 : 255;
                }
            dither->UpdateImageData();
            // Bound and remembered only after a successful InitTexture; otherwise GetDitherTexture
            // returns null.
            Bind(kTexEnvDitherMaskLOD, dither);
            s_Dither = dither->GetInstanceID();
        }
    }
}

// Destroys the two volume textures and merely drops the IDs of the others. The destruction has to
// come before the IDs are cleared, as they are the only way back to the objects.
void BuiltinTextures::Forget()
{
    // The registry does not know the volume texture class, so no sweep of all objects finds these.
    for (int32_t id : {s_Dither, s_VolumeDefault})
        if (Object* volume = id != 0 ? InstanceIDToObject(id) : nullptr)
            Object::DestroyObject(volume);
    s_VolumeDefault = 0;
    // Lets the next Init run in full and bind new textures to the slots.
    s_Initialized = false;
    s_White = s_Black = s_Halo = s_Attenuation = s_Dither = 0;
    std::fill(std::begin(s_DefaultTextureIDs), std::end(s_DefaultTextureIDs), 0);
    s_Random.SetSeed(0);
}

Texture2D* GetWhiteTexture()
{
    return Find<Texture2D>(s_White);
}

int32_t GetBlackTextureID()
{
    // Returns the device's texture ID, not the instance ID held in s_Black.
    Texture2D* black = Find<Texture2D>(s_Black);
    return black != nullptr ? black->GetTextureID() : 0;
}

Texture2D* GetHaloTexture()
{
    return Find<Texture2D>(s_Halo);
}

Texture2D* GetAttenuationTexture()
{
    return Find<Texture2D>(s_Attenuation);
}

// Null on devices without 3D textures, so callers must check.
Texture3D* GetDitherTexture()
{
    return Find<Texture3D>(s_Dither);
}

int32_t GetDefaultTextureIDForDimension(int32_t dimension)
{
    // Dimension 1 is accepted but has no default, so it gives 0, as do 3 and 4 when the device
    // lacks volume textures or cube maps.
    return dimension >= 1 && dimension <= 5 ? s_DefaultTextureIDs[dimension - 1] : 0;
}
