#pragma once
// The texture whose pixels live in memory (class 28): read from asset files, created by scripts
// and by image decoding, uploaded to the graphics device. It keeps one or more images (cube faces
// and volume slices use the same storage), each with an optional mip chain, in one block; uploads
// power-of-two copies of other sizes (a resampled one in the texture ID and an edge-padded one in
// the unscaled ID); defers the upload of textures read on the loading thread to the main thread;
// and can drop its pixels after upload and read itself again when the device needs it back.

#include <cstdint>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture.h"

class Mutex;

class Texture2D : public Texture
{
public:
    static constexpr int32_t kClassID = ClassID::kTexture2D;
    // Bit 0 of InitTexture's flags: the images carry full mip chains.
    static constexpr int32_t kMipmapMask = 1;
    // Pending uploads whose pixel bytes add up to more than this keep the list's lock while they
    // upload.
    static constexpr int32_t kUploadUnlockedBytes = 524288;

    Texture2D(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo();
    static void InitializeClass();
    static void CleanupClass();
    ZENTRO_DECLARE_TRANSFER()

    void Reset() override;
    void OnLoadedOrCreated(int32_t mode) override;
    void OnLoadedThreaded(IntegrationEntry& entry) override;
    int32_t GetMemoryFootprint() const override;

    // --- Texture ---
    int32_t GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference* destination, int32_t imageIndex = 0) const override;
    int32_t GetUnscaledTextureID() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetGLWidth() const override { return m_GLWidth; }
    int32_t GetGLHeight() const override { return m_GLHeight; }
    bool HasMipMap() const override { return m_MipMap; }
    void ApplySettings() override;
    void ReloadToGfxDevice() override;

    // --- Two-dimensional textures ---
    virtual void UploadToGfxDevice(bool reloading);
    // False, with a report and the texture unchanged, for sizes above 10000 or below 0 and for an
    // invalid format; false without a report when the byte size overflows 32 bits. The new pixels
    // are zeroed.
    virtual bool InitTexture(int32_t width, int32_t height, TextureFormat format, int32_t flags, int32_t imageCount);
    virtual void RebuildMipMapsAndUpload();
    virtual void UpdateImageData();

    void RebuildMipMaps();
    // The image copied without filtering: the overlapping part, then edge pixels repeated.
    bool ExtractImageUnfiltered(ImageReference* destination, int32_t imageIndex = 0) const;
    // A view of one level of one image in place; false without pixels or for compressed formats.
    bool GetWriteImageReference(ImageReference* image, int32_t imageIndex, int32_t level);
    void DestroyTexture();

    uint8_t* GetRawImageData() { return m_Data; }
    const uint8_t* GetRawImageData() const { return m_Data; }
    TextureFormat GetTextureFormat() const { return m_TextureFormat; }
    int32_t GetImageCount() const { return m_ImageCount; }
    int32_t GetCompleteImageSize() const { return m_CompleteImageSize; }
    // Levels of each image: the full chain with mipmaps, else 1.
    int32_t CountDataMipmaps() const;
    bool IsUploaded() const { return m_Uploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledUploaded; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetReadAllowed() const { return m_ReadAllowed; }
    void SetKeepOnReload(bool keep) { m_KeepOnReload = keep; }
    bool GetKeepOnReload() const { return m_KeepOnReload; }

    // --- Background loading ---
    // Main thread: uploads the textures the loading thread has read. Returns how many it uploaded.
    static int32_t UploadPendingTextures();
    // The lock around the pending list (tests look whether an upload holds it).
    static Mutex& GetPendingUploadMutex();

protected:
    ~Texture2D() override;

    // The level of the data that best matches a destination of this size, and its size.
    int32_t ChooseLevel(int32_t width, int32_t height, int32_t& levelWidth, int32_t& levelHeight) const;
    bool ExtractImageInternal(ImageReference* destination, bool filter, int32_t imageIndex) const;
    // Allocates an image block for count images of imageSize bytes (with the extra pixel of
    // uncompressed formats); null on overflow or out of memory.
    uint8_t* AllocateImageBlock(int64_t totalBytes) const;
    // One warning and false where the device cannot take this texture's compressed data.
    bool CheckCompressedUpload() const;
    void UploadTo(int32_t textureID, const uint8_t* data, int32_t imageSize, int32_t width, int32_t height,
                  TextureFormat format, int32_t levels, bool newTexture);
    void RemoveFromPendingList();

    uint8_t* m_Data = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_TextureFormat = 0;
    int32_t m_CompleteImageSize = 0;
    int32_t m_UnscaledTexID = 0;
    int32_t m_ImageCount = 0;
    int32_t m_TextureDimension = 0;
    int32_t m_GLWidth = 0;
    int32_t m_GLHeight = 0;
    bool m_MipMap = false;
    bool m_PowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_UnscaledUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_KeepOnReload = false;
    bool m_Pending = false;
};
