/*
 * Exercises the tables that map tag numbers and layer indices to names, and the manager object
 * that reads and writes them. The fixture registers the defaults and puts a manager in its slot;
 * the tests then change the tables through the free Register functions or by reading a byte buffer
 * into the manager. The tables are shared state outside the manager: names registered by a free
 * function appear in its output and outlive its destruction. Expected output comes from the same
 * byte builder that feeds the reads, so both directions are held to one layout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameObjectTestSupport.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
using Strings = std::vector<std::string>;

class Tags : public GameObjectFixture
{
protected:
    void SetUp() override
    {
        GameObjectFixture::SetUp();
        RegisterDefaultTagsAndLayers();
        m_Manager = Make<TagManager>(TagManager::kClassID);
        SetManagerSlot(kTagManagerSlot, m_Manager);
    }

    // The bytes of a tag manager: the tag list, then 32 layer names.
    static std::vector<uint8_t> ManagerBytes(const Strings& tags, const Strings& layers)
    {
        ByteBuilder bytes;
        bytes.Int32(static_cast<int32_t>(tags.size()));
        for (const std::string& tag : tags)
            bytes.String(tag);
        // The layers carry no count, so exactly kLayerCount strings must follow the tags. Missing
        // entries are written as empty strings, which lets a test pass {} and still get a complete
        // buffer.
        for (int32_t layer = 0; layer < kLayerCount; ++layer)
            bytes.String(layer < static_cast<int32_t>(layers.size()) ? layers[layer] : "");
        return bytes.Get();
    }

    // Names reach the tables through the manager's own transfer code here, not by direct
    // registration, so the reset to the defaults that a read performs is part of what the tests
    // see.
    void Read(const Strings& tags, const Strings& layers)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        FromBytes(ManagerBytes(tags, layers), buffer);
        ReadObjectFromBuffer(*m_Manager, buffer, kReadFromSerializedFile);
    }

    std::vector<uint8_t> Write()
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        WriteObjectToBuffer(*m_Manager, buffer, kNoTransferOptions);
        return ToBytes(buffer);
    }

    TagManager* m_Manager = nullptr;
};

// Only indices 0 to 7 have entries, so a user has to test for layer < 8 before indexing or resize
// a copy to 32. The empty entries are built-in layers without a name.
const Strings kBuiltinLayers = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "", "", ""};

TEST_F(Tags, BuiltInTagsAndLayersAreThereAfterStartUp)
{
    const std::pair<const char*, int32_t> tags[] = {
        {"Untagged", 0},   {"Respawn", 1}, {"Finish", 2},     {"EditorOnly", 3}, {"MainCamera", 5},
        {"Player", 6},     {"GameController", 7}, {"maincamera", -1}, {"MainCamera ", -1}, {"", -1},
    };
    for (const auto& [name, number] : tags)
    {
        EXPECT_EQ(TagFromName(name), number) << name;
        // -1 means that the name is not registered, so there is no number to look up in the other
        // direction. The match is exact: a change of case or a trailing space is enough to miss.
        if (number >= 0)
        {
            EXPECT_EQ(TagToName(static_cast<uint32_t>(number)), name);
        }
    }
    EXPECT_EQ(TagFromName(nullptr), -1);
    EXPECT_EQ(TagToName(4), "");
    EXPECT_EQ(TagToName(20000), "");

    ReportRecorder reports;
    // Layers 8 to 31 are valid but have no name yet, so they give an empty name without a report.
    for (uint32_t layer = 0; layer < 32; ++layer)
        EXPECT_EQ(LayerToName(layer), layer < 8 ? kBuiltinLayers[layer] : "") << layer;
    EXPECT_TRUE(reports.Get().empty());
    EXPECT_EQ(GetDefaultLayer(), 0u);
    EXPECT_EQ(GetTagManager(), m_Manager);
}

TEST_F(Tags, LayerIndicesOf32AndAboveAreErrors)
{
    ReportRecorder reports;
    EXPECT_EQ(LayerToName(32), "");
    // As a signed number 0xFFFFFFFF is -1 and would pass a plain "less than 32" test, so the range
    // check has to work on the unsigned value.
    EXPECT_EQ(LayerToName(0xFFFFFFFFu), "");
    RegisterLayer(40, "Beyond");
    EXPECT_EQ(reports.Messages(),
              (Strings{"Layer index out of bounds", "Layer index out of bounds", "Layer index out of bounds"}));
    for (const Report& report : reports.Get())
        EXPECT_EQ(report.mode, kLogModeError);
}

TEST_F(Tags, DuplicateRegistrationsAreLoggedAndTheFirstStays)
{
    ReportRecorder reports;
    // Number 5 already has a name and "Player" already has number 6, so the first two calls
    // collide once by number and once by name. The empty name may be registered twice without a
    // report. The layers repeat the two collisions, which makes four messages from six calls.
    RegisterTag(5, "Other");
    RegisterTag(30, "Player");
    RegisterTag(31, "");
    RegisterTag(32, "");
    RegisterLayer(0, "Another");
    RegisterLayer(12, "Default");
    EXPECT_EQ(reports.Messages(), (Strings{"Default GameObject Tag for name: Other already registered",
                                           "Default GameObject Tag: Player already registered",
                                           "Default GameObject BitMask for name: Another already registered",
                                           "Default GameObject BitMask: Default already registered"}));
    for (const Report& report : reports.Get())
    {
        EXPECT_EQ(report.mode, kLogModeLog);
        EXPECT_EQ(report.instanceID, m_Manager->GetInstanceID());
    }
    EXPECT_EQ(TagToName(5), "MainCamera");
    EXPECT_EQ(TagFromName("Player"), 6);
    EXPECT_EQ(TagToName(30), "Player");
    EXPECT_EQ(LayerToName(0), "Default");
    // A duplicate layer name still names the layer.
    EXPECT_EQ(LayerToName(12), "Default");
}

TEST_F(Tags, ReadingRegistersTheListedTagsFrom20000)
{
    // 20007 is a user number beyond the three that the list fills (20000 to 20002), so a read that
    // only overwrote the listed numbers would leave "Stale" behind.
    RegisterTag(20007, "Stale");
    Read({"A", "B", ""}, {});
    EXPECT_EQ(TagFromName("A"), 20000);
    EXPECT_EQ(TagFromName("B"), 20001);
    EXPECT_EQ(TagToName(20002), "");
    // The empty name at 20002 counts as an entry of the range, although TagToName gives the same
    // empty result for a number that was never registered.
    EXPECT_EQ(GetTagNamesInRange(kFirstUserTag, kLastUserTag), (Strings{"A", "B", ""}));
    // The read starts from the defaults.
    EXPECT_EQ(TagFromName("Stale"), -1);
    EXPECT_EQ(TagFromName("MainCamera"), 5);

    Strings layers = kBuiltinLayers;
    // Fills entries 8 to 31 with empty strings, which is what the manager writes for unnamed
    // layers.
    layers.resize(32);
    EXPECT_EQ(Write(), ManagerBytes({"A", "B", ""}, layers));
}

TEST_F(Tags, TheWrittenListAlwaysEndsWithAnEmptyName)
{
    Strings layers = kBuiltinLayers;
    layers.resize(32);
    // Without user tags the list still has a count of 1 and holds just the empty name.
    EXPECT_EQ(Write(), ManagerBytes({""}, layers));

    RegisterTag(20000, "Enemy");
    RegisterTag(20001, "Pickup");
    // Tags outside the user range are not written.
    RegisterTag(30000, "Outside");
    EXPECT_EQ(Write(), ManagerBytes({"Enemy", "Pickup", ""}, layers));
}

TEST_F(Tags, TheSameNameTwiceKeepsTheFirstNumberButNamesBoth)
{
    ReportRecorder reports;
    // The entries get 20000 and 20001. The name-to-number direction refuses the second "A" and
    // reports it, while the number-to-name direction takes it, so 20001 still reads back as "A".
    Read({"A", "A", ""}, {});
    EXPECT_EQ(reports.Messages(), Strings{"Default GameObject Tag: A already registered"});
    EXPECT_EQ(reports.Get()[0].instanceID, m_Manager->GetInstanceID());
    EXPECT_EQ(TagFromName("A"), 20000);
    EXPECT_EQ(TagToName(20001), "A");
}

TEST_F(Tags, BuiltInLayerNamesWinOverTheFile)
{
    Strings layers(32);
    // Layer 2 has a built-in name already, so the name from the file is dropped without a report.
    // Layer 9 has none and takes "Water", which is reported because layer 4 owns that name.
    layers[2] = "Renamed";
    layers[9] = "Water";
    layers[31] = "Last";
    ReportRecorder reports;
    Read({""}, layers);
    EXPECT_EQ(reports.Messages(), Strings{"Default GameObject BitMask: Water already registered"});
    EXPECT_EQ(LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(LayerToName(9), "Water");
    EXPECT_EQ(LayerToName(31), "Last");
    EXPECT_EQ(LayerToName(30), "");
}

TEST_F(Tags, TheTypeTreeListsTagsThenThirtyTwoLayers)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Manager, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Type, "TagManager");
    // One child for the tags and one for each of the 32 layers. The test stops here on any other
    // count, because the loop below advances the iterator 32 times without looking for the end.
    ASSERT_EQ(tree.m_Children.size(), 33u);
    auto child = tree.m_Children.begin();
    EXPECT_EQ(child->m_Name, "tags");
    EXPECT_EQ(child->m_Type, "vector");
    EXPECT_EQ(child->m_MetaFlag & 0x800, 0x800);
    const TypeTree* element = FindTypeTreeNodeByPath(tree, "tags.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_Type, "string");
    for (int32_t layer = 0; layer < kLayerCount; ++layer)
    {
        ++child;
        SCOPED_TRACE(layer);
        EXPECT_EQ(child->m_Name, FormatString(layer < 8 ? "Builtin Layer %d" : "User Layer %d", layer));
        EXPECT_EQ(child->m_Type, "string");
        // The alignment bits are masked off so that this compares the remaining flags alone, 16
        // for a built-in layer and 0 for a user layer; the next check covers alignment.
        EXPECT_EQ(child->m_MetaFlag & ~kAlignBytesFlag & ~kAnyChildUsesAlignBytesFlag, layer < 8 ? 16 : 0);
        EXPECT_NE(child->m_MetaFlag & kAlignBytesFlag, 0);
    }

    // The reference pass finds nothing and leaves the tables alone.
    struct CountingFunctor : GenerateIDFunctor
    {
        int32_t MapInstanceID(int32_t instanceID, int32_t) override
        {
            ++calls;
            return instanceID;
        }
        int calls = 0;
    } functor;
    // Registered before the pass, because a pass that reset the tables, as a read does, would lose
    // this tag.
    RegisterTag(20000, "Kept");
    ReferenceRemapper remapper(functor, kNoTransferOptions, true);
    m_Manager->RemapReferences(remapper);
    EXPECT_EQ(functor.calls, 0);
    EXPECT_EQ(TagFromName("Kept"), 20000);
}

TEST_F(Tags, DestroyingTheManagerKeepsTheNamesAndEmptiesItsSlot)
{
    RegisterTag(20000, "Survivor");
    // The checks after this use the slot and the free lookups and leave m_Manager alone, since its
    // object is gone.
    Destroy(m_Manager);
    EXPECT_EQ(GetManagerSlot(kTagManagerSlot), nullptr);
    EXPECT_EQ(GetTagManager(), nullptr);
    EXPECT_EQ(TagFromName("Survivor"), 20000);
}
}
