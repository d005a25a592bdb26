/*
 * Holds a texture's pixels in one block, image after image with each mip chain inside its image,
 * and moves them between asset files, memory and the graphics device. Pixels arrive through
 * InitTexture or a reading Transfer, and UploadToGfxDevice sends them on, then frees them if the
 * texture is not readable. From then on ReloadToGfxDevice has to read the asset again. Textures
 * read on the loading thread wait in a shared list, guarded by one mutex, until
 * UploadPendingTextures takes them. m_Uploaded and m_UnscaledUploaded record which of the two
 * device textures exist, and deletion, reloading and the choice of ID depend on them.
 */
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/PVRTCDecompressor.h"
#include "Runtime/Math/PowerOfTwo.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The textures read on the loading thread, waiting for the main thread's upload.
Mutex* s_PendingMutex = nullptr;
// Guarded by s_PendingMutex, as is the m_Pending flag of the textures in it.
std::vector<Texture2D*>* s_PendingTextures = nullptr;

// v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 is 4. Zero would pass that test, so
// v > 0 comes first.
bool IsPOT(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Counts the shifts until 1 is left: 8 gives 3. Both 0 and 1 give 0.
int32_t Log2OfPOT(uint32_t v)
{
    int32_t n = 0;
    while (v > 1)
    {
        v >>= 1;
        ++n;
    }
    return n;
}

// Creates both objects together, so a mutex that is not null means the list exists too. The test
// takes no lock, so the first call must finish before two threads can get here; InitializeClass
// provides such a call.
void EnsurePendingList()
{
    if (s_PendingMutex == nullptr)
    {
        s_PendingMutex = new Mutex();
        s_PendingTextures = new std::vector<Texture2D*>();
    }
}

// Owns one upload copy, so every return path frees it, including the one where the other copy
// could not be allocated. A copy of this struct would free the block twice.
struct FreeOnExit
{
    uint8_t* data = nullptr;
    ~FreeOnExit()
    {
        if (data != nullptr)
            ZENTRO_FREE(kMemTexture, data);
    }
};
} // namespace

// The second ID is reserved at creation, though it gets a device texture only if the size turns
// out not to be a power of two. Without a device the number comes from NextTextureResourceID.
Texture2D::Texture2D(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    GfxDevice* device = GetGfxDevicePtr();
    m_UnscaledTexID = device != nullptr ? device->CreateTextureID() : NextTextureResourceID();
}

// Leaves the pending list first, so that a later UploadPendingTextures finds no pointer to this
// object. The device textures go next, before the unscaled ID they use is given back.
Texture2D::~Texture2D()
{
    RemoveFromPendingList();
    DestroyTexture();
    if (GfxDevice* device = GetGfxDevicePtr())
        device->FreeTextureID(m_UnscaledTexID);
}

void Texture2D::InitializeClass()
{
    EnsurePendingList();
}

void Texture2D::CleanupClass() {}

void Texture2D::RegisterClassInfo()
{
    // The base class must be known before AddClassInfo names it as the parent; the test keeps it
    // from being registered twice.
    if (Object::FindClassInfo(Texture::kClassID) == nullptr)
        Texture::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Texture::kClassID, "Texture2D", static_cast<int32_t>(sizeof(Texture2D)),
                         &Object::ProduceInstance<Texture2D>, false);
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

int32_t Texture2D::GetMemoryFootprint() const
{
    // After an upload has dropped the pixels, the object alone counts.
    return static_cast<int32_t>(sizeof(Texture2D)) + (m_Data != nullptr ? m_CompleteImageSize * m_ImageCount : 0);
}

int32_t Texture2D::GetUnscaledTextureID() const
{
    // Power-of-two textures have no second device texture, so the normal ID stands in for it.
    return m_UnscaledUploaded ? m_UnscaledTexID : GetTextureID();
}

int32_t Texture2D::CountDataMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount(m_Width, m_Height, 1) : 1;
}

