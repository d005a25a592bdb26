/*
 * Declares the corridor that an agent follows and repairs locally, and the merge functions it
 * relies on, which work on plain arrays and return the new path length. The class owns its path
 * buffer and therefore can't be copied. The walk query and filter are passed into each call that
 * needs them, and only the mesh pointer is kept.
 */
#pragma once
// An agent's path corridor: its position, its target and the chain of polygons between them.
#include "External/NavKit/Walk/Source/WalkQuery.h"

int dtMergeCorridorStartMoved(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited);
int dtMergeCorridorEndMoved(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited);
int dtMergeCorridorStartShortcut(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited);

static const unsigned char DT_CORRIDOR_VALID = 1;
// Set through setCorridor and cleared by reset; the class stores it for its callers and does not
// act on it.
static const unsigned char DT_CORRIDOR_PARTIAL = 2;

class dtCorridor
{
public:
    dtCorridor();
    ~dtCorridor();
    dtCorridor(const dtCorridor&) = delete;
    dtCorridor& operator=(const dtCorridor&) = delete;

    // Gives the corridor its path buffer and the mesh whose change stamp it records.
    bool init(int maxPath, const dtWalkMesh* mesh);

    void reset(dtPolyRef ref, const float* pos);
    void setCorridor(const float* target, const dtPolyRef* path, int npath, bool partial);
    int findCorners(float* cornerVerts, unsigned char* cornerFlags, dtPolyRef* cornerPolys, int maxCorners,
                    dtWalkQuery* query, const dtAreaFilter* filter);
    void optimizePathVisibility(const float* next, float pathOptimizationRange, dtWalkQuery* query,
                                const dtAreaFilter* filter);
    bool optimizePathTopology(dtWalkQuery* query, const dtAreaFilter* filter);
    bool moveOverOffmeshConnection(dtPolyRef offMeshConRef, dtPolyRef* refs, float* startPos, float* endPos,
                                   dtWalkQuery* query);
    bool movePosition(const float* npos, dtWalkQuery* query, const dtAreaFilter* filter);
    bool moveTargetPosition(const float* npos, dtWalkQuery* query, const dtAreaFilter* filter);
    void collapseToTarget();
    // Checks the polygons up to the one of the first corner (0: up to the second polygon).
    void checkPathValidity(dtPolyRef firstCornerPoly, dtWalkQuery* query, const dtAreaFilter* filter);
    bool isStale() const;

    const float* getPos() const { return m_pos; }
    const float* getTarget() const { return m_target; }
    // Returns 0 for an empty path, so callers can ask without checking the count.
    dtPolyRef getFirstPoly() const { return m_npath ? m_path[0] : 0; }
    dtPolyRef getLastPoly() const { return m_npath ? m_path[m_npath - 1] : 0; }
    // Points into the live buffer: merges change its contents, and a further init frees it.
    const dtPolyRef* getPath() const { return m_path; }
    int getPathCount() const { return m_npath; }
    int getMaxPath() const { return m_maxPath; }
    unsigned char getFlags() const { return m_flags; }
    unsigned int getStamp() const { return m_stamp; }
    const dtWalkMesh* getMesh() const { return m_mesh; }

private:
    float m_pos[3];
    float m_target[3];
    // Not owned, so the mesh has to outlive the corridor or be replaced through init.
    const dtWalkMesh* m_mesh;
    dtPolyRef* m_path;
    // Stays within 0 to m_maxPath; the entries beyond it are leftovers.
    int m_npath;
    int m_maxPath;
    unsigned char m_flags;
    // Change stamp of the mesh at the last reset, compared with the current one by isStale.
    unsigned int m_stamp;
};
