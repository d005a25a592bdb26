#pragma once
// Halos: soft camera-facing discs around points of the scene, drawn with the render settings'
// falloff texture. Each source (a Halo component, a light with its halo on) owns one record of the
// level's HaloManager (manager slot 20), which the render manager calls at queue 3000 of every
// camera. Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector3f.h"

namespace Zentro
{
class Material;
}

class HaloManager : public LevelGameManager, public Renderable
{
public:
    static constexpr int32_t kClassID = ClassID::kHaloManager;
    static constexpr int32_t kRenderQueue = 3000;
    // 21 vertices a halo: 3120 halos are 65520 vertices, the most one 16-bit buffer holds.
    static constexpr size_t kMaxHalos = 3120;

    struct Record
    {
        Vector3f position{0, 0, 0};
        ColorRGBA32 color{0, 0, 0, 255};
        float size = 1.0f;
        int32_t handle = 0;
        uint32_t layers = 1;
    };

    HaloManager(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;

    int32_t AddHalo();
    void UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layers);
    void DeleteHalo(int32_t handle);
    const std::vector<Record>& GetHalos() const { return m_Halos; }

    // Draws for the render manager's current camera; the number of halos written.
    size_t RenderHalos();
    void RenderRenderable(int32_t) override { RenderHalos(); }

    static void RegisterClassInfo();
    static void CleanupClass();

protected:
    ~HaloManager() override;

private:
    // The sources kept from the previous level (DontDestroyOnLoad) hold that level's handles: they
    // take records here.
    void JoinKeptSources();

    std::vector<Record> m_Halos;
    bool m_JoinedKeptSources = false;
};

// The manager of slot 20, or null.
HaloManager* GetHaloManager();

// A halo source's record (a Halo's, a light's): its handle and the manager that gave it. Every level
// has its own manager, whose handles start at 1 again, so a source kept across a level load holds
// the previous level's handle: it takes a new one from the current manager instead of updating
// (or, when destroyed, deleting) a record of another source that happens to have the same number.
struct HaloSourceHandle
{
    int32_t handle = 0;
    int32_t managerID = 0;

    // The handle in manager, taken when the source has none there yet (a stale one is released).
    int32_t Acquire(HaloManager& manager);
    // Deletes the record in the manager that gave it, when that manager still exists.
    void Release();
    bool IsStale(const HaloManager& manager) const;
};

// The halo material, made from "Internal-Halo.shader" by the first manager; null until then.
Zentro::Material* GetHaloMaterial();

// The colour factor of a halo at camera depth z (negative in front) of radius size: 255 at two
// radii or more; g = floor(-255 z / size - 255 + 0.5) between one and two.
int32_t HaloColorFactor(float z, float size);

class Halo : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kHalo;

    Halo(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    ZENTRO_DECLARE_TRANSFER()
    void AddToManager() override;
    void RemoveFromManager() override;

    // The record follows the transform (also when it moves).
    void UpdateHaloRecord();
    // A halo kept across a level load takes a record in the new level's manager.
    void RejoinManager(HaloManager& manager);
    int32_t GetHandle() const { return m_Handle.handle; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    void SetSize(float size) { m_Size = size; }

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~Halo() override;

private:
    ColorRGBA32 m_Color{128, 128, 128, 255};
    float m_Size = 5.0f;
    HaloSourceHandle m_Handle;
};

// Registered so that files can carry it; halos draw for every camera whatever its HaloLayer.
class HaloLayer : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kHaloLayer;

    HaloLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    static void RegisterClassInfo();

protected:
    ~HaloLayer() override = default;
};