// Takes the size of the extra pixel from m_TextureFormat, so callers set that field first: 2 x 2
// pixels of RGBA32 need 16 bytes and get 20.
uint8_t* Texture2D::AllocateImageBlock(int64_t totalBytes) const
{
    const int64_t extra = IsCompressedTextureFormat(m_TextureFormat) ? 0 : GetBytesFromTextureFormat(m_TextureFormat);
    if (totalBytes < 0 || totalBytes + extra > INT32_MAX)
        return nullptr;
    // At least one byte is requested, so an empty texture still gets a block and null keeps its
    // meaning of failure.
    const size_t bytes = static_cast<size_t>(std::max<int64_t>(totalBytes + extra, 1));
    void* block = ZENTRO_MALLOC_ALIGNED(kMemTexture, bytes, 32);
    if (block != nullptr)
        std::memset(block, 0, bytes);
    return static_cast<uint8_t*>(block);
}

// Works out and allocates everything new before it touches the old state, so each failing return
// leaves the texture as it was.
bool Texture2D::InitTexture(int32_t width, int32_t height, TextureFormat format, int32_t flags, int32_t imageCount)
{
    // The cast turns a negative width into a huge number, so one comparison covers both ends of
    // its range; the height is tested at each end.
    if (static_cast<uint32_t>(width) > 10000 || height < 0 || height > 10000)
    {
        ZENTRO_REPORT(FormatString("Texture has out of range widht / height (%d x %d, at most 10000 x 10000)", width,
                                   height),
                      kLogModeError, GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ZENTRO_REPORT(FormatString("TextureFormat is invalid! (%d)", format), kLogModeError, GetInstanceID());
        return false;
    }
    if (imageCount < 1)
        return false;
    const bool mipmap = (flags & kMipmapMask) != 0;
    // The sizes are computed in 64 bits because the product can pass the 32-bit limit: 10000 x
    // 10000 in RGBA32 is 400,000,000 bytes, and six such images make 2,400,000,000, above
    // INT32_MAX.
    const int64_t imageSize =
        mipmap ? CalculateImageSizeWithMips64(width, height, format) : ComputeTextureSize64(width, height, format);
    const int64_t total = imageSize * imageCount;
    if (imageSize > INT32_MAX || total > INT32_MAX)
        return false;
    const TextureFormat oldFormat = m_TextureFormat;
    m_TextureFormat = format; // AllocateImageBlock sizes the extra pixel by the new format
    uint8_t* block = AllocateImageBlock(total);
    // Put back until the block is known to exist, since the old pixels still have the old format.
    m_TextureFormat = oldFormat;
    if (block == nullptr)
        return false;

    // The point of no return: the old pixels and device textures go, and the cleared flags make
    // the next upload create new ones.
    DestroyTexture();
    // Texture3D replaces this with 3 once this call has succeeded.
    m_TextureDimension = 2;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = static_cast<int32_t>(imageSize);
    m_Data = block;
    m_MipMap = mipmap;
    m_ImageCount = imageCount;
    m_PowerOfTwo = IsPOT(width) && IsPOT(height);
    // The size the device gets: 100 x 60 becomes 128 x 64, with a texel size of 1/128 by 1/64.
    m_GLWidth = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(width)));
    m_GLHeight = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(height)));
    SetTexelSize(m_GLWidth > 0 ? 1.0f / m_GLWidth : 1.0f, m_GLHeight > 0 ? 1.0f / m_GLHeight : 1.0f);
    return true;
}

// Frees the pixels and the device textures but keeps the size, the format and both texture IDs, so
// the IDs can be uploaded to again. Calling it twice does no harm, as the pointer and the flags
// are cleared.
void Texture2D::DestroyTexture()
{
    if (m_Data != nullptr)
    {
        ZENTRO_FREE(kMemTexture, m_Data);
        m_Data = nullptr;
    }
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        if (m_Uploaded)
            device->DeleteTexture(GetTextureID());
        if (m_UnscaledUploaded)
            device->DeleteTexture(m_UnscaledTexID);
    }
    m_Uploaded = false;
    m_UnscaledUploaded = false;
}

