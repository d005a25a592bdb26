#pragma once
// Screenshots. A script asks for one by file name and size factor; the request waits until the
// frame is presented. The presentation code then hands the finished frame to ProcessScreenshot,
// which reads it back (with a size factor of 2 or more it renders the frame again as a grid of
// sub-pixel-shifted tiles for a larger image), and a save thread writes the image as a PNG file.
// Requests and captures belong to the main thread; one save runs at a time.

#include <cstdint>
#include <string>

// The finished frame, as the presentation code lends it to a capture.
class ScreenshotFrame
{
public:
    virtual ~ScreenshotFrame() = default;
    // The screen rectangle in pixels.
    virtual void GetScreenRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
    // Copies the rectangle of the current colour buffer as 4-byte RGBA pixels, bottom row first.
    virtual bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* rgba) = 0;
};

// The rendering side of a super-sized capture; the rendering layer installs it. Without one the
// tiles read the frame as it stands, which gives the frame enlarged without new detail.
class ScreenshotTileRenderer
{
public:
    virtual ~ScreenshotTileRenderer() = default;
    // Before the tiles: save every camera's projection state, lower the mip-map bias of every
    // texture with mip-maps by mipBiasDrop and apply it, save the anisotropy limits and set both
    // to 16.
    virtual void BeginTiles(float mipBiasDrop) = 0;
    // One tile: every camera's projection moved by (offsetX, offsetY) in normalised device units,
    // then every camera and the GUI repaint rendered.
    virtual void RenderTile(float offsetX, float offsetY) = 0;
    // After the tiles, also when one failed: restore what BeginTiles changed.
    virtual void EndTiles() = 0;
};
// Null removes it. The renderer must outlive its installation.
void SetScreenshotTileRenderer(ScreenshotTileRenderer* renderer);

constexpr int32_t kMaxScreenshotSizeFactor = 16;

// Requests a screenshot into the user documents folder joined with fileName; a pending request
// is replaced. The size factor is clamped to 0..16; below 2 the frame is taken as it is.
void CaptureScreenshot(const std::string& fileName, int32_t sizeFactor);
// The same with the full path given (the player's screenshot folder option).
void CaptureScreenshotToPath(const std::string& path, int32_t sizeFactor);
bool IsScreenshotPending();
// Called by the presentation code once the frame is resolved: captures the pending request, if
// any, hands the image to the save thread (after the previous save has ended) and clears the
// request. A capture that fails is reported and dropped.
void ProcessScreenshot(ScreenshotFrame& frame);
// Waits until the save thread has written its file; shut-down calls it.
void WaitForScreenshotSaveThread();
