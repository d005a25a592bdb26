#pragma once
// The managed records that cross into the rendering bindings as raw memory: Graphics.DrawTexture's
// DrawTextureArgs (by address) and the elements of Mesh.CombineMeshes' MeshCombineEntry array.
// Their field offsets are taken from the runtime on first use (and again only when the runtime's
// class changes), never assumed: references are 8 bytes on this machine, so the managed layout
// differs from any fixed count.

#include <cstdint>

#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Mono/MonoTypes.h"

struct DrawTextureArgsLayout
{
    bool valid = false;
    int32_t screenRect = -1;
    int32_t texture = -1;
    int32_t sourceRect = -1;
    int32_t leftBorder = -1;
    int32_t rightBorder = -1;
    int32_t topBorder = -1;
    int32_t bottomBorder = -1;
    int32_t color = -1;
    int32_t material = -1;
};

struct DrawTextureArgsRecord
{
    Rectf screenRect;
    MonoObject* texture = nullptr;
    Rectf sourceRect;
    int32_t leftBorder = 0;
    int32_t rightBorder = 0;
    int32_t topBorder = 0;
    int32_t bottomBorder = 0;
    ColorRGBA32 color;
    MonoObject* material = nullptr;
};

struct MeshCombineEntryLayout
{
    bool valid = false;
    int32_t mesh = -1;
    int32_t subMeshIndex = -1;
    int32_t transform = -1;
};

struct MeshCombineEntryRecord
{
    MonoObject* mesh = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform;
};

// Offsets within the unboxed value (the runtime's field offsets less the object header). Invalid
// while the engine assembly lacks the record or one of its fields (reported once per class).
const DrawTextureArgsLayout& GetDrawTextureArgsLayout();
// The layout of the element class (the array's, which is the engine's MeshCombineEntry).
const MeshCombineEntryLayout& GetMeshCombineEntryLayout(MonoClass* entryClass);

DrawTextureArgsRecord ReadDrawTextureArgs(const uint8_t* record, const DrawTextureArgsLayout& layout);
MeshCombineEntryRecord ReadMeshCombineEntry(const uint8_t* record, const MeshCombineEntryLayout& layout);