// The view points into m_Data, so it ends when the block is freed: by DestroyTexture, by
// InitTexture or by the upload of a texture that is not readable.
bool Texture2D::GetWriteImageReference(ImageReference* image, int32_t imageIndex, int32_t level)
{
    if (m_Data == nullptr || IsCompressedTextureFormat(m_TextureFormat) || imageIndex < 0 ||
        imageIndex >= m_ImageCount || level < 0 || level >= CountDataMipmaps())
        return false;
    // Each level halves the size but never goes below 1: level 2 of an 8 x 2 image is 2 x 1.
    const int32_t w = std::max(m_Width >> level, 1);
    const int32_t h = std::max(m_Height >> level, 1);
    // Images lie m_CompleteImageSize bytes apart, and the level's offset counts from the start of
    // its image.
    uint8_t* start = m_Data + static_cast<size_t>(imageIndex) * m_CompleteImageSize +
                     CalculateMipOffset(m_Width, m_Height, m_TextureFormat, level);
    *image = ImageReference(w, h, GetRowBytesFromWidthAndFormat(w, m_TextureFormat), m_TextureFormat, start);
    return image->GetImageData() != nullptr;
}

// Compares sizes as powers of two and takes the larger difference of the two axes. For a 256 x 256
// texture and a 100 x 60 destination these are 8 - 7 = 1 and 8 - 6 = 2, so level 2 (64 x 64) is
// chosen.
int32_t Texture2D::ChooseLevel(int32_t width, int32_t height, int32_t& levelWidth, int32_t& levelHeight) const
{
    auto log2Next = [](int32_t v) { return Log2OfPOT(NextPowerOfTwo(static_cast<uint32_t>(std::max(v, 1)))); };
    int32_t level = std::max(log2Next(m_Width) - log2Next(width), log2Next(m_Height) - log2Next(height));
    // A destination larger than the texture gives a negative level, which becomes 0; without
    // mipmaps 0 is the only level.
    level = std::clamp(level, 0, CountDataMipmaps() - 1);
    levelWidth = std::max(m_Width >> level, 1);
    levelHeight = std::max(m_Height >> level, 1);
    return level;
}

bool Texture2D::ExtractImage(ImageReference* destination, int32_t imageIndex) const
{
    return ExtractImageInternal(destination, true, imageIndex);
}

bool Texture2D::ExtractImageUnfiltered(ImageReference* destination, int32_t imageIndex) const
{
    return ExtractImageInternal(destination, false, imageIndex);
}

// Picks the closest level, decodes it to RGBA32 if it is compressed, then blits it to the
// destination. UploadToGfxDevice also uses it to build both upload copies.
bool Texture2D::ExtractImageInternal(ImageReference* destination, bool filter, int32_t imageIndex) const
{
    if (m_Data == nullptr)
    {
        ZENTRO_REPORT("Texture is not accessible.", kLogModeError, GetInstanceID());
        return false;
    }
    if (destination == nullptr || imageIndex < 0 || imageIndex >= m_ImageCount)
        return false;
    int32_t lw = 0, lh = 0;
    const int32_t level = ChooseLevel(destination->GetWidth(), destination->GetHeight(), lw, lh);
    const uint8_t* levelData = m_Data + static_cast<size_t>(imageIndex) * m_CompleteImageSize +
                               CalculateMipOffset(m_Width, m_Height, m_TextureFormat, level);
    // Must outlive source, which points into this buffer after decoding.
    std::unique_ptr<ImageBuffer> decoded;
    ImageReference source;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        // Rounded up to whole blocks of four pixels, so a 2 x 2 level gets a 4 x 4 buffer.
        decoded = std::make_unique<ImageBuffer>((lw + 3) / 4 * 4, (lh + 3) / 4 * 4, kTexFormatRGBA32);
        if (decoded->GetImageData() == nullptr)
            return false;
        // The bytes from the level's start to the end of its image, passed to the decoder as the
        // length of its input.
        const size_t available = static_cast<size_t>(m_CompleteImageSize) -
                                 static_cast<size_t>(CalculateMipOffset(m_Width, m_Height, m_TextureFormat, level));
        // The decoder writes lw x lh pixels row after row: a view of them at the image's start.
        if (!DecompressPVRTC(m_TextureFormat, lw, lh, levelData, available, decoded->GetImageData()))
            return false;
        source = ImageReference(lw, lh, lw * 4, kTexFormatRGBA32, decoded->GetImageData());
    }
    else
        source = ImageReference(lw, lh, GetRowBytesFromWidthAndFormat(lw, m_TextureFormat), m_TextureFormat,
                                const_cast<uint8_t*>(levelData));
    // The filtered blit stretches the level over the whole destination; the other path keeps the
    // pixels at their own scale and has to fill what is left.
    if (filter)
        return destination->BlitImage(source, ImageReference::kBlitFilteredResize);
    if (!destination->BlitImage(source, ImageReference::kBlitCopy))
        return false;
    // A 100 x 60 level in a 128 x 64 destination leaves columns 100 to 127 and rows 60 to 63 to
    // fill. The minimum covers a destination smaller than the level.
    PadImageBorder(*destination, std::min(lw, destination->GetWidth()), std::min(lh, destination->GetHeight()));
    return true;
}

