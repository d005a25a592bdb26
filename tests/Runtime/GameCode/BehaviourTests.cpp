// Behaviour: joining and leaving the update managers by enabled-and-active, and its serialized
// form through the four transfer passes.

#include <gtest/gtest.h>

#include <cstring>

#include "GameCodeFixture.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
using BehaviourState = GameCodeFixture;

// Moves a script through enabling, activation and wake-up, then through writing, reading,
// remapping and cloning. The first tests read the script's adds and removes counters, which show
// how often it joined or left, and compare them with its manager state. The serialization tests
// give the target the opposite enabled value first, so a match can only come from the data.
// Reading and cloning store fields without joining, which ties the two halves together.
struct SetEnabledCase
{
    const char* name;
    bool startEnabled;
    // Whether the game object is active before the tested call.
    bool active;
    bool setTo;
    // Joins caused by the tested SetEnabled alone; those from the set-up are not counted.
    int adds;
    int removes;
    // True just in the rows where setTo and active are both true.
    bool joined;
};

TEST_F(BehaviourState, SetEnabledJoinsOnlyWhenEnabledAndActive)
{
    const SetEnabledCase cases[] = {
        {"enabled active, set true", true, true, true, 0, 0, true},
        {"enabled active, set false", true, true, false, 0, 1, false},
        {"disabled active, set true", false, true, true, 1, 0, true},
        {"disabled active, set false", false, true, false, 0, 0, false},
        {"enabled inactive, set false", true, false, false, 0, 0, false},
        {"disabled inactive, set true", false, false, true, 0, 0, false},
    };
    for (const SetEnabledCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The last argument leaves the game object inactive, so storing startEnabled joins nothing
        // and the Activate below decides.
        TestScript* script = MakeScript(c.name, 0, false);
        script->SetEnabled(c.startEnabled);
        if (c.active)
            script->GetGameObject()->Activate();
        // The set-up may have joined the script already: "enabled active, set true" would
        // otherwise show one add instead of 0.
        script->adds = script->removes = 0;

        script->SetEnabled(c.setTo);
        EXPECT_EQ(script->GetEnabled(), c.setTo);
        EXPECT_EQ(script->adds, c.adds);
        EXPECT_EQ(script->removes, c.removes);
        EXPECT_EQ(script->IsAddedToManager(), c.joined);
        // The script's own record and the node's link must agree, or a script could count as
        // joined without being called.
        EXPECT_EQ(script->updateNode.IsLinked(), c.joined);
    }
}

TEST_F(BehaviourState, ActivationAndDeactivationJoinAndLeave)
{
    TestScript* script = MakeScript("s", 0, false);
    GameObject* gameObject = script->GetGameObject();
    EXPECT_FALSE(script->IsAddedToManager());

    // The flag was stored while inactive; activation joins.
    script->SetEnabled(false);
    // Toggling while inactive changes only the stored flag, so adds stays 0 until Activate.
    script->SetEnabled(true);
    EXPECT_EQ(script->adds, 0);
    gameObject->Activate();
    EXPECT_EQ(script->adds, 1);
    EXPECT_TRUE(script->updateNode.IsLinked());

    gameObject->MakeInactive(Zentro::kDeactivateByRequest);
    EXPECT_EQ(script->removes, 1);
    EXPECT_FALSE(script->updateNode.IsLinked());
    // Already out: the game object's second deactivation and a direct Deactivate do nothing.
    gameObject->MakeInactive(Zentro::kDeactivateByRequest);
    script->Deactivate(Zentro::kDeactivateByRequest);
    EXPECT_EQ(script->removes, 1);

    gameObject->Activate();
    // The counters run on through the test: one join from the first activation, one from this.
    EXPECT_EQ(script->adds, 2);

    // A wake-up of a joined behaviour does not join twice; a disabled one is not joined by it.
    script->OnLoadedOrCreated(kCreatedAtRuntime);
    EXPECT_EQ(script->adds, 2);
    script->SetEnabled(false);
    // Even a wake-up that reports activation must respect the disabled flag.
    script->OnLoadedOrCreated(kGameObjectActivated);
    EXPECT_EQ(script->adds, 2);
    EXPECT_FALSE(script->IsAddedToManager());
}

TEST_F(BehaviourState, AddingToAnActiveGameObjectJoinsAndLeavingAlternates)
{
    GameObject* gameObject = MakeGameObject("g");
    gameObject->Activate();
    TestScript* script = MakeUnattachedScript("s");
    // Unattached: nothing to be active in.
    script->OnLoadedOrCreated(kCreatedAtRuntime);
    EXPECT_EQ(script->adds, 0);

    // The game object is already active, so attaching alone makes the script join, with no further
    // activation.
    gameObject->AddComponentInternal(script);
    EXPECT_EQ(script->adds, 1);
    EXPECT_TRUE(script->IsAddedToManager());

    // A joined behaviour that leaves calls its leave once however often it is told.
    for (int i = 0; i < 3; ++i)
        script->UpdateEnabledState(false);
    for (int i = 0; i < 3; ++i)
        script->UpdateEnabledState(true);
    // Attaching gave the first join. Three calls with false then make one leave, and three with
    // true make one more join.
    EXPECT_EQ(script->adds, 2);
    EXPECT_EQ(script->removes, 1);
}

// --- Serialized form ---

using BehaviourTransfer = GameCodeFixture;

// Adds 1000 to every non-null ID and records the flags it was asked with.
class ShiftingFunctor : public GenerateIDFunctor
{
public:
    int32_t MapInstanceID(int32_t instanceID, int32_t metaFlags) override
    {
        flags.push_back(metaFlags);
        return instanceID != 0 ? instanceID + 1000 : 0;
    }
    // One entry for each reference visited, so its length also tells how many there were.
    std::vector<int32_t> flags;
};

