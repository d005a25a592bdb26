/*
 * Runs the crowd simulation on one navigation mesh and corrects point heights from detail
 * triangles and terrains. Create installs the allocation hooks and makes the single runtime;
 * SetNavMesh then builds the crowd on first use, initialises it for the mesh and attaches the
 * height query to the crowd's walk query. Each frame Update steps the crowd first and the agents'
 * owners after it. The crowd and the height query are raw library allocations with objects
 * constructed in place, so the destructor takes them apart by hand.
 */
#include "Runtime/NavMesh/NavigationRuntime.h"

#include <cmath>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/HeightField.h"

namespace
{
NavigationRuntime* gRuntime = nullptr;

void* NavKitAllocate(size_t size)
{
    return memory_allocate(size, 4, kMemNavigation, kAllocateOptionNone, "External/NavKit/Walk/Source/WalkAlloc", 61);
}

void NavKitFree(void* ptr)
{
    memory_free(ptr, kMemNavigation);
}
}

HeightMeshQuery::HeightMeshQuery(const dtWalkQuery* query, const std::vector<NavMeshHeightSource>* sources,
                                 float verticalOffset)
{
    Set(query, sources, verticalOffset);
}

void HeightMeshQuery::Set(const dtWalkQuery* query, const std::vector<NavMeshHeightSource>* sources, float verticalOffset)
{
    m_Query = query;
    // The list is copied, so the caller's vector may go away afterwards. The heightmaps it points
    // to are not copied and must outlive this query or the next Set.
    m_Sources = sources ? *sources : std::vector<NavMeshHeightSource>();
    m_VerticalOffset = verticalOffset;
}