void Texture2D::RebuildMipMaps()
{
    // Without m_MipMap the block has no room for further levels.
    if (m_Data == nullptr || !m_MipMap)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ZENTRO_REPORT("Rebuilding mipmaps of compressed textures is not supported", kLogModeError, GetInstanceID());
        return;
    }
    const int32_t bpp = GetBytesFromTextureFormat(m_TextureFormat);
    // Each image has its own chain, built from its own level 0.
    for (int32_t i = 0; i < m_ImageCount; ++i)
        CreateMipMapChain(m_Data + static_cast<size_t>(i) * m_CompleteImageSize, m_Width, m_Height, bpp,
                          m_TextureFormat);
}

void Texture2D::RebuildMipMapsAndUpload()
{
    RebuildMipMaps();
    UploadToGfxDevice(false);
}

void Texture2D::UpdateImageData()
{
    UploadToGfxDevice(false);
}

// Uncompressed formats pass at once. PVRTC formats pass whatever the device reports, while other
// compressed formats need its support flag. The size test comes first, so it gives the reason when
// both would fail.
bool Texture2D::CheckCompressedUpload() const
{
    if (!IsCompressedTextureFormat(m_TextureFormat))
        return true;
    const bool pvrtc = m_TextureFormat >= kTexFormatPVRTC2_RGB && m_TextureFormat <= kTexFormatPVRTC4_RGBA;
    const char* reason = nullptr;
    if (!m_PowerOfTwo)
        reason = "its size is not a power of two and compressed data cannot be resampled into the scaled copy";
    else if (!pvrtc && !GetGraphicsCaps().supportsTextureFormat[m_TextureFormat])
        reason = "the device does not support the format and there is no decoder for it";
    if (reason == nullptr)
        return true;
    ZENTRO_REPORT(FormatString("Texture '%s' (%d x %d, format %s) is not uploaded: %s.", GetName(), m_Width,
                               m_Height, GetTextureFormatName(m_TextureFormat), reason),
                  kLogModeScriptingWarning, GetInstanceID());
    return false;
}

// Sends one block to one texture ID, then applies the sampler settings to that ID, so the normal
// and the unscaled texture end up with the same ones.
void Texture2D::UploadTo(int32_t textureID, const uint8_t* data, int32_t imageSize, int32_t width, int32_t height,
                         TextureFormat format, int32_t levels, bool newTexture)
{
    GetUploadGfxDevice().UploadTexture2D(textureID, m_TextureDimension, data, imageSize, width, height, format, levels,
                                         newTexture ? kUploadTextureNewTexture : 0, GetMasterTextureLimit(),
                                         m_LightmapFormat, GetActiveTextureColorSpace());
    m_TextureSettings.Apply(textureID, m_TextureDimension, m_MipMap, GetActiveTextureColorSpace());
}

