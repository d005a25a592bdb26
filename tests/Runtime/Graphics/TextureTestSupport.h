/*
 * Turns the engine's calls to the graphics device into plain records that a test can read
 * afterwards. Each capturing override copies its arguments to the end of a vector, so a vector
 * holds its calls in the order they came. The fixture owns that device together with the folder
 * and the manager: WriteFile hands back a path, and Load takes that path with a path ID, so a test
 * can send an object to disk and read it back. TextureReports stands apart and works through one
 * hook and one static list, so only one of them should live at a time.
 */
#pragma once
// What the texture tests share: a null device that keeps a copy of every texture upload and the
// sampler settings it was sent, the engine's classes with the texture classes registered, a
// persistent manager over a temporary folder, serialized files written by the engine's writer, the
// engine's reports while a test looks at them, and the image tools that serve as oracles.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../BaseClasses/ClassRegistryFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Utilities/LogAssert.h"

// One record type serves all four kinds of upload. A field that the call does not carry keeps its
// 0, so look at kind before reading a 0 as a value the engine sent: a "2D" record has depth 0 and
// faceDataSize 0.
struct CapturedUpload
{
    std::string kind; // "2D", "Cube", "3D", "Sub"
    int32_t textureID = 0;
    int32_t dimension = 0;
    std::vector<uint8_t> data;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t format = 0;
    int32_t mipCount = 0;
    uint32_t flags = 0;
    int32_t skipMipLevels = 0;
    int32_t usageMode = 0;
    int32_t colorSpace = 0;
    int32_t faceDataSize = 0;
};

// SetTextureParams fills this by position from a braced list. Keep the field order in step with
// that list, because swapped integers would still compile.
struct CapturedParams
{
    int32_t textureID, dimension, filter, wrap, aniso;
    bool hasMipMap;
    int32_t colorSpace;
};

class CaptureGfxDevice : public GfxDeviceNull
{
public:
    void UploadTexture2D(int32_t textureID, int32_t dimension, const uint8_t* data, int32_t dataSize, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags, int32_t skip,
                         int32_t usage, int32_t colorSpace) override
    {
        CapturedUpload u;
        u.kind = "2D";
        u.textureID = textureID;
        u.dimension = dimension;
        // A copy, so the record does not depend on the caller's buffer after the call. data must
        // have dataSize readable bytes; a size of 0 gives an empty vector.
        u.data.assign(data, data + dataSize);
        u.width = width;
        u.height = height;
        u.format = format;
        u.mipCount = mipCount;
        u.flags = flags;
        u.skipMipLevels = skip;
        u.usageMode = usage;
        u.colorSpace = colorSpace;
        // The hook runs before the record is stored: during the first upload, uploads is still
        // empty. An empty std::function would throw when called, hence the test. The other upload
        // kinds do not call the hook.
        if (onUpload)
            onUpload(u);
        uploads.push_back(std::move(u));
    }
    // The three unnamed arguments are not recorded, and neither dimension nor mipCount is known
    // here, so both stay 0.
    void UploadTextureSubData2D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t, int32_t, int32_t,
                                int32_t width, int32_t height, int32_t format, int32_t colorSpace) override
    {
        CapturedUpload u;
        u.kind = "Sub";
        u.textureID = textureID;
        u.data.assign(data, data + dataSize);
        u.width = width;
        u.height = height;
        u.format = format;
        u.colorSpace = colorSpace;
        uploads.push_back(std::move(u));
    }
    void UploadTextureCube(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
                           int32_t size, int32_t format, int32_t mipCount, uint32_t flags, int32_t colorSpace) override
    {
        CapturedUpload u;
        u.kind = "Cube";
        u.textureID = textureID;
        u.data.assign(data, data + dataSize);
        u.faceDataSize = faceDataSize;
        // Faces are square, so the one size gives both sides: size 4 is recorded as width 4 and
        // height 4.
        u.width = u.height = size;
        u.format = format;
        u.mipCount = mipCount;
        u.flags = flags;
        u.colorSpace = colorSpace;
        uploads.push_back(std::move(u));
    }
    // This call has no color space argument, so colorSpace stays 0 in a "3D" record.
    void UploadTexture3D(int32_t textureID, const uint8_t* data, int32_t dataSize, int32_t width, int32_t height,
                         int32_t depth, int32_t format, int32_t mipCount, uint32_t flags) override
    {
        CapturedUpload u;
        u.kind = "3D";
        u.textureID = textureID;
        u.data.assign(data, data + dataSize);
        u.width = width;
        u.height = height;
        u.depth = depth;
        u.format = format;
        u.mipCount = mipCount;
        u.flags = flags;
        uploads.push_back(std::move(u));
    }
    void DeleteTexture(int32_t textureID) override { deleted.push_back(textureID); }
    void SetTextureParams(int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap, int32_t aniso,
                          bool hasMipMap, int32_t colorSpace) override
    {
        params.push_back({textureID, dimension, filter, wrap, aniso, hasMipMap, colorSpace});
    }

    // Surfaces are distinct fake addresses; each creation is recorded as (texture ID, width,
    // height, format, flags).
    RenderSurfaceHandle CreateRenderColorSurface(int32_t textureID, int32_t width, int32_t height, int32_t format,
                                                 uint32_t flags) override
    {
        // Recorded before failSurfaces is looked at, so a refused creation is in the list as well.
        colorSurfaces.push_back({textureID, width, height, format, static_cast<int32_t>(flags)});
        // The counter goes up first, so the first surface is &surfaceMemory[1] and a refused
        // creation uses no slot. Color and depth surfaces share the counter, which keeps their
        // handles apart. The handle is an identity only, with no surface object behind it.
        return failSurfaces ? nullptr : reinterpret_cast<RenderSurfaceHandle>(&surfaceMemory[++surfaceCount]);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(int32_t textureID, int32_t width, int32_t height, int32_t format,
                                                 uint32_t flags) override
    {
        depthSurfaces.push_back({textureID, width, height, format, static_cast<int32_t>(flags)});
        return failSurfaces ? nullptr : reinterpret_cast<RenderSurfaceHandle>(&surfaceMemory[++surfaceCount]);
    }
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override
    {
        // Only a real handle counts. The caller's variable is set to null through the reference,
        // so destroying it a second time adds nothing.
        if (surface != nullptr)
            ++destroyedSurfaces;
        surface = nullptr;
    }
    bool SetRenderTargetsWithFlags(int32_t, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t,
                                   uint32_t) override
    {
        // Only the first color target is kept, so colors must have at least one entry.
        activeColor = colors[0];
        activeDepth = depth;
        return true;
    }
    RenderSurfaceHandle GetActiveRenderColorSurface() override { return activeColor; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return activeDepth; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int32_t x, int32_t y, int32_t w,
                               int32_t h) override
    {
        // Just the rectangle is kept, as four numbers in the order x, y, w, h; the two surfaces
        // are ignored.
        grabs.push_back({x, y, w, h});
    }

    struct Surface
    {
        int32_t textureID, width, height, format, flags;
    };
    std::vector<Surface> colorSurfaces;
    std::vector<Surface> depthSurfaces;
    std::vector<std::vector<int32_t>> grabs;
    int destroyedSurfaces = 0;
    // Set it to true to make both surface creations return null.
    bool failSurfaces = false;
    RenderSurfaceHandle activeColor = nullptr;
    RenderSurfaceHandle activeDepth = nullptr;
    // One byte per surface. Slot 0 stays unused, which leaves room for 4095 creations on one
    // device.
    char surfaceMemory[4096] = {};
    int surfaceCount = 0;

    std::vector<CapturedUpload> uploads;
    std::vector<int32_t> deleted;
    std::vector<CapturedParams> params;
    std::function<void(const CapturedUpload&)> onUpload;
};

