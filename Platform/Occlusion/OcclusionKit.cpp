#include "Platform/Occlusion/OcclusionKit.h"

namespace Occlusion
{
namespace
{
// No precomputed visibility on this machine: every block of data is rejected, so no data, query
// or work memory ever exists and the other operations are never reached with one.
class StandInKit final : public Kit
{
public:
    Data* BuildData(const uint8_t*, size_t) override { return nullptr; }
    void ReleaseData(Data*) override {}
    const uint8_t* GetDataBytes(const Data&) const override { return nullptr; }
    size_t GetDataSize(const Data&) const override { return 0; }
    int32_t GetObjectCount(const Data&) const override { return 0; }
    int32_t GetGateCount(const Data&) const override { return 0; }
    int32_t GetObjectUserID(const Data&, int32_t) const override { return -1; }
    int32_t GetGateUserID(const Data&, int32_t) const override { return -1; }
    Query* CreateQuery(const Data&) override { return nullptr; }
    void DeleteQuery(Query*) override {}
    void SetGateStates(Query&, const uint32_t*) override {}
    void AttachWorkMemory(Query&, void*, size_t) override {}
    void DetachWorkMemory(Query&) override {}
    void QueryVisibility(Query&, uint32_t, IndexList& visible, const KitCamera&) override { visible.count = 0; }
    bool IsResultFinal(const Query&) const override { return false; }
    bool IsBoxVisible(const void*, const float*, const float*) const override { return true; }
};

StandInKit gStandIn;
Kit* gKit = &gStandIn;
}

Kit& GetKit()
{
    return *gKit;
}

void SetKit(Kit* kit)
{
    gKit = kit != nullptr ? kit : &gStandIn;
}
}
