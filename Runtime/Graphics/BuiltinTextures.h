#pragma once
// The textures no asset provides: plain colours standing in for missing textures, a flat normal
// map, grey ramps, the light attenuation ramp, the halo falloff, the dither pattern, the random
// rotations and one neutral default per texture dimension. Generated once after the graphics
// device exists; most are bound to the device's built-in texture properties.

#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

class Cubemap;
class Texture2D;
class Texture3D;
struct Vector3f;

namespace BuiltinTextures
{
// Generates everything once; a second call does nothing.
void Init();
// Forgets the generated textures, destroying the volume textures (whose class the registry does
// not know, so no sweep of all objects finds them); the two-dimensional ones and the cube map
// stay with the object layer. The next Init makes them again.
void Forget();
} // namespace BuiltinTextures

Texture2D* GetWhiteTexture();
int32_t GetBlackTextureID();
Texture2D* GetHaloTexture();
Texture2D* GetAttenuationTexture();
Texture3D* GetDitherTexture();

// The generator gets (texture, pixel address, x, y, width, height) for every pixel, rows from
// y = 0; then the mip chain is rebuilt (mipmap) and the texture uploaded.
using TextureGenerator = void (*)(Texture2D* texture, uint8_t* pixel, int32_t x, int32_t y, int32_t width,
                                  int32_t height);
Texture2D* CreateGeneratedTexture(int32_t width, int32_t height, TextureFormat format, TextureGenerator generator,
                                  bool mipmap);
// The same for two-byte formats, with 16-bit pixels.
using TextureGenerator16 = void (*)(Texture2D* texture, uint16_t* pixel, int32_t x, int32_t y, int32_t width,
                                    int32_t height);
Texture2D* CreateGeneratedTexture16(int32_t width, int32_t height, TextureFormat format,
                                    TextureGenerator16 generator, bool mipmap);
using VolumeGenerator = void (*)(uint8_t* pixel, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                                 int32_t depth);
Texture3D* CreateGeneratedTexture3D(int32_t width, int32_t height, int32_t depth, TextureFormat format,
                                    VolumeGenerator generator);
using CubeGenerator = void (*)(uint8_t* pixel, const Vector3f& direction);
Cubemap* CreateGeneratedCubemap(int32_t size, TextureFormat format, CubeGenerator generator);

// The light attenuation at t = distance / range: 1 / (1 + 25 t) up to 0.64, then faded to 0 at 1.
float LightAttenuation(float t);