// A power-of-two texture goes up as it is. Other sizes go up as two copies, under the normal and
// the unscaled ID. The early returns leave the pixels in memory, even for a texture that is not
// readable.
void Texture2D::UploadToGfxDevice(bool reloading)
{
    if (m_Data == nullptr)
    {
        ZENTRO_REPORT("No Texture memory available to upload", kLogModeError, GetInstanceID());
        return;
    }
    if (m_Width == 0 || m_Height == 0 || !IsGfxDevice())
        return;
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    if (!CheckCompressedUpload())
        return;

    if (m_PowerOfTwo)
    {
        SetTexelSize(1.0f / m_Width, 1.0f / m_Height);
        // The new-texture flag is set for the first upload and for reloads; later uploads of
        // changed pixels go without it.
        UploadTo(GetTextureID(), m_Data, m_CompleteImageSize, m_Width, m_Height, m_TextureFormat, CountDataMipmaps(),
                 reloading || !m_Uploaded);
        m_Uploaded = true;
    }
    else
    {
        // Uncompressed only (CheckCompressedUpload refuses the rest): a resampled copy and one
        // padded with its edge pixels, both at the power-of-two size, with their own chains.
        const int32_t levels = m_MipMap ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
        const int64_t size = m_MipMap ? CalculateImageSizeWithMips64(m_GLWidth, m_GLHeight, m_TextureFormat)
                                      : ComputeTextureSize64(m_GLWidth, m_GLHeight, m_TextureFormat);
        // A size above INT32_MAX makes AllocateImageBlock return null, so past the test below the
        // casts of size to 32 bits lose nothing.
        FreeOnExit scaled{AllocateImageBlock(size)};
        FreeOnExit padded{AllocateImageBlock(size)};
        if (scaled.data == nullptr || padded.data == nullptr)
        {
            ZENTRO_REPORT(FormatString("Texture '%s': no memory for its %d x %d upload copies", GetName(), m_GLWidth,
                                       m_GLHeight),
                          kLogModeError, GetInstanceID());
            return;
        }
        // Each level is taken from the original data, not from the copy's previous level. For a
        // 100 x 60 texture with mipmaps, level 1 of the copies is 64 x 32 and ChooseLevel picks
        // data level 1, 50 x 30: it is stretched in one copy and padded in the other.
        for (int32_t j = 0; j < levels; ++j)
        {
            const int32_t w = std::max(m_GLWidth >> j, 1), h = std::max(m_GLHeight >> j, 1);
            const int32_t offset = CalculateMipOffset(m_GLWidth, m_GLHeight, m_TextureFormat, j);
            const int32_t rowBytes = GetRowBytesFromWidthAndFormat(w, m_TextureFormat);
            ImageReference scaledLevel(w, h, rowBytes, m_TextureFormat, scaled.data + offset);
            ImageReference paddedLevel(w, h, rowBytes, m_TextureFormat, padded.data + offset);
            ExtractImageInternal(&scaledLevel, true, 0);
            ExtractImageInternal(&paddedLevel, false, 0);
        }
        UploadTo(GetTextureID(), scaled.data, static_cast<int32_t>(size), m_GLWidth, m_GLHeight, m_TextureFormat,
                 levels, reloading || !m_Uploaded);
        m_Uploaded = true;
        // The padded copy has its own flag, because a texture can have the first device texture
        // without this one.
        UploadTo(m_UnscaledTexID, padded.data, static_cast<int32_t>(size), m_GLWidth, m_GLHeight, m_TextureFormat,
                 levels, reloading || !m_UnscaledUploaded);
        m_UnscaledUploaded = true;
    }
    NotifyMipBiasChanged();
    // The device has its copy now. The width, height and format stay valid, but reading or writing
    // pixels fails from here on, and a reload must go back to the file.
    if (!m_IsReadable)
    {
        ZENTRO_FREE(kMemTexture, m_Data);
        m_Data = nullptr;
        m_CompleteImageSize = 0;
    }
}

// Both device textures get the settings, so switching to the unscaled ID does not change the
// filtering or wrapping.
void Texture2D::ApplySettings()
{
    const int32_t colorSpace = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap(), colorSpace);
    if (m_UnscaledUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), HasMipMap(), colorSpace);
    NotifyMipBiasChanged();
}

