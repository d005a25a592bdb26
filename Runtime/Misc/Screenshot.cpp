#include "Runtime/Misc/Screenshot.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/ApplicationFolders.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/SystemFolders.h"
#include "Runtime/Utilities/WholeFile.h"

namespace
{
const char* const kScreenshotFile = "Runtime/Misc/CaptureScreenshot";

// Pixel formats of the image: three and four bytes a pixel.
constexpr int32_t kFormatRGB24 = 3;
constexpr int32_t kFormatRGBA32 = 4;

// An image as the texture code holds one: rows from the bottom up.
struct ScreenshotImage
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = kFormatRGBA32;
    std::vector<uint8_t> pixels;

    // False when the size is empty or the memory cannot be had.
    bool Allocate(int64_t imageWidth, int64_t imageHeight)
    {
        if (imageWidth < 1 || imageHeight < 1 || imageWidth > INT32_MAX || imageHeight > INT32_MAX)
            return false;
        const uint64_t bytes = static_cast<uint64_t>(imageWidth) * static_cast<uint64_t>(imageHeight) * 4;
        if (bytes / 4 / static_cast<uint64_t>(imageHeight) != static_cast<uint64_t>(imageWidth))
            return false;
        try
        {
            pixels.resize(bytes);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        width = static_cast<int32_t>(imageWidth);
        height = static_cast<int32_t>(imageHeight);
        format = kFormatRGBA32;
        return true;
    }

    // Drops the alpha of every pixel, in place.
    void ReformatToRGB24()
    {
        if (format != kFormatRGBA32)
            return;
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t i = 0; i < count; ++i)
        {
            pixels[i * 3] = pixels[i * 4];
            pixels[i * 3 + 1] = pixels[i * 4 + 1];
            pixels[i * 3 + 2] = pixels[i * 4 + 2];
        }
        pixels.resize(count * 3);
        format = kFormatRGB24;
    }
};

struct SaveJob
{
    std::string path;
    ScreenshotImage image;
};

// The pending request: set by scripts, consumed by the presentation code, main thread only.
bool s_Pending = false;
std::string s_PendingPath;
int32_t s_PendingSizeFactor = 0;

ScreenshotTileRenderer* s_TileRenderer = nullptr;

// The save thread and the job it works on. The job stays with this file until the thread has
// been joined (the thread frees the pixels as soon as they are written), so that a thread that
// could not start leaks nothing.
Thread s_SaveThread;
SaveJob* s_SaveJob = nullptr;

void* SaveScreenshot(void* userData)
{
    SaveJob* job = static_cast<SaveJob*>(userData);
    job->image.ReformatToRGB24();
    const ImageReference image(job->image.width, job->image.height, job->image.width * 3, kTexFormatRGB24,
                               job->image.pixels.data());
    const bool saved = ConvertImageToPNGFile(image, job->path);
    if (!saved)
        ReportLogMessage("Failed to store screen shot", 0, kScreenshotFile, 313, kLogModeError, 0, 0);
    job->image.pixels = std::vector<uint8_t>();
    return nullptr;
}

void StorePendingRequest(const std::string& path, int32_t sizeFactor)
{
    s_Pending = true;
    s_PendingPath = path;
    s_PendingSizeFactor = std::clamp(sizeFactor, 0, kMaxScreenshotSizeFactor);
}

// The frame read back as it stands.
bool CaptureFrame(ScreenshotFrame& frame, int32_t x, int32_t y, int32_t width, int32_t height,
                  ScreenshotImage& image)
{
    return image.Allocate(width, height) && frame.ReadPixels(x, y, width, height, image.pixels.data());
}

// The frame rendered again as factor x factor tiles, each shifted by a fraction of a pixel, and
// interleaved: tile (row i, column j) gives image pixel (x f + j, y f + i) from its pixel (x, y).
bool CaptureTiles(ScreenshotFrame& frame, int32_t x, int32_t y, int32_t width, int32_t height, int32_t factor,
                  ScreenshotImage& image)
{
    ScreenshotImage tile;
    if (!image.Allocate(int64_t{width} * factor, int64_t{height} * factor) || !tile.Allocate(width, height))
        return false;
    ScreenshotTileRenderer* renderer = s_TileRenderer;
    if (renderer != nullptr)
        renderer->BeginTiles(1.0f + std::log2(static_cast<float>(factor)));
    bool read = true;
    const size_t imageStride = static_cast<size_t>(width) * static_cast<size_t>(factor);
    const uint32_t* tilePixels = reinterpret_cast<const uint32_t*>(tile.pixels.data());
    uint32_t* imagePixels = reinterpret_cast<uint32_t*>(image.pixels.data());
    for (int32_t i = 0; i < factor && read; ++i)
        for (int32_t j = 0; j < factor && read; ++j)
        {
            if (renderer != nullptr)
            {
                const float offsetX = (static_cast<float>(j) / factor - 0.5f) / (width / 2.0f);
                const float offsetY = (static_cast<float>(i) / factor - 0.5f) / (height / 2.0f);
                renderer->RenderTile(offsetX, offsetY);
            }
            read = frame.ReadPixels(x, y, width, height, tile.pixels.data());
            if (!read)
                break;
            for (int32_t ty = 0; ty < height; ++ty)
                for (int32_t tx = 0; tx < width; ++tx)
                {
                    const size_t to = (static_cast<size_t>(ty) * factor + i) * imageStride +
                                      static_cast<size_t>(tx) * factor + j;
                    imagePixels[to] = tilePixels[static_cast<size_t>(ty) * width + tx];
                }
        }
    if (renderer != nullptr)
        renderer->EndTiles();
    return read;
}
} // namespace

void SetScreenshotTileRenderer(ScreenshotTileRenderer* renderer)
{
    s_TileRenderer = renderer;
}

void CaptureScreenshot(const std::string& fileName, int32_t sizeFactor)
{
    // The documents folder is made when missing; where it cannot be, the save reports the failure.
    std::string documents = GetPersistentDataPath();
    if (documents.empty())
        documents = GetDocumentsFolderPath();
    StorePendingRequest(PathJoin(documents, fileName), sizeFactor);
}

void CaptureScreenshotToPath(const std::string& path, int32_t sizeFactor)
{
    StorePendingRequest(path, sizeFactor);
}

bool IsScreenshotPending()
{
    return s_Pending;
}

void ProcessScreenshot(ScreenshotFrame& frame)
{
    if (!s_Pending)
        return;
    int32_t x = 0, y = 0, width = 0, height = 0;
    frame.GetScreenRect(x, y, width, height);
    const int32_t factor = s_PendingSizeFactor;

    auto job = std::make_unique<SaveJob>();
    job->path = s_PendingPath;
    const bool captured = factor < 2 ? CaptureFrame(frame, x, y, width, height, job->image)
                                     : CaptureTiles(frame, x, y, width, height, factor, job->image);
    if (!captured)
        ReportLogMessage("Failed to capture screen shot", 0, kScreenshotFile, 552, kLogModeError, 0, 0);
    else
    {
        WaitForScreenshotSaveThread();
        s_SaveJob = job.release();
        s_SaveThread.Run(SaveScreenshot, s_SaveJob);
    }
    s_Pending = false;
    s_PendingPath.clear();
    s_PendingSizeFactor = 0;
}

void WaitForScreenshotSaveThread()
{
    s_SaveThread.WaitForExit(false);
    delete s_SaveJob;
    s_SaveJob = nullptr;
}
