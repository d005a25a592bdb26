#pragma once
// Lends temporary render textures ("TempBuffer %d") to the frame's passes, takes them back, reuses
// them when a later request matches exactly, and destroys those nobody asked for during 15 frames.

#include <cstddef>
#include <cstdint>
#include <list>
#include <set>
#include <utility>

class RenderTexture;

class RenderBufferManager
{
public:
    ~RenderBufferManager() { Cleanup(); }

    // sRGB mode: 0 follows the colour space, 1 off, 2 on. Null for refused sizes.
    RenderTexture* GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, bool cube,
                                 bool discard, int32_t sRGBMode);
    void ReleaseTempBuffer(RenderTexture* texture);
    // Once per frame.
    void GarbageCollect();
    void Cleanup();

    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetTakenCount() const { return m_Taken.size(); }
    int32_t GetFrameCounter() const { return m_FrameCounter; }

private:
    std::list<std::pair<int32_t, int32_t>> m_Free; // (last frame used, instance ID)
    std::set<int32_t> m_Taken;
    int32_t m_FrameCounter = 0;
    int32_t m_CreatedCounter = 0;
};

// The player's one manager (created and destroyed by the player); null outside it.
RenderBufferManager* GetRenderBufferManagerPtr();
void SetRenderBufferManager(RenderBufferManager* manager);