dtResultCode HeightMeshQuery::getHeight(dtPolyRef ref, const float* pos, float* height) const
{
    // Heights are judged from a point lifted by the offset, so that ground slightly above the
    // position still counts. With an offset of 0.42 and a position at height 1.0, terrain at 1.3
    // is accepted and terrain at 1.5 is not.
    const float raised[3] = {pos[0], pos[1] + m_VerticalOffset, pos[2]};
    bool meshFound = false;
    float meshHeight = 0.0f;
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    const dtWalkMesh* mesh = m_Query ? m_Query->getAttachedWalkMesh() : nullptr;
    if (mesh && dtStatusSucceed(mesh->getTileAndPolyByRef(ref, &tile, &poly)))
    {
        if (poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
        {
            // A connection has no surface, so its height is blended between the two end points by
            // distance. Ends at heights 0 and 4 with distances 1 and 3 give 0 + 4 * 1 / 4 = 1. The
            // test on the sum avoids a division by zero when both distances are 0.
            const float* v0 = &tile->verts[poly->verts[0] * 3];
            const float* v1 = &tile->verts[poly->verts[1] * 3];
            const float d0 = dtVdist(raised, v0), d1 = dtVdist(raised, v1);
            meshHeight = (d0 + d1) > 0.0f ? v0[1] + (v1[1] - v0[1]) * d0 / (d0 + d1) : v0[1];
            meshFound = true;
        }
        else if (tile->detailMeshes)
        {
            // Detail meshes run parallel to the polygons, so the polygon's offset in its array is
            // also the index here.
            const dtDetailPoly* pd = &tile->detailMeshes[poly - tile->polys];
            float bestDiff = DT_FLT_MAX;
            for (int j = 0; j < pd->triCount; ++j)
            {
                const unsigned short* t = &tile->detailTris[(pd->triBase + (unsigned int)j) * 4];
                const float* v[3];
                // A corner index below vertCount names one of the polygon's own vertices, a higher
                // one an extra detail vertex. With 4 vertices, index 5 is the detail vertex at
                // vertBase + 1.
                for (int k = 0; k < 3; ++k)
                    v[k] = t[k] < poly->vertCount ? &tile->verts[poly->verts[t[k]] * 3]
                                                  : &tile->detailVerts[(pd->vertBase + (t[k] - poly->vertCount)) * 3];
                float h;
                // Several triangles can cover the point; the one whose height is nearest the
                // raised point wins.
                if (dtClosestHeightPointTriangle(raised, v[0], v[1], v[2], h) && std::fabs(h - raised[1]) < bestDiff)
                {
                    bestDiff = std::fabs(h - raised[1]);
                    meshHeight = h;
                    meshFound = true;
                }
            }
        }
    }
    bool terrainFound = false;
    float terrainHeight = 0.0f;
    for (const NavMeshHeightSource& source : m_Sources)
    {
        const HeightField* field = source.heightmap;
        // The extent is counted in gaps between samples, so fewer than two samples along a side
        // would make the divisor below zero.
        if (field == nullptr || field->m_Width < 2 || field->m_Height < 2)
            continue;
        // A field 513 samples wide at scale 2 spans 1024 units, so a point 256 units from the
        // corner gets u = 0.25.
        const float u = (raised[0] - source.position.x) / ((field->m_Width - 1) * field->m_Scale.x);
        const float v = (raised[2] - source.position.z) / ((field->m_Height - 1) * field->m_Scale.z);
        // Written as a negated range test so that a NaN coordinate is rejected too.
        if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
            continue;
        const float h = source.position.y + field->GetInterpolatedHeight(u, v);
        // The highest terrain strictly below the raised point.
        if (h < raised[1] && (!terrainFound || h > terrainHeight))
        {
            terrainHeight = h;
            terrainFound = true;
        }
    }
    if (!meshFound && !terrainFound)
    {
        *height = pos[1];
        // The height has been set to the unchanged input by now, so the caller gets a defined
        // value even on failure.
        return DT_FAILURE;
    }
    // With both surfaces found, the one nearer the raised point is taken; a tie goes to the
    // terrain.
    if (meshFound && terrainFound)
        *height = std::fabs(meshHeight - raised[1]) < std::fabs(terrainHeight - raised[1]) ? meshHeight : terrainHeight;
    else
        *height = meshFound ? meshHeight : terrainHeight;
    return DT_SUCCESS;
}

void NavigationRuntime::Create()
{
    if (gRuntime != nullptr)
        return;
    // Installed before the runtime exists, so the dtAlloc and dtFree calls in this class go
    // through the engine's memory manager.
    dtAllocSetCustom(&NavKitAllocate, &NavKitFree);
    gRuntime = new NavigationRuntime();
}

void NavigationRuntime::Destroy()
{
    delete gRuntime;
    gRuntime = nullptr;
}

NavigationRuntime* NavigationRuntime::Get() { return gRuntime; }

NavigationRuntime::~NavigationRuntime()
{
    if (m_Crowd)
    {
        // The object was built with placement new in dtAlloc memory, so it needs an explicit
        // destructor call and dtFree; delete would not match the allocation.
        m_Crowd->~dtWalkerCrowd();
        dtFree(m_Crowd);
    }
    if (m_HeightQuery)
    {
        m_HeightQuery->~HeightMeshQuery();
        dtFree(m_HeightQuery);
    }
}

void NavigationRuntime::SetNavMesh(const dtWalkMesh* mesh, const std::vector<NavMeshHeightSource>* sources)
{
    if (m_Crowd && m_Crowd->getWalkQuery() && m_Crowd->getWalkQuery()->getAttachedWalkMesh() == mesh)
    {
        // When the same mesh is set again, the owners are told before the purge, while the agent
        // records that lead to them can still be walked.
        for (int i = 0; i < m_Crowd->getAgentCapacity(); ++i)
        {
            const dtWalker* agent = m_Crowd->getAgent(i);
            if (agent->active && agent->params.owner)
                static_cast<NavMeshAgentOwner*>(agent->params.owner)->OnCrowdAgentDetached();
        }
        m_Crowd->purge();
    }
    if (mesh == nullptr)
    {
        if (m_Crowd)
            m_Crowd->purge();
        return;
    }
    // The first tile's header supplies the agent radius, the climb height and the flags for the
    // whole mesh; a mesh without that tile is not taken up.
    const dtWalkTile* first = mesh->getTileCount() > 0 ? mesh->getTile(0) : nullptr;
    if (first == nullptr || first->header == nullptr)
        return;
    if (m_Crowd == nullptr)
    {
        void* memory = dtAlloc(sizeof(dtWalkerCrowd));
        if (memory == nullptr)
            return;
        m_Crowd = new (memory) dtWalkerCrowd();
    }
    if (!m_Crowd->init(4, first->header->walkableRadius * 10.0f, mesh, 100))
    {
        m_Crowd->purge();
        return;
    }
    dtWalkQuery* query = m_Crowd->getWalkQuery();
    const bool hasSources = sources != nullptr && !sources->empty();
    if (hasSources || (first->header->flags & DT_TILE_HEIGHT_MESH))
    {
        // The lift is the climb height plus five percent: a climb of 0.4 gives 0.42.
        const float offset = first->header->walkableClimb * 1.05f;
        if (m_HeightQuery == nullptr)
        {
            void* memory = dtAlloc(sizeof(HeightMeshQuery));
            if (memory != nullptr)
                m_HeightQuery = new (memory) HeightMeshQuery(query, sources, offset);
        }
        else
            m_HeightQuery->Set(query, sources, offset);
        // Set again for each mesh, because the query object and its height sources belong to the
        // mesh just initialised. Without terrains or a height mesh it is cleared instead, while
        // m_HeightQuery stays allocated for reuse.
        query->setHeightQuery(m_HeightQuery);
    }
    else
        query->setHeightQuery(nullptr);
    // Every off-mesh connection starts passable, without a cost override, unoccupied.
    dtWalkMesh* writable = const_cast<dtWalkMesh*>(mesh);
    for (int t = 0; t < writable->getMaxTiles(); ++t)
    {
        dtWalkTile* tile = writable->getTile(t);
        // The loop covers the mesh's full tile capacity, so slots without a loaded tile have to be
        // skipped.
        if (tile->header == nullptr)
            continue;
        for (int p = 0; p < tile->header->polyCount; ++p)
            if (tile->polys[p].getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
                tile->polys[p].verts[4] = DT_OFFMESH_PASSABLE;
    }
    const unsigned char adaptive[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i)
    {
        // Each preset is a copy of preset 0 with only the three adaptive values replaced. They go
        // to slots 1 to 4, so preset 0 stays as the source: i = 2 writes 7, 2, 3 to slot 3.
        dtAvoidanceParams params = *m_Crowd->getAvoidanceParams(0);
        params.adaptiveDivs = adaptive[i][0];
        params.adaptiveRings = adaptive[i][1];
        params.adaptiveDepth = adaptive[i][2];
        m_Crowd->setAvoidanceParams(i + 1, params);
    }
}

void NavigationRuntime::Update(float deltaTime)
{
    if (gRuntime != nullptr)
        gRuntime->UpdateFrame(deltaTime);
}

void NavigationRuntime::UpdateFrame(float deltaTime)
{
    if (m_Crowd == nullptr || m_Crowd->getWalkQuery() == nullptr || deltaTime == 0.0f)
        return;
    ZentroContext context;
    m_Crowd->update(deltaTime, nullptr, &context);
    // The owners run after the crowd step so that they see this frame's result. The cast requires
    // that params.owner was filled with a NavMeshAgentOwner pointer.
    for (int i = 0; i < m_Crowd->getAgentCapacity(); ++i)
    {
        const dtWalker* agent = m_Crowd->getAgent(i);
        if (agent->active && agent->params.owner)
            static_cast<NavMeshAgentOwner*>(agent->params.owner)->UpdateFromCrowd(deltaTime);
    }
}
