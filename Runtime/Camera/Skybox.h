#pragma once
// The sky drawn between a camera's opaque and transparent queues: a cube around the camera pushed
// to the far end of the depth range. A six-pass shader draws one face per pass (six textures); any
// other draws the whole cube in each pass with the direction as texture coordinate (a cube map).

namespace Zentro
{
class Material;
}
class Camera;

// Nothing for a null material. The device's matrices are the camera's again afterwards.
void DrawSkybox(Zentro::Material* material, const Camera& camera);