TEST_F(BehaviourTransfer, TypeTreeIsTheComponentThenEnabledWithAlignment)
{
    TestScript* script = MakeUnattachedScript("s");
    TypeTree tree;
    BuildObjectTypeTree(*script, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "MonoBehaviour");
    ASSERT_EQ(tree.m_Children.size(), 2u);
    const TypeTree& owner = tree.m_Children.front();
    EXPECT_EQ(owner.m_Name, "m_GameObject");
    EXPECT_EQ(owner.m_Type, "PPtr<GameObject>");
    const TypeTree& enabled = tree.m_Children.back();
    EXPECT_EQ(enabled.m_Name, "m_Enabled");
    EXPECT_EQ(enabled.m_Type, "bool");
    EXPECT_EQ(enabled.m_ByteSize, 1);
    EXPECT_EQ(enabled.m_MetaFlag, 0x101 | kAlignBytesFlag);
    // The root is marked too, so it shows that something below it aligns without its children
    // being searched.
    EXPECT_NE(tree.m_MetaFlag & kAnyChildUsesAlignBytesFlag, 0);
}

TEST_F(BehaviourTransfer, WrittenBytesAndRoundTrip)
{
    struct Case
    {
        bool enabled;
        bool attached;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}})
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", attached " << c.attached);
        TestScript* source = c.attached ? MakeScript("source", 0, false) : MakeUnattachedScript("source");
        source->SetEnabled(c.enabled);
        // An unattached script has no owner, which is written as ID 0.
        const int32_t ownerID = c.attached ? source->GetGameObjectInstanceID() : 0;

        // Takes 4 bytes of instance ID, 4 of path ID, 1 for the flag and 3 of padding, 12 in all.
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        WriteObjectToBuffer(*source, buffer, kNoTransferOptions);
        // The owner as (instance ID, path ID 0), the flag, padding to 4.
        ASSERT_EQ(buffer.size(), 12u);
        int32_t words[2];
        // Copied out because the buffer holds plain bytes; reading them through an int32_t pointer
        // would break aliasing rules.
        memcpy(words, buffer.data(), sizeof(words));
        EXPECT_EQ(words[0], ownerID);
        EXPECT_EQ(words[1], 0);
        EXPECT_EQ(buffer[8], c.enabled ? 1 : 0);
        EXPECT_EQ(buffer[9] | buffer[10] | buffer[11], 0);

        TestScript* target = MakeUnattachedScript("target");
        // Starts as the opposite of the source, so a read that stored nothing would fail the check
        // below.
        target->SetEnabled(!c.enabled);
        ReadObjectFromBuffer(*target, buffer, kNoTransferOptions);
        EXPECT_EQ(target->GetEnabled(), c.enabled);
        EXPECT_EQ(target->GetGameObjectInstanceID(), ownerID);
        // Reading stores the fields only: joining waits for the wake-up.
        EXPECT_EQ(target->adds, 0);
    }
}

// A C++ bool may hold only 0 or 1, so copying a byte such as 2 or 0xFF straight into it would be
// undefined; the reader has to turn non-zero into true.
TEST_F(BehaviourTransfer, AnyNonZeroEnabledByteReadsAsTrue)
{
    const struct
    {
        uint8_t byte;
        bool enabled;
    } cases[] = {{0, false}, {1, true}, {2, true}, {0xFF, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.byte));
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        for (uint8_t byte : {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
            buffer.push_back(byte);
        // The flag follows the two 4-byte owner words, so it sits at offset 8. The zeros around it
        // stand for no owner and for padding.
        buffer[8] = c.byte;
        TestScript* target = MakeUnattachedScript("t");
        target->SetEnabled(!c.enabled);
        ReadObjectFromBuffer(*target, buffer, kNoTransferOptions);
        EXPECT_EQ(target->GetEnabled(), c.enabled);
    }
}

TEST_F(BehaviourTransfer, RemappingVisitsTheOwnerOnly)
{
    TestScript* script = MakeScript("s", 0, false);
    const int32_t ownerID = script->GetGameObjectInstanceID();
    script->SetEnabled(false);
    ShiftingFunctor functor;
    ReferenceRemapper remapper(functor, kNoTransferOptions, true);
    script->RemapReferences(remapper);
    // A single entry shows that the owner is the one reference visited and that the enabled flag
    // is not treated as an ID.
    EXPECT_EQ(functor.flags, (std::vector<int32_t>{0x10041}));
    EXPECT_EQ(script->GetGameObjectInstanceID(), ownerID + 1000);
    EXPECT_FALSE(script->GetEnabled());
}

TEST_F(BehaviourTransfer, CopyingLiveObjectsKeepsEnabledAndLeavesTheOwnerOut)
{
    TestScript* source = MakeScript("source", 0, false);
    source->SetEnabled(false);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(*source, buffer, kCopyingLiveObjects);
    // Without the 8 owner bytes, the flag and its 3 bytes of padding remain.
    EXPECT_EQ(buffer.size(), 4u);
    EXPECT_EQ(buffer[0], 0);

    // A clone is enabled as its source was but belongs to no game object, so it does not join.
    source->SetEnabled(true);
    TestScript* clone = MakeUnattachedScript("clone");
    clone->SetEnabled(false);
    CloneObjectDataBySerialization(*source, *clone);
    // The clone was disabled before and the source enabled, so this value was copied. Being
    // enabled is still not enough to join without a game object.
    EXPECT_TRUE(clone->GetEnabled());
    EXPECT_EQ(clone->GetGameObjectInstanceID(), 0);
    EXPECT_FALSE(clone->IsAddedToManager());
}
}
