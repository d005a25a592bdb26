/*
 * Checks the NavMesh layer table and the NavMesh settings through the object, type-tree and
 * serialization paths. The fixture registers both classes and hands each test a freshly reset
 * layer object, which the tests change one layer at a time and compare through GetLayer, the type
 * tree or a second object read from a buffer. The last test starts the navigation runtime through
 * the settings class, puts an agent in its crowd and expects a settings object loaded without a
 * mesh to empty that crowd. The manager slot and the runtime are shared state, so the tests that
 * set them clear them before they end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistryFixture.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "External/NavKit/TileBuilder.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/NavigationRuntime.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "support/EngineClasses.h"

namespace
{
class NavMeshLayersTest : public ClassRegistryFixture
{
protected:
    void SetUp() override
    {
        RegisterClassesWith({
            {NavMeshLayers::kClassID, &NavMeshLayers::RegisterClassInfo, nullptr, nullptr},
            {NavMeshSettings::kClassID, &NavMeshSettings::RegisterClassInfo, &NavMeshSettings::InitializeClass, &NavMeshSettings::CleanupClass},
        });
        m_Layers = Make<NavMeshLayers>(NavMeshLayers::kClassID);
        m_Layers->Reset();
    }
    NavMeshLayers* m_Layers = nullptr;
};

TEST_F(NavMeshLayersTest, ResetGivesTheBuiltInLayersAndUserLayers)
{
    struct Row { int index; const char* name; float cost; int32_t editType; };
    // editType is a bit mask: 1 makes the name editable, 2 the cost. Layer 0 with 2 therefore has
    // a fixed name and a free cost, layer 1 with 0 has both fixed, and user layers with 3 have
    // both free. Rows 3 and 31 are the two ends of the user range.
    const Row rows[] = {{0, "Default", 1, 2}, {1, "Not Walkable", 1, 0}, {2, "Jump", 2, 2}, {3, "", 1, 3}, {31, "", 1, 3}};
    for (const Row& r : rows)
    {
        const NavMeshLayerData& layer = m_Layers->GetLayer(r.index);
        EXPECT_EQ(layer.name, r.name) << r.index;
        EXPECT_EQ(layer.cost, r.cost) << r.index;
        EXPECT_EQ(layer.editType, r.editType) << r.index;
    }
    for (int i = 3; i < NavMeshLayers::kLayerCount; ++i)
        EXPECT_EQ(m_Layers->GetLayer(i).cost, 1.0f) << i;
}

TEST_F(NavMeshLayersTest, TypeTreeNamesTheLayersAndMarksWhatIsNotEditable)
{
    m_Layers->GetLayer(5).editType = 1; // name editable, cost not
    TypeTree tree;
    BuildObjectTypeTree(*m_Layers, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Type, "NavMeshLayers");
    ASSERT_EQ(tree.m_Children.size(), 32u);
    int i = 0;
    for (const TypeTree& record : tree.m_Children)
    {
        // The user numbering restarts after the three built-in layers, so index 5 is "User Layer
        // 2" and index 31 is "User Layer 28".
        const std::string expected = i < 3 ? "Built-in Layer " + std::to_string(i) : "User Layer " + std::to_string(i - 3);
        EXPECT_EQ(record.m_Name, expected);
        EXPECT_EQ(record.m_Type, "NavMeshLayerData");
        ASSERT_EQ(record.m_Children.size(), 3u);
        const int32_t editType = m_Layers->GetLayer(i).editType;
        auto child = record.m_Children.begin();
        EXPECT_EQ(child->m_Name, "name");
        // Bit 16 marks a field as not editable. Layer 5 was set to 1, so its name has 0 here and
        // its cost 16; layer 0 has 2 and gets the reverse.
        EXPECT_EQ(child->m_MetaFlag & 17, (editType & 1) ? 0 : 16) << expected;
        EXPECT_NE(child->m_MetaFlag & kAlignBytesFlag, 0) << expected;
        ++child;
        EXPECT_EQ(child->m_Name, "cost");
        EXPECT_EQ(child->m_MetaFlag & 17, (editType & 2) ? 0 : 16) << expected;
        ++child;
        EXPECT_EQ(child->m_Name, "editType");
        EXPECT_EQ(child->m_MetaFlag & 17, 17);
        ++i;
    }
}

TEST_F(NavMeshLayersTest, WrittenLayersReadBack)
{
    m_Layers->GetLayer(7).name = "Water";
    m_Layers->GetLayer(7).cost = 4.5f;
    dynamic_array<uint8_t> buffer;
    WriteObjectToBuffer(*m_Layers, buffer, kNoTransferOptions);
    NavMeshLayers* loaded = Make<NavMeshLayers>(NavMeshLayers::kClassID);
    ReadObjectFromBuffer(*loaded, buffer, kNoTransferOptions);
    for (int i = 0; i < NavMeshLayers::kLayerCount; ++i)
    {
        EXPECT_EQ(loaded->GetLayer(i).name, m_Layers->GetLayer(i).name) << i;
        EXPECT_EQ(loaded->GetLayer(i).cost, m_Layers->GetLayer(i).cost) << i;
        EXPECT_EQ(loaded->GetLayer(i).editType, m_Layers->GetLayer(i).editType) << i;
    }
    // Instance() is expected to return what the slot holds. The slot is emptied again so that it
    // keeps no pointer to this test's object.
    SetManagerSlot(kNavMeshLayersSlot, loaded);
    EXPECT_EQ(NavMeshLayers::Instance(), loaded);
    SetManagerSlot(kNavMeshLayersSlot, nullptr);
}

TEST_F(NavMeshLayersTest, LoadedSettingsWithoutAMeshFreeTheCrowdsAgents)
{
    NavMeshSettings::InitializeClass();
    ASSERT_NE(NavigationRuntime::Get(), nullptr);
    navtest::TestNavMesh nav(16.0f);
    nav.addTile(navtest::GridTile(4, 1.0f));
    nav.build();
    NavigationRuntime::Get()->SetNavMesh(&nav.mesh(), nullptr);
    dtWalkerParams params{};
    params.radius = 0.4f;
    params.maxSpeed = 1.0f;
    params.areaMask = 0xffffffffu;
    const float p[3] = {0.5f, 0, 0.5f};
    ASSERT_GE(NavigationRuntime::Get()->GetCrowd()->addAgent(p, params), 0);

    auto* settings = Make<NavMeshSettings>(NavMeshSettings::kClassID);
    TypeTree tree;
    BuildObjectTypeTree(*settings, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Type, "NavMeshSettings");
    const TypeTree* mesh = FindTypeTreeNodeByPath(tree, "m_NavMesh");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->m_Type, "PPtr<NavMesh>");
    ASSERT_EQ(mesh->m_Children.size(), 2u);
    EXPECT_EQ(mesh->m_Children.front().m_Name, "m_FileID");
    EXPECT_EQ(mesh->m_Children.back().m_Name, "m_PathID");
    // The reference is unset, so the buffer written below carries no mesh, and that is the state
    // the loaded object starts from.
    EXPECT_EQ(settings->GetNavMeshInstanceID(), 0);

    dynamic_array<uint8_t> buffer;
    WriteObjectToBuffer(*settings, buffer, kNoTransferOptions);
    auto* loaded = Make<NavMeshSettings>(NavMeshSettings::kClassID);
    ReadObjectFromBuffer(*loaded, buffer, kNoTransferOptions);
    // The step that passes the absent mesh on to the runtime. The agent added above goes with it:
    // the capacity drops to 0.
    loaded->OnLoadedOrCreated(1);
    EXPECT_EQ(NavigationRuntime::Get()->GetCrowd()->getAgentCapacity(), 0);
    // Comes after the last use of the crowd, because it destroys the runtime. The local mesh the
    // runtime was pointed at lives until the test returns.
    NavMeshSettings::CleanupClass();
    EXPECT_EQ(NavigationRuntime::Get(), nullptr);
}
}
