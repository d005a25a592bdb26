#pragma once
// A camera's chain of full-screen post-processing steps. Each step is a behaviour of the camera's
// game object whose callback fills a destination render texture from a source one. After-opaque
// steps run right after opaque geometry, the others after the render loop; the chain ping-pongs
// between temporary render textures and writes its last step into the camera's target (a render
// texture, or the screen for null). Steps run in the order of their components on the game object.
// Main thread only.

#include <cstdint>
#include <vector>

class Object;
class RenderTexture;

using ImageFilterFunction = void (*)(Object* behaviour, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    Object* behaviour = nullptr;
    ImageFilterFunction function = nullptr;
    bool transformsToLDR = false;
    bool afterOpaque = false;
};

class ImageFilters
{
public:
    ImageFilters() = default;
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // Inserted after the last step whose behaviour's component position is not greater.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(Object* behaviour, ImageFilterFunction function);
    bool HasImageFilters() const { return !m_AfterOpaque.empty() || !m_Normal.empty(); }
    bool HasAfterOpaqueFilters() const { return !m_AfterOpaque.empty(); }
    const std::vector<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
    const std::vector<ImageFilter>& GetNormalFilters() const { return m_Normal; }

    // Takes the chain's two temporary textures for this render (nothing without steps unless forced).
    void PrepareImageFilters(bool force, bool hdr);
    // One stage: the after-opaque steps (opaqueStage) or the others, into finalTarget at the end.
    void RunImageFilters(RenderTexture* finalTarget, bool force, bool opaqueStage, bool grabbed, bool hdr);

    RenderTexture* GetFirstTexture() const { return m_FirstTexture; }
    RenderTexture* GetSecondTexture() const { return m_SecondTexture; }
    RenderTexture* GetFinalTarget() const { return m_FinalTarget; }

    // What the camera decided at target set-up, read again by the render loop's after-opaque stage.
    bool m_Force = false;
    bool m_HDR = false;
    bool m_TargetIsScreen = false;

private:
    void ReleaseTexture(RenderTexture*& texture);

    std::vector<ImageFilter> m_AfterOpaque;
    std::vector<ImageFilter> m_Normal;
    RenderTexture* m_FirstTexture = nullptr;
    RenderTexture* m_SecondTexture = nullptr;
    RenderTexture* m_FinalTarget = nullptr;
};

// Render textures are available and may have any size; the error is reported once per run otherwise.
bool CheckImageFilterSupport(bool report);
// A temporary screen-size render texture from the render-buffer manager.
RenderTexture* GetTempImageFilterTexture(bool depth, bool hdr);
// Draws the source into the destination (null: the screen) with the built-in blit-copy material.
void BlitCopy(RenderTexture* source, RenderTexture* destination);
// One quad over the unit square at depth 0.1, texture coordinates its positions on every unit.
void DrawFullScreenQuad();
// Whether a step's callback is running (a texture activated then may share the stage's depth).
bool IsInsideImageFilterCallback();