// With pixels in memory it deletes the device textures and uploads again. A readable texture
// without pixels just loses its device textures. One whose pixels were dropped after upload is
// read from disk.
void Texture2D::ReloadToGfxDevice()
{
    if (m_KeepOnReload)
        return;
    if (m_Data != nullptr || m_IsReadable)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
        {
            if (m_Uploaded)
                device->DeleteTexture(GetTextureID());
            if (m_UnscaledUploaded)
                device->DeleteTexture(m_UnscaledTexID);
        }
        // Cleared after the deletions above, which depend on the flags.
        m_Uploaded = m_UnscaledUploaded = false;
        if (m_Data != nullptr)
            UploadToGfxDevice(true);
        return;
    }
    // Transfer overwrites m_TextureSettings with the stored values, so this copy brings back
    // sampler settings changed since loading; ApplySettings then sends them to the device.
    const TextureSettings saved = m_TextureSettings;
    PersistentManager* persistent = PersistentManager::Instance();
    if (persistent == nullptr || !persistent->ReloadFromDisk(this))
        return;
    m_TextureSettings = saved;
    ApplySettings();
}

void Texture2D::OnLoadedOrCreated(int32_t mode)
{
    Texture::OnLoadedOrCreated(mode);
    // A texture just created has no pixels until InitTexture runs, so there is nothing to upload.
    if ((mode == kCreatedByEngineAtStartup || mode == kCreatedAtRuntime) && m_Data == nullptr)
        return;
    // UploadPendingTextures has already sent this one; without the test a readable texture would
    // be uploaded twice.
    if ((mode & kLoadedOnLoadingThread) != 0 && m_Uploaded)
        return;
    if (m_Data == nullptr)
        return; // refused by the read, which reported why
    UploadToGfxDevice(false);
}

// Does not upload here but queues the texture for UploadPendingTextures. m_Pending keeps it from
// entering the list twice.
void Texture2D::OnLoadedThreaded(IntegrationEntry& entry)
{
    Texture::OnLoadedThreaded(entry);
    EnsurePendingList();
    {
        MutexLock lock(*s_PendingMutex);
        if (!m_Pending)
        {
            s_PendingTextures->push_back(this);
            m_Pending = true;
        }
    }
    // The inner scope has released the lock, so the main thread can take the list during the
    // sleep.
    Thread::Sleep(0.001);
}

// Reads m_Pending under the lock, because the loading thread sets it there. Without a mutex no
// list exists, and so no entry.
void Texture2D::RemoveFromPendingList()
{
    if (s_PendingMutex == nullptr)
        return;
    MutexLock lock(*s_PendingMutex);
    if (!m_Pending)
        return;
    s_PendingTextures->erase(std::remove(s_PendingTextures->begin(), s_PendingTextures->end(), this),
                             s_PendingTextures->end());
    m_Pending = false;
}

Mutex& Texture2D::GetPendingUploadMutex()
{
    EnsurePendingList();
    return *s_PendingMutex;
}

// Swaps the list into a local one, so textures queued during the upload wait for the next call.
int32_t Texture2D::UploadPendingTextures()
{
    EnsurePendingList();
    s_PendingMutex->Lock();
    std::vector<Texture2D*> taken;
    taken.swap(*s_PendingTextures);
    int64_t bytes = 0;
    for (Texture2D* texture : taken)
    {
        // Cleared while the lock is still held, so the texture can be queued again later.
        texture->m_Pending = false;
        bytes += texture->m_CompleteImageSize;
    }
    // A small batch lets the loading thread go on appending while it uploads; a large one keeps
    // it waiting.
    const bool keepLock = bytes > kUploadUnlockedBytes;
    // One 256 x 256 RGBA32 image without mipmaps is 262,144 bytes and uploads unlocked; one of 512
    // x 512 is 1,048,576 bytes and keeps the lock. Exactly 524,288 still unlocks.
    if (!keepLock)
        s_PendingMutex->Unlock();
    int32_t uploaded = 0;
    // Textures whose read was refused have no pixels; they are skipped and not counted.
    for (Texture2D* texture : taken)
        if (texture->m_Data != nullptr)
        {
            texture->UploadToGfxDevice(false);
            ++uploaded;
        }
    if (keepLock)
        s_PendingMutex->Unlock();
    return uploaded;
}

