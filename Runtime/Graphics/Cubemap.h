#pragma once
// A cube map (class 89): a Texture2D with six square power-of-two images, uploaded as one cube
// texture. Cube maps keep their pixels.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
public:
    static constexpr int32_t kClassID = ClassID::kCubemap;

    Cubemap(MemoryLabel label, ObjectCreationMode mode) : Texture2D(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();
    int32_t GetDimension() const override { return 4; }

    // Faces must be powers of two and square; the count is always 6.
    bool InitTexture(int32_t width, int32_t height, TextureFormat format, int32_t flags, int32_t imageCount = 6) override;
    // Nothing without device cube maps; refused with an error unless the data holds six square
    // faces.
    void UploadToGfxDevice(bool reloading) override;

protected:
    ~Cubemap() override = default;
};
