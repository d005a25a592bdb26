#pragma once
// A volume texture (class 117, not in the class registry: no asset makes one): a Texture2D whose
// images are the slices of the volume.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Graphics/Texture2D.h"

class Texture3D : public Texture2D
{
public:
    static constexpr int32_t kClassID = ClassID::kTexture3D;

    Texture3D(MemoryLabel label, ObjectCreationMode mode) : Texture2D(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    int32_t GetDimension() const override { return 3; }
    int32_t GetDepth() const { return m_ImageCount; }

    // Width, height and depth must be powers of two.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, int32_t flags, int32_t depth) override;
    void UploadToGfxDevice(bool reloading) override;

protected:
    ~Texture3D() override = default;
};
