/*
 * Picks, for one camera at a time, which levels of detail of the registered groups are drawn and
 * how far a switch between two levels has faded. Registration turns relative heights into world
 * distances and appends to four arrays that share one index. ComputeLODs then walks those arrays
 * and leaves a mask and a fade per index, which CalculateFade reads for a single renderer, so its
 * answers belong to the last camera computed. Entry 0 exists from construction on, which is why
 * the loops start at 1.
 */
#include "Runtime/Camera/LODGroupManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Culler.h"

namespace
{
LODGroupRegistry* gRegistry = nullptr;

// The lower set bit of a byte: smear the bits downward, add one, and halve once for a single bit
// (the smeared value plus one is then twice the bit), twice otherwise.
uint32_t LowestOfTwoBits(uint32_t x)
{
    // For 0b0110 the smear gives 7 and next is 8; two bits are set, so 8 >> 2 yields 2. For 0b0100
    // next is again 8, but the single bit gives 8 >> 1 = 4. Two set bits must be neighbours, as
    // ComputeLODs writes them; an input of 0 yields 0.
    uint32_t smeared = x | (x >> 1);
    smeared |= smeared >> 2;
    smeared |= smeared >> 4;
    const uint32_t next = smeared + 1;
    const bool single = (x & (x - 1)) == 0;
    return single ? next >> 1 : next >> 2;
}
}

LODGroupRegistry::LODGroupRegistry()
{
    // The reserved entry of disabled groups: never computed, never removed.
    m_SelectionMasks.push_back(0);
    m_FadeValues.push_back(0.0f);
    m_Records.emplace_back();
    m_Reach.emplace_back();
}

void LODGroupRegistry::AddLODGroup(LODGroupLink& group, const Vector3f& worldReferencePoint, float worldSize)
{
    // The arrays grow before UpdateLODGroup runs, since that method ignores an index outside them.
    // Growth may also move the storage behind a mask pointer that ComputeLODs returned earlier.
    const int32_t index = static_cast<int32_t>(m_Records.size());
    m_SelectionMasks.push_back(0);
    m_FadeValues.push_back(0.0f);
    m_Records.emplace_back();
    m_Reach.emplace_back();
    group.SetLODIndex(index);
    UpdateLODGroup(index, group, worldReferencePoint, worldSize);
}

void LODGroupRegistry::UpdateLODGroup(int32_t index, LODGroupLink& group, const Vector3f& worldReferencePoint,
                                      float worldSize)
{
    if (index <= 0 || index >= GetGroupCount())
        return;
    LODGroupRecord& record = m_Records[static_cast<size_t>(index)];
    record.lodGroup = &group;
    record.lodCount = std::clamp(group.GetLODCount(), 0, kMaximumLODLevels);
    float largest = 0.0f;
    for (int32_t i = 0; i < record.lodCount; ++i)
    {
        // A level ends where the relative height falls to its threshold: a world size of 6 with
        // heights 0.6 and 0.3 gives distances 10 and 20.
        const float height = group.GetScreenRelativeHeight(i);
        // A height of 0 is drawn at any distance.
        record.lodDistances[i] = height != 0.0f ? worldSize / height : std::numeric_limits<float>::infinity();
        largest = std::max(largest, record.lodDistances[i]);
    }
    m_Reach[static_cast<size_t>(index)] = {worldReferencePoint, largest * largest};
    const float transition = group.GetScreenRelativeTransitionHeight();
    if (transition > 0.00001f && record.lodCount > 0)
    {
        const float h0 = group.GetScreenRelativeHeight(0);
        // The band is the extra distance over which the height shrinks from h0 to h0 - transition,
        // and it serves all levels of the group: size 6, h0 0.6 and transition 0.1 give 12 - 10 =
        // 2.
        record.fadeDistance = worldSize / (h0 - transition) - worldSize / h0;
    }
    else
        record.fadeDistance = 0.0f;
}

void LODGroupRegistry::UpdateReferencePoint(int32_t index, const Vector3f& worldReferencePoint)
{
    if (index > 0 && index < GetGroupCount())
        m_Reach[static_cast<size_t>(index)].worldReferencePoint = worldReferencePoint;
}

void LODGroupRegistry::RemoveLODGroup(LODGroupLink& group, int32_t index)
{
    // The stored pointer must match too, so an outdated index cannot remove another group's
    // record.
    if (index <= 0 || index >= GetGroupCount() || m_Records[static_cast<size_t>(index)].lodGroup != &group)
    {
        group.SetLODIndex(-1);
        return;
    }
    const size_t last = m_Records.size() - 1;
    if (static_cast<size_t>(index) != last)
    {
        // The last entry fills the hole, which keeps the arrays dense. Its group must learn the
        // new index, or its renderers would be tested against a mask that is no longer theirs.
        m_SelectionMasks[static_cast<size_t>(index)] = m_SelectionMasks[last];
        m_FadeValues[static_cast<size_t>(index)] = m_FadeValues[last];
        m_Records[static_cast<size_t>(index)] = m_Records[last];
        m_Reach[static_cast<size_t>(index)] = m_Reach[last];
        if (LODGroupLink* moved = m_Records[static_cast<size_t>(index)].lodGroup)
            moved->SetLODIndex(index);
    }
    m_SelectionMasks.pop_back();
    m_FadeValues.pop_back();
    m_Records.pop_back();
    m_Reach.pop_back();
    group.SetLODIndex(-1);
}

