#pragma once
// A texture without stored pixels that a producer (the camera capture) fills frame by frame
// through a frame buffer one pixel row and column larger than the frame where the power-of-two
// texture has room. All video textures sit in one list and are updated, paused and stopped
// together.

#include <cstdint>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetDimension() const override { return 2; }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return false; }
    bool ExtractImage(ImageReference* destination, int32_t imageIndex = 0) const override;
    void ReloadToGfxDevice() override {}
    int32_t GetMemoryFootprint() const override { return m_GLWidth * m_GLHeight * 4; }

    // Fetches and uploads a new frame: the producer's part.
    virtual void Update() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    virtual bool IsPlaying() const { return m_IsPlaying; }
    virtual TextureFormat GetBufferTextureFormat() const { return kTexFormatARGB32; }

    // Sets the sizes, allocates the frame buffer filled with 255 in every 32-bit pixel and makes
    // the device texture.
    void InitVideoMemory(int32_t width, int32_t height);
    void UploadTextureData();
    void ReleaseVideoMemory();

    uint32_t* GetFrameBuffer() { return m_FrameBuffer; }
    int32_t GetBufferWidth() const { return m_BufferWidth; }
    int32_t GetBufferHeight() const { return m_BufferHeight; }
    bool IsUpdatedThisFrame() const { return m_UpdatedThisFrame; }

    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    static void StopVideoTextures();
    // The conversion tables the first video texture builds (ITU-R BT.601 video range).
    static const int32_t* GetYUVTable(int32_t which); // 0 Y, 1 V->R, 2 V->G, 3 U->G, 4 U->B
    static uint8_t ClampByte(int32_t index);          // -384..639

protected:
    ~BaseVideoTexture() override;

private:
    int32_t m_Width = 16;
    int32_t m_Height = 16;
    int32_t m_GLWidth = 16;
    int32_t m_GLHeight = 16;
    int32_t m_BufferWidth = 0;
    int32_t m_BufferHeight = 0;
    uint8_t* m_Block = nullptr;
    uint32_t* m_FrameBuffer = nullptr;
    bool m_IsPlaying = false;
    bool m_UpdatedThisFrame = false;
};
