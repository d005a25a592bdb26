#pragma once
// The registry of level-of-detail groups: one record per registered group with its levels already
// turned into world distances, and per camera cull one selection byte (bit i: level i is drawn) and
// one cross-fade value per group. Index 0 is reserved: it is never computed, so a group registered
// under it (a disabled one) selects nothing. The scene's node filter keeps a renderer of a group
// only when its level mask meets its group's byte. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3f.h"

struct CullingParameters;

// What the registry needs of a group: its levels' heights, the cross-fade band, and a way to tell
// it its new index when the registry moves it. The LODGroup component implements it.
class LODGroupLink
{
public:
    virtual ~LODGroupLink() = default;
    virtual int32_t GetLODCount() const = 0;
    virtual float GetScreenRelativeHeight(int32_t level) const = 0;
    virtual float GetScreenRelativeTransitionHeight() const = 0;
    // Stores the index and rewrites the group index of every linked renderer's scene node.
    virtual void SetLODIndex(int32_t index) = 0;
    // The index and level mask of a renderer (by instance ID); mask 0 when the group lists it nowhere.
    virtual void GetRendererLODInfo(int32_t rendererInstanceID, int32_t& index, uint32_t& mask) const = 0;
    // The renderer is going away: drop it from the linked list.
    virtual void RemoveRenderer(const void* renderer) = 0;
};

constexpr int32_t kMaximumLODLevels = 8;

// A group's reference point and the square of its farthest level's distance, apart from the rest
// of its record in an array of their own: most groups of a large scene are beyond their farthest
// level, and the selection's far test then reads 16 bytes a group instead of the whole record.
struct LODGroupReach
{
    Vector3f worldReferencePoint;
    float maxDistanceSqr = 0.0f;
};

// The rest of a group's record: what the level walk reads for a group in range.
struct LODGroupRecord
{
    float lodDistances[kMaximumLODLevels] = {};
    int32_t lodCount = 0;
    float fadeDistance = 0.0f;
    LODGroupLink* lodGroup = nullptr;
};

class LODGroupRegistry
{
public:
    LODGroupRegistry();

    // Gives the group the next index (through SetLODIndex) and fills its record.
    void AddLODGroup(LODGroupLink& group, const Vector3f& worldReferencePoint, float worldSize);
    void UpdateLODGroup(int32_t index, LODGroupLink& group, const Vector3f& worldReferencePoint, float worldSize);
    void UpdateReferencePoint(int32_t index, const Vector3f& worldReferencePoint);
    // The last group moves into the freed index; the removed group's index becomes -1.
    void RemoveLODGroup(LODGroupLink& group, int32_t index);

    // The selection masks for this camera, one byte per group index (valid until the next call).
    const uint8_t* ComputeLODs(const CullingParameters& parameters);
    // A renderer's fade in [0, 0.999]: 0.999 when it is in no group or in every selected level.
    float CalculateFade(int32_t groupIndex, uint32_t rendererMask) const;

    void SetLODBias(float bias) { m_LODBias = bias; }
    float GetLODBias() const { return m_LODBias; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }

    int32_t GetGroupCount() const { return static_cast<int32_t>(m_Records.size()); }
    const LODGroupRecord& GetRecord(int32_t index) const { return m_Records[static_cast<size_t>(index)]; }
    const LODGroupReach& GetReach(int32_t index) const { return m_Reach[static_cast<size_t>(index)]; }
    uint8_t GetSelection(int32_t index) const { return m_SelectionMasks[static_cast<size_t>(index)]; }
    float GetFade(int32_t index) const { return m_FadeValues[static_cast<size_t>(index)]; }

private:
    std::vector<uint8_t> m_SelectionMasks;
    std::vector<float> m_FadeValues;
    std::vector<LODGroupRecord> m_Records;
    std::vector<LODGroupReach> m_Reach; // one per record, at the record's index
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
};

// The registry, or null before the LODGroup class is initialised.
LODGroupRegistry* GetLODGroupRegistry();
LODGroupRegistry* GetLODGroupManagerPtr();
void CreateLODGroupRegistry();
void DestroyLODGroupRegistry();