const uint8_t* LODGroupRegistry::ComputeLODs(const CullingParameters& parameters)
{
    float viewScale = parameters.orthographic ? 2.0f * parameters.orthographicSize
                                              : 2.0f * std::tan(parameters.fieldOfView * 3.14159265358979f / 360.0f);
    // Scaling the view instead of the stored distances lets the bias change without touching a
    // record. A 60 degree view gives 2 * tan(30 degrees) = 1.155, so a group 10 units away
    // measures 11.55; a bias of 2 halves that to 5.77 and favours finer levels.
    viewScale /= m_LODBias;
    const float viewScaleSqr = viewScale * viewScale;
    // Levels of 8 and more select nothing; the shift is never wider than the type.
    const int32_t first = std::max(m_MaximumLODLevel, 0);
    const uint32_t firstBit = first < kMaximumLODLevels ? (1u << first) : 0u;

    const size_t count = m_Records.size();
    uint8_t* const masks = m_SelectionMasks.data();
    float* const fades = m_FadeValues.data();
    if (firstBit == 0)
    {
        std::fill(masks + 1, masks + count, uint8_t{0});
        std::fill(fades + 1, fades + count, 0.0f);
        return masks;
    }
    // The level whose distance first exceeds the measure (a squared distance in perspective, the
    // view's size in orthographic), with its fade when the measure lies within the fade band.
    const auto select = [&](size_t j, float measure, bool orthographic) {
        // Writes nothing when no level qualifies, so the callers clear the entry first.
        const LODGroupRecord& record = m_Records[j];
        uint32_t bit = firstBit;
        for (int32_t i = first; i < record.lodCount; ++i, bit <<= 1)
        {
            const float distance = record.lodDistances[i];
            const bool chosen = orthographic ? measure < distance : measure < distance * distance;
            if (!chosen)
                continue;
            const float r = distance - (orthographic ? measure : std::sqrt(measure));
            if (record.fadeDistance != 0.0f && r < record.fadeDistance)
            {
                // r is what remains before the level ends: with a band of 2 and r = 1 the fade is
                // 0.5 and the next level is drawn as well. After the last level the extra bit
                // matches no level, so the object fades out alone; at level 7 the cast drops it.
                masks[j] = static_cast<uint8_t>(bit | (bit << 1));
                fades[j] = r / record.fadeDistance;
            }
            else
            {
                masks[j] = static_cast<uint8_t>(bit);
                fades[j] = 1.0f;
            }
            return;
        }
    };
    if (parameters.orthographic)
    {
        for (size_t j = 1; j < count; ++j)
        {
            masks[j] = 0;
            fades[j] = 0.0f;
            select(j, viewScale, true);
        }
        return masks;
    }
    const Vector3f position = parameters.position;
    const LODGroupReach* const reach = m_Reach.data();
    for (size_t j = 1; j < count; ++j)
    {
        masks[j] = 0;
        fades[j] = 0.0f;
        const float d2 = SqrMagnitude(position - reach[j].worldReferencePoint) * viewScaleSqr;
        // A farthest level of infinite distance passes this test, because its square is infinite
        // as well.
        if (d2 <= reach[j].maxDistanceSqr)
            select(j, d2, false);
    }
    return masks;
}

float LODGroupRegistry::CalculateFade(int32_t groupIndex, uint32_t rendererMask) const
{
    if (rendererMask == 0 || groupIndex < 0 || groupIndex >= GetGroupCount())
        return 0.999f;
    const uint32_t selected = m_SelectionMasks[static_cast<size_t>(groupIndex)];
    if ((selected & ~rendererMask) == 0)
        return 0.999f;
    const float fade = m_FadeValues[static_cast<size_t>(groupIndex)];
    // With levels 0 and 1 selected and a fade of 0.25, a renderer of level 0 gets 0.25 and one of
    // level 1 gets 0.75, so the pair stays complementary through the switch.
    if ((rendererMask & LowestOfTwoBits(selected)) != 0)
        return std::clamp(fade, 0.0f, 0.999f);
    return std::clamp(1.0f - fade, 0.0f, 0.999f);
}

LODGroupRegistry* GetLODGroupRegistry()
{
    return gRegistry;
}

LODGroupRegistry* GetLODGroupManagerPtr()
{
    return gRegistry;
}

void CreateLODGroupRegistry()
{
    if (gRegistry == nullptr)
        gRegistry = new LODGroupRegistry();
}

void DestroyLODGroupRegistry()
{
    delete gRegistry;
    gRegistry = nullptr;
}
