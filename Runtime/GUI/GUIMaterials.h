#pragma once
// The GUI's clip texture and its three materials. The clip texture is 16 x 16 texels, opaque white
// inside a transparent one-texel ring; the clip stack's texture matrix maps the visible area onto
// its opaque inside, so a material that multiplies by the clip texture's alpha cuts everything
// outside the area away. Each material is made once, on first use, from its built-in shader and
// given the clip texture. Main thread only.

namespace Zentro
{
class Material;
}
class Texture2D;

Texture2D* GetGUIClipTexture();
// Binds the clip texture to the material's "_GUIClipTexture", its matrix taken from the built-in
// matrix "_GUIClipTextureMatrix" and its coordinates from the drawn positions.
void InitializeGUIClipTexture(Zentro::Material& material);

// Backgrounds, images and blended textures ("Internal-GUITextureClip.shader").
Zentro::Material* GetGUIBlendMaterial();
// Textures drawn without blending ("Internal-GUITextureBlit.shader").
Zentro::Material* GetGUIBlitMaterial();
// Text: "_Color" and "_MainTex" are set for every draw ("Internal-GUITextureClipText.shader").
Zentro::Material* GetGUITextMaterial();
