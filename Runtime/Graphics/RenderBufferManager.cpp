/*
 * Tracks render textures by instance ID in two groups: those on loan and those waiting for reuse.
 * GetTempBuffer resolves default formats, the sRGB flag and camera-relative sizes, then moves a
 * matching texture from the free list to the taken set or produces a new one. ReleaseTempBuffer
 * moves it back, stamped with the current frame count, which GarbageCollect advances and compares
 * to find idle entries.
 */
#include "Runtime/Graphics/RenderBufferManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ActiveColorSpace.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
RenderBufferManager* s_Manager = nullptr;

bool IsPOT(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

RenderTexture* TextureOf(int32_t instanceID)
{
    return dynamic_cast<RenderTexture*>(InstanceIDToObject(instanceID));
}
} // namespace

RenderBufferManager* GetRenderBufferManagerPtr()
{
    return s_Manager;
}

void SetRenderBufferManager(RenderBufferManager* manager)
{
    s_Manager = manager;
}

RenderTexture* RenderBufferManager::GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat,
                                                  int32_t colorFormat, bool cube, bool discard, int32_t sRGBMode)
{
    GfxDevice* device = GetGfxDevicePtr();
    const int32_t secondDefault = device != nullptr ? device->GetDefaultHDRRTFormat() : 2;
    // Formats 7 and 9 are resolved before the search, because the textures are compared by their
    // stored format and the placeholder numbers would not match it.
    if (colorFormat == 7)
        colorFormat = device != nullptr ? device->GetDefaultRTFormat() : 0;
    else if (colorFormat == 9)
        colorFormat = secondDefault;
    bool sRGB = sRGBMode == 2 || (sRGBMode == 0 && GetActiveColorSpace() == kLinearColorSpace);
    // What the texture's setter stores (sRGB only in linear space), so that the reuse key and the
    // texture agree: otherwise a request of mode 2 in gamma space would never find its texture.
    if (colorFormat == secondDefault || GetActiveColorSpace() != kLinearColorSpace)
        sRGB = false;

    if (width < 1 || height < 1)
    {
        if (cube)
            return nullptr;
        float rect[4];
        const RenderTexture::Hooks& hooks = RenderTexture::GetHooks();
        if (hooks.getCurrentCameraRect == nullptr || !hooks.getCurrentCameraRect(rect))
            return nullptr;
        // Adding 0.5 before the cast rounds to the nearest pixel: a camera width of 799.6 gives
        // 800. Each axis is replaced on its own, so the width can follow the camera while the
        // height is given.
        if (width == -1)
            width = static_cast<int32_t>(rect[2] + 0.5f);
        if (height == -1)
            height = static_cast<int32_t>(rect[3] + 0.5f);
    }
    else if (cube && (!IsPOT(width) || width != height))
        return nullptr;

    // Releases append to the list, so the first match is the one that has been idle longest.
    // Entries whose object no longer exists are skipped here and left for GarbageCollect to drop.
    for (auto it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        RenderTexture* texture = TextureOf(it->second);
        if (texture == nullptr || texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat ||
            texture->IsCubemap() != cube || texture->GetSRGBReadWrite() != sRGB ||
            texture->GetDataWidth() != width || texture->GetDataHeight() != height)
            continue;
        // The ID must be copied into the taken set before the erase, which invalidates the
        // iterator.
        m_Taken.insert(it->second);
        m_Free.erase(it);
        texture->GetSettings().Reset();
        texture->GetSettings().m_WrapMode = 1;
        texture->SetCreatedFromScript(discard);
        if (discard)
            texture->DiscardContents();
        return texture;
    }

    ++m_CreatedCounter;
    Object* object = Object::Produce(RenderTexture::kClassID, 0, kMemTexture, kCreationModeNormal);
    RenderTexture* texture = dynamic_cast<RenderTexture*>(object);
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kDontSave);
    texture->SetName(FormatString("TempBuffer %d", m_CreatedCounter).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    // The colour format has to be set before the sRGB flag, whose setter checks it.
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetIsCubemap(cube);
    // The setter keeps sRGB only in linear space; a temporary buffer takes the resolved flag.
    texture->SetSRGBReadWrite(sRGB);
    texture->OnLoadedOrCreated(kCreatedAtRuntime);
    m_Taken.insert(texture->GetInstanceID());
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    // Erasing nothing means the texture is not on loan. This also catches a second release, so an
    // ID cannot enter the free list twice.
    if (m_Taken.erase(texture->GetInstanceID()) == 0)
    {
        ZENTRO_REPORT("Attempting to release RenderTexture that were not gotten as a temp buffer", kLogModeError,
                      texture->GetInstanceID());
        return;
    }
    m_Free.emplace_back(m_FrameCounter, texture->GetInstanceID());
}

void RenderBufferManager::GarbageCollect()
{
    ++m_FrameCounter;
    for (auto it = m_Free.begin(); it != m_Free.end();)
    {
        // A texture released at frame 10 is kept at frame 25 (age 15) and destroyed at frame 26
        // (age 16). A stamp ahead of the counter counts as expired too.
        if (m_FrameCounter - it->first > 15 || it->first > m_FrameCounter)
        {
            if (RenderTexture* texture = TextureOf(it->second))
                Object::DestroyObject(texture);
            it = m_Free.erase(it);
        }
        else
            ++it;
    }
}

// Textures still on loan are destroyed as well, so borrowers must not use their pointers after
// this call.
void RenderBufferManager::Cleanup()
{
    for (const auto& entry : m_Free)
        if (RenderTexture* texture = TextureOf(entry.second))
            Object::DestroyObject(texture);
    for (int32_t id : m_Taken)
        if (RenderTexture* texture = TextureOf(id))
            Object::DestroyObject(texture);
    m_Free.clear();
    m_Taken.clear();
}
