#pragma once
// Joins the navigation library to the engine: one runtime owns the crowd of agents and the height
// query of the navigation mesh in use, takes a new mesh when a level's settings load, and is
// stepped once per frame from the player loop (the crowd, then every agent's owner).

#include <vector>

#include "External/NavKit/WalkCrowd/Source/WalkerCrowd.h"
#include "Runtime/Math/Vector3f.h"

class HeightField;

// A terrain under the navigation mesh: its corner position and its heightmap (null when the
// terrain data did not resolve).
struct NavMeshHeightSource
{
    Vector3f position;
    const HeightField* heightmap = nullptr;
};

// What owns a crowd agent (the agent component): stepped after the crowd, told when its agent is gone.
class NavMeshAgentOwner
{
public:
    virtual void OnCrowdAgentDetached() = 0;
    virtual void UpdateFromCrowd(float deltaTime) = 0;

protected:
    ~NavMeshAgentOwner() = default;
};

// Refines a point's height on a polygon from the tile's height mesh and from terrains.
class HeightMeshQuery : public dtHeightQuery
{
public:
    HeightMeshQuery(const dtWalkQuery* query, const std::vector<NavMeshHeightSource>* sources, float verticalOffset);
    void Set(const dtWalkQuery* query, const std::vector<NavMeshHeightSource>* sources, float verticalOffset);
    dtResultCode getHeight(dtPolyRef ref, const float* pos, float* height) const override;

private:
    const dtWalkQuery* m_Query;
    std::vector<NavMeshHeightSource> m_Sources;
    float m_VerticalOffset;
};

// The crowd's timing calls land here and are ignored.
class ZentroContext : public dtContext
{
public:
    ZentroContext() : dtContext(true, true) {}
};

class NavigationRuntime
{
public:
    // Made by the settings class's initialiser and destroyed by its clean-up. Creation installs the
    // library's allocation hooks on the memory manager.
    static void Create();
    static void Destroy();
    static NavigationRuntime* Get();

    // The player loop's navigation step (the frame's delta time).
    static void Update(float deltaTime);

    void SetNavMesh(const dtWalkMesh* mesh, const std::vector<NavMeshHeightSource>* sources);
    dtWalkerCrowd* GetCrowd() const { return m_Crowd; }
    dtWalkQuery* GetWalkQuery() const { return m_Crowd ? m_Crowd->getWalkQuery() : nullptr; }
    const HeightMeshQuery* GetHeightQuery() const { return m_HeightQuery; }

private:
    NavigationRuntime() = default;
    ~NavigationRuntime();
    void UpdateFrame(float deltaTime);

    dtWalkerCrowd* m_Crowd = nullptr;
    HeightMeshQuery* m_HeightQuery = nullptr;
};