// While it lives, every message the engine logs is kept in List().
struct TextureReports
{
    TextureReports()
    {
        // The list is static and outlives each object, so what an earlier test left is dropped
        // here.
        List().clear();
        // The lambda captures nothing and therefore reaches the list through the static List().
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t,
                             int32_t) { List().push_back(message); });
    }
    // Sets the hook to null and does not put back one that was installed before. The list itself
    // stays readable.
    ~TextureReports() { SetLogMessageHook(nullptr); }
    static std::vector<std::string>& List()
    {
        static std::vector<std::string> list;
        return list;
    }
    // The reports that contain text.
    static int Count(const std::string& text)
    {
        int n = 0;
        // Adds 1 for each report that matches, however often the text occurs in it. An empty text
        // matches every report.
        for (const std::string& line : List())
            n += line.find(text) != std::string::npos;
        return n;
    }
    static std::string All()
    {
        std::string all;
        for (const std::string& line : List())
            all += line + "\n";
        return all;
    }
};

class TextureFixture : public ClassRegistryFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    Texture2D* NewTexture(int32_t classID = Texture2D::kClassID)
    {
        // The cast is unchecked: classID has to name Texture2D or a class derived from it.
        return static_cast<Texture2D*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeNormal));
    }
    // Writes the objects (path ID, object) into a serialized file in the folder and returns its path;
    // the objects are destroyed once written.
    std::string WriteFile(const std::string& name, const std::vector<std::pair<int32_t, Object*>>& objects);
    Object* Load(const std::string& path, int32_t pathID)
    {
        // Two steps: the path and path ID give an instance ID, and the manager loads the object by
        // that. pathID is the number the object was paired with in WriteFile.
        return m_Manager->LoadObject(m_Manager->InstanceIDFromPathAndLocalID(path, pathID));
    }
    std::string Folder() const { return m_Folder; }

    CaptureGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    std::string m_Folder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// Runs a shell command; fails the test (and gives false) when it exits with anything but 0.
::testing::AssertionResult RunTool(const std::string& command);
std::vector<uint8_t> ReadBytes(const std::string& path);
// The pixels of a binary PPM (P6) or PGM (P5) file, top row first, with its size.
bool ReadPNM(const std::vector<uint8_t>& file, int& width, int& height, int& channels, std::vector<uint8_t>& pixels);
