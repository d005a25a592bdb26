#pragma once
// The project-wide table of the 32 navigation layers (the area numbers navigation polygons carry):
// a name, a traversal cost and which of the two the user may edit. The global manager of slot 17.
// Nothing reads the costs at run time: the query filters start every area at cost 1.

#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct NavMeshLayerData
{
    enum EditType : int32_t
    {
        kEditableName = 1,
        kEditableCost = 2,
    };
    std::string name;
    float cost = 0.0f;
    int32_t editType = 0;

    ZENTRO_DECLARE_TRANSFER_STRUCT(NavMeshLayerData)
};

class NavMeshLayers : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kNavMeshLayers;
    static constexpr int kLayerCount = 32;
    static constexpr int kBuiltinLayerCount = 3;

    NavMeshLayers(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()

    // "Default", "Not Walkable", "Jump" (cost 2) and 29 unnamed user layers of cost 1.
    void Reset() override;

    const NavMeshLayerData& GetLayer(int index) const { return m_Layers[index]; }
    NavMeshLayerData& GetLayer(int index) { return m_Layers[index]; }

    // The manager of slot 17, or null.
    static NavMeshLayers* Instance();
    static void RegisterClassInfo();

protected:
    ~NavMeshLayers() override = default;

private:
    NavMeshLayerData m_Layers[kLayerCount];
};