// The order of the calls is the layout of the stored data, shared by reading and writing, so
// moving one breaks existing files. The base transferred is NamedObject, not Texture, which is why
// the sampler settings, lightmap format and colour space appear here.
template <class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_CompleteImageSize);
    TRANSFER(m_TextureFormat);
    TRANSFER(m_MipMap);
    TRANSFER(m_IsReadable);
    TRANSFER(m_ReadAllowed);
    // The three flags above take single bytes, so the position is aligned before the next integer.
    transfer.Align();
    TRANSFER(m_ImageCount);
    TRANSFER(m_TextureDimension);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    TRANSFER(m_LightmapFormat);
    TRANSFER(m_ColorSpace);

    int32_t byteCount = 0;
    if constexpr (TransferFunction::IsReading())
    {
        transfer.TransferRawBytesHeader(byteCount, "image data");
        // An object can be read again during a reload; its old block and device textures must go
        // before m_Data is replaced.
        DestroyTexture();
        const TextureFormat format = m_TextureFormat;
        // The block is read whole (its size is bounded by the file) and checked afterwards.
        m_TextureFormat = IsValidTextureFormat(format) ? format : kTexFormatRGBA32;
        uint8_t* block = AllocateImageBlock(byteCount);
        m_TextureFormat = format;
        // Without a block no bytes are requested, and the checks below report the failure.
        transfer.TransferRawBytes(block, block != nullptr ? byteCount : 0);

        const char* problem = nullptr;
        int64_t expected = 0;
        // The format and ranges are tested first, because the size calculation below relies on
        // them.
        if (!IsValidTextureFormat(format))
            problem = "the format is invalid";
        else if (static_cast<uint32_t>(m_Width) > 10000 || static_cast<uint32_t>(m_Height) > 10000)
            problem = "the size is out of range (at most 10000 x 10000)";
        else if (m_ImageCount < 1)
            problem = "the image count is below 1";
        else
        {
            // Both the stored image size and the byte count must match: six 64 x 64 RGBA32 images
            // without mipmaps need 16,384 bytes each and 98,304 in total.
            const int64_t imageSize = m_MipMap ? CalculateImageSizeWithMips64(m_Width, m_Height, format)
                                               : ComputeTextureSize64(m_Width, m_Height, format);
            expected = imageSize * m_ImageCount;
            if (imageSize != m_CompleteImageSize)
                problem = "the image size does not match the size and format";
            else if (expected != byteCount)
                problem = "the image data does not hold image count x image size bytes";
            else if (block == nullptr)
                problem = "no memory for the image data";
        }
        if (problem != nullptr)
        {
            ZENTRO_REPORT(FormatString("Texture '%s' cannot be read: %s (size %d x %d, format %d, image size %d, "
                                       "image count %d, mipmaps %d, image data %d bytes, expected %lld).",
                                       GetName(), problem, m_Width, m_Height, format, m_CompleteImageSize,
                                       m_ImageCount, m_MipMap ? 1 : 0, byteCount, static_cast<long long>(expected)),
                          kLogModeError, GetInstanceID());
            if (block != nullptr)
                ZENTRO_FREE(kMemTexture, block);
            // Leaves an empty texture with a valid format. m_Data is still null after
            // DestroyTexture, so OnLoadedOrCreated returns without uploading.
            m_Width = m_Height = 0;
            m_CompleteImageSize = 0;
            m_ImageCount = 0;
            m_TextureFormat = kTexFormatRGBA32;
            return;
        }
        // The texture owns the block from here on. The fields below are not stored in the file, so
        // they are derived again from the size.
        m_Data = block;
        m_GLWidth = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(m_Width)));
        m_GLHeight = static_cast<int32_t>(NextPowerOfTwo(static_cast<uint32_t>(m_Height)));
        SetTexelSize(m_GLWidth > 0 ? 1.0f / m_GLWidth : 1.0f, m_GLHeight > 0 ? 1.0f / m_GLHeight : 1.0f);
        m_PowerOfTwo = IsPOT(m_Width) && IsPOT(m_Height);
    }
    else
    {
        // A texture whose pixels were dropped writes a count of 0. The product fits in 32 bits,
        // since InitTexture and the reading branch both refuse larger blocks.
        byteCount = m_Data != nullptr ? m_CompleteImageSize * m_ImageCount : 0;
        transfer.TransferRawBytesHeader(byteCount, "image data");
        transfer.TransferRawBytes(m_Data, byteCount);
    }
}

ZENTRO_IMPLEMENT_TRANSFER(Texture2D)
