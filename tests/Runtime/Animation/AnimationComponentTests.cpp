// The Animation component with its curve binding and blending: playing, cross-fading, queueing,
// culling and deactivation driven frame by frame on a clock the test moves; bindings into
// transforms, native fields and materials; blending against hand-computed weights; and
// SampleAnimation on a hierarchy without the component.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"

using Zentro::GameObject;

namespace
{
// A native component with one field of each kind curve binding cares about (the class table's
// Rigidbody row stands in for it).
class FieldHolder : public Zentro::Component
{
public:
    // Curves in the clips name this ID as their classID and Make produces by it, so it has to
    // agree with the row that SetUp registers.
    static constexpr int32_t kClassID = 54;
    FieldHolder(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()
    void OnLoadedOrCreated(int32_t) override { ++told; }
    static void RegisterClassInfo()
    {
        // AddClassInfo names Component as the parent, so Component has to be known first.
        // FakeScript makes the same check, and whichever class registers first does the work.
        if (Object::FindClassInfo(Zentro::Component::kClassID) == nullptr)
            Zentro::Component::RegisterClassInfo();
        Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "Rigidbody", static_cast<int32_t>(sizeof(FieldHolder)),
                             &Object::ProduceInstance<FieldHolder>, false);
    }
    // The curve that MakeClip adds writes here. It starts at 0, so a test can tell a field that
    // was never written from one that was.
    float m_Mass = 0.0f;
    bool m_Flag = false;
    int32_t m_Count = 0;
    // Counts the OnLoadedOrCreated calls. Tests read it to see whether a curve write told its
    // object, or that a Sample with no states did not.
    int32_t told = 0;

protected:
    ~FieldHolder() override = default;
};

// Curves address the fields by the strings given here, so renaming one also means changing the
// attribute in the clips that use it.
template <class TransferFunction>
void FieldHolder::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Zentro::Component, transfer);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Flag, "m_Flag");
    // The bool before this takes a single byte. Aligning puts the four-byte count back on its
    // boundary.
    transfer.Align();
    transfer.Transfer(m_Count, "m_Count");
}
ZENTRO_IMPLEMENT_TRANSFER(FieldHolder)

// Stands in for a script behaviour (class 114): its "managed object" is one of two buffers that the
// test swaps between frames, as a moving collector moves an object.
class FakeScript : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = 114;
    FakeScript(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    static void RegisterClassInfo()
    {
        if (Object::FindClassInfo(Zentro::Component::kClassID) == nullptr)
            Zentro::Component::RegisterClassInfo();
        Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "MonoBehaviour", static_cast<int32_t>(sizeof(FakeScript)),
                             &Object::ProduceInstance<FakeScript>, false);
    }
    // The two places the script's data can be. Element 2 of each is the field "speed", and the
    // other three are there to show a write at a wrong offset.
    float buffers[2][4] = {};
    // Index of the buffer that holds the object now. The test changes it between frames, and the
    // managedObject hook reads it at each call.
    int32_t current = 0;
    // Goes up at each managedObject call, which lets a test prove that the address is fetched
    // again for each write instead of being kept from binding time.
    int32_t lookups = 0;

protected:
    ~FakeScript() override = default;
};

AnimationScriptHooks FakeScriptHooks()
{
    AnimationScriptHooks hooks;
    // Resolves a field path to a type and a byte offset from the start of the managed object. Only
    // "speed" is known. Any other path returns false with type and offset left as they were, and
    // its curve gets no binding.
    hooks.bindField = [](Zentro::Component&, const char* path, int32_t& type, int32_t& offset) {
        if (std::string(path) != "speed")
            return false;
        type = kBindFloat;
        // Two floats in, so byte 8, which is element 2 of whichever buffer is current.
        offset = 2 * static_cast<int32_t>(sizeof(float));
        return true;
    };
    // Returns the address as it is at this moment. The result is good only until the test changes
    // the current index, so a caller has to ask again for the next write.
    hooks.managedObject = [](Zentro::Component& c) -> void* {
        auto& script = static_cast<FakeScript&>(c);
        ++script.lookups;
        return script.buffers[script.current];
    };
    hooks.scriptInstanceID = [](Zentro::Component&) { return 0; };
    return hooks;
}

// Time stands still unless a test adds to now or something sleeps. Sleep moves the clock instead
// of waiting, so a wait ends at once and the elapsed time is exact.
class ManualClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 10.0;
};

// Message and mode of each log call since SetUp. It is a global because the log hook is a lambda
// that captures nothing and so cannot reach the fixture.
std::vector<std::pair<std::string, int32_t>> gReports;

// Dereferences the lookup without a check, so the object must have a Transform. Those from
// MakeGameObject get one at creation.
Transform& TransformOf(GameObject* gameObject)
{
    return *static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID));
}
} // namespace

class AnimationComponentTest : public testing::Test
{
public:
    // Hand-computed values build on this step: a curve that rises by 10 per second gains 1.0 in
    // each default frame.
    static constexpr double kFrame = 0.1;

    // The order matters: the log hook comes first so that start-up messages are caught, the
    // classes are registered before Make produces any of them, and the clock is in place before
    // the time manager exists.
    void SetUp() override
    {
        gReports.clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t mode,
                             int32_t) { gReports.emplace_back(message, mode); });
        // Each row holds a class ID, then the functions that register, initialize and clean up the
        // class, with nullptr where there is no such step. A class that a new test produces needs
        // a row here unless StartClassesWith brings it.
        StartClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
            {NotificationManager::kClassID, &NotificationManager::RegisterClassInfo, nullptr, nullptr},
            {AnimationClip::kClassID, &AnimationClip::RegisterClassInfo, &AnimationClip::InitializeClass, nullptr},
            {AnimationManager::kClassID, &AnimationManager::RegisterClassInfo, nullptr, nullptr},
            {Animation::kClassID, &Animation::RegisterClassInfo, &Animation::InitializeClass, nullptr},
            {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
            {FieldHolder::kClassID, &FieldHolder::RegisterClassInfo, nullptr, nullptr},
            {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
            {MeshRenderer::kClassID, &MeshRenderer::RegisterClassInfo, &MeshRenderer::InitializeClass, nullptr},
            {FakeScript::kClassID, &FakeScript::RegisterClassInfo, nullptr, nullptr},
        });

        // Set before the time manager is made and updated, so that its first reading comes from
        // the manual clock and not from real time.
        TimeManager::SetTimeSource(&m_Clock);
        m_Time = Make<TimeManager>();
        SetManagerSlot(kTimeManagerSlot, m_Time);
        m_Notifications = Make<NotificationManager>();
        SetManagerSlot(kNotificationManagerSlot, m_Notifications);
        m_Manager = Make<AnimationManager>();
        SetManagerSlot(kAnimationManagerSlot, m_Manager);
        m_Scene = Make<Zentro::Scene>();
        SetManagerSlot(kSceneSlot, m_Scene);
        // Past the time manager's first frame and its fixed first advance: from here a frame
        // advances time by exactly what the clock moved.
        m_Time->Update();
        m_Time->Update();
    }

    // Takes things down from the users to what they use: game objects, clips, managers, the clock,
    // the classes, and last the log hook, so that messages from the earlier steps still land in
    // gReports.
    void TearDown() override
    {
        // The list holds only roots. Children hang below them and go with their root.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
        // The clips go after the game objects, since the Animation components on those objects
        // refer to them.
        for (AnimationClip* clip : m_Clips)
            Object::DestroyObject(clip);
        m_Clips.clear();
        // The reverse of the order in which SetUp made the managers.
        for (int32_t slot : {kSceneSlot, kAnimationManagerSlot, kNotificationManagerSlot, kTimeManagerSlot})
        {
            Object* manager = GetManagerSlot(slot);
            // The slot is emptied before its manager is destroyed, so nothing that runs during the
            // destruction can find a half-destroyed manager through it.
            SetManagerSlot(slot, nullptr);
            Object::DestroyObject(manager);
        }
        TimeManager::SetTimeSource(nullptr);
        Object::CleanupAllClasses();
        SetLogMessageHook(nullptr);
    }

    // Produces by T's class ID, so T must be a registered class. The caller has to hand the object
    // on, to a game object or a manager slot, because Make records it nowhere.
    template <class T>
    T* Make()
    {
        auto* object = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        EXPECT_NE(object, nullptr);
        object->Reset();
        return object;
    }

    // The object comes back not yet activated, so that a caller can add components first and then
    // call Activate. With a parent it is attached below it and not listed in m_GameObjects, which
    // keeps TearDown from destroying it twice.
    GameObject* MakeGameObject(const std::string& name, GameObject* parent = nullptr)
    {
        auto* gameObject = Make<GameObject>();
        gameObject->SetName(name.c_str());
        gameObject->AddComponentInternal(Make<Transform>());
        if (parent != nullptr)
            TransformOf(gameObject).SetParent(&TransformOf(parent), 0);
        else
            m_GameObjects.push_back(gameObject);
        return gameObject;
    }

    // A clip named name: a float curve of class 54's m_Mass from (0, a) to (length, b) on the root,
    // the wrap mode given.
    AnimationClip* MakeClip(const std::string& name, float length = 1.0f, int32_t wrapMode = kWrapModeLoop, float a = 0.0f,
                            float b = 1.0f)
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        clip->SetName(name.c_str());
        clip->m_WrapMode = wrapMode;
        AddFloatCurve(*clip, "", FieldHolder::kClassID, "m_Mass", {{0.0f, a}, {length, b}});
        // Called once the clip has its name, wrap mode and first curve. Curves that a test adds
        // later are announced through ClipChanged by the Add helpers instead.
        clip->OnLoadedOrCreated(0);
        m_Clips.push_back(clip);
        return clip;
    }

    // Keys must come in rising order of time with no two times equal, because the slope divides by
    // the time between neighbours. A list with a single key gets no slopes at all.
    static void AddFloatCurve(AnimationClip& clip, const std::string& path, int32_t classID, const std::string& attribute,
                              std::vector<std::pair<float, float>> keys)
    {
        FloatCurve curve;
        curve.path = path;
        curve.classID = classID;
        curve.attribute = attribute;
        auto& written = curve.curve.GetKeysForWriting();
        for (auto [t, v] : keys)
            written.emplace_back(t, v);
        // Straight lines between the keys.
        for (size_t i = 0; i + 1 < written.size(); ++i)
        {
            // Rise over run for one segment, stored on both of its ends. Keys (0, 0) and (1, 10)
            // give 10, so the curve reads 2.5 at 0.25. A middle key keeps the left segment's slope
            // as inSlope and the right one's as outSlope.
            const float slope = (written[i + 1].value - written[i].value) / (written[i + 1].time - written[i].time);
            written[i].outSlope = slope;
            written[i + 1].inSlope = slope;
        }
        clip.m_FloatCurves.push_back(curve);
        clip.ClipChanged();
    }

    static void AddPositionCurve(AnimationClip& clip, const std::string& path, Vector3f a, Vector3f b, float length = 1.0f)
    {
        Vector3Curve curve;
        curve.path = path;
        auto& written = curve.curve.GetKeysForWriting();
        written.emplace_back(0.0f, a);
        written.emplace_back(length, b);
        // The same straight line for a vector, so length must not be 0. From (0, 0, 0) to (0, 0,
        // 8) in one second the slope is 8 on z, which gives z = 2 at 0.25.
        written[0].outSlope = written[1].inSlope = (b - a) / length;
        clip.m_PositionCurves.push_back(curve);
        clip.ClipChanged();
    }

    // Unlike the other two helpers this sets no slopes. The blending test passes the same rotation
    // for both keys and so holds it constant.
    static void AddRotationCurve(AnimationClip& clip, const std::string& path, Quaternionf a, Quaternionf b)
    {
        QuaternionCurve curve;
        curve.path = path;
        curve.curve.GetKeysForWriting().emplace_back(0.0f, a);
        curve.curve.GetKeysForWriting().emplace_back(1.0f, b);
        clip.m_RotationCurves.push_back(curve);
        clip.ClipChanged();
    }

    // An active game object with a field holder and an Animation over the clips (not playing).
    Animation* MakeAnimated(const std::vector<AnimationClip*>& clips, GameObject** out = nullptr)
    {
        GameObject* gameObject = MakeGameObject("Animated");
        // Each call replaces m_Holder. A test that builds several components reads the holder of
        // the last one through it.
        m_Holder = Make<FieldHolder>();
        gameObject->AddComponentInternal(m_Holder);
        auto* animation = Make<Animation>();
        // Switched off before the object is activated, so that activation does not start a clip
        // and the test decides when playing begins.
        animation->SetPlayAutomatically(false);
        Animation::Clips references;
        for (AnimationClip* clip : clips)
            references.emplace_back(clip);
        animation->SetClips(references);
        gameObject->AddComponentInternal(animation);
        gameObject->Activate();
        if (out != nullptr)
            *out = gameObject;
        return animation;
    }

    // One frame: the clock moves, the time manager takes the new time, and then the animations
    // advance by it. With the two updates swapped, the animations would run on the time of the
    // frame before.
    void RunFrame(double seconds = kFrame)
    {
        m_Clock.now += seconds;
        m_Time->Update();
        m_Manager->Update();
    }

    // Counts over the whole test, since gReports is emptied only in SetUp. In a test that loops
    // over cases the count adds up across them.
    size_t CountReports(const std::string& containing) const
    {
        return static_cast<size_t>(std::count_if(gReports.begin(), gReports.end(),
                                                 [&](const auto& r) { return r.first.find(containing) != std::string::npos; }));
    }

    // The time manager is given the address of this member, and TearDown takes it back before the
    // fixture is gone.
    ManualClock m_Clock;
    TimeManager* m_Time = nullptr;
    NotificationManager* m_Notifications = nullptr;
    AnimationManager* m_Manager = nullptr;
    Zentro::Scene* m_Scene = nullptr;
    // Not owned: the game object of the latest MakeAnimated call holds it. A test that destroys it
    // has to set this to nullptr.
    FieldHolder* m_Holder = nullptr;
    // Roots only, in the order they were made. TearDown destroys them.
    std::vector<GameObject*> m_GameObjects;
    std::vector<AnimationClip*> m_Clips;
};

// --- Playing ---

TEST_F(AnimationComponentTest, PlayOfAnUnknownNameReportsItTwiceAndReturnsFalse)
{
    Animation* animation = MakeAnimated({MakeClip("walk")});
    EXPECT_FALSE(animation->Play("jump", 0));
    // One message carries the name twice, and the two searches below look for each place. The
    // ASSERT also ends the test when nothing was logged, so back() is not called on an empty list.
    ASSERT_EQ(CountReports("could not be played because it couldn't be found"), 1u);
    const std::string& message = gReports.back().first;
    EXPECT_NE(message.find("The animation state jump could not"), std::string::npos) << message;
    EXPECT_NE(message.find("with the name 'jump'"), std::string::npos) << message;
    // The failed call leaves the component usable: a name that exists still plays.
    EXPECT_TRUE(animation->Play("walk", 0));
}

TEST_F(AnimationComponentTest, CrossFadeModesActOnTheRightLayers)
{
    struct Case
    {
        const char* label;
        int32_t mode;
        bool viaPlay;
        bool otherLayerStops;
    };
    // The bit of value 4 decides the fate of the other layer. Modes 4 and 5 (4 + 1) have it and
    // stop "upper", while 0 and 1 lack it and leave "upper" running.
    const Case cases[] = {
        {"mode 0 keeps other layers", 0, false, false},
        {"mode 4 stops every layer", 4, false, true},
        {"mode 5 has the all-layers bit", 5, false, true},
        {"CrossFade with mode 1 acts as mode 0", 1, false, false},
        {"Play with mode 4", 4, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Animation* animation = MakeAnimated({MakeClip("a"), MakeClip("b"), MakeClip("upper")});
        AnimationState* a = animation->GetState("a");
        AnimationState* b = animation->GetState("b");
        AnimationState* upper = animation->GetState("upper");
        // Has to come before the Play calls. With all three states in layer 0, playing "b" would
        // stop "upper" and the cases could not be told apart.
        upper->SetLayer(1);
        animation->Play("upper", 0);
        animation->Play("b", 0);
        // A fade of 0.001 s or less acts at once.
        if (c.viaPlay)
            animation->Play("a", c.mode);
        else
            animation->CrossFade("a", 0.001f, c.mode);
        EXPECT_TRUE(a->IsEnabled());
        EXPECT_FLOAT_EQ(a->GetWeight(), 1.0f);
        // "b" shares layer 0 with "a", so it stops in each case, whatever the mode says about
        // other layers.
        EXPECT_FALSE(b->IsEnabled());
        EXPECT_FLOAT_EQ(b->GetWeight(), 0.0f);
        EXPECT_EQ(upper->IsEnabled(), !c.otherLayerStops);
        // Mode 1 makes Play queue a state, but through CrossFade it must act at once and leave the
        // queue empty.
        EXPECT_TRUE(animation->GetQueue().empty());
    }
}

TEST_F(AnimationComponentTest, CrossFadeToAStateOfAnotherComponentChangesNothing)
{
    Animation* first = MakeAnimated({MakeClip("a"), MakeClip("b")});
    Animation* second = MakeAnimated({MakeClip("c")});
    first->Play("a", 0);
    first->PlayStateWithMode(*first->GetState("b"), 1);   // queued behind "a"
    AnimationState* foreign = second->GetState("c");
    // Mode 4 would stop what is playing if the state were accepted. That "a" keeps its weight of 1
    // and the queue its entry shows that the owner is checked before anything is changed.
    first->CrossFadeState(*foreign, 0.0f, 4, true);
    EXPECT_EQ(CountReports("is not attached to the animation component"), 1u);
    EXPECT_TRUE(first->GetState("a")->IsEnabled());
    EXPECT_FLOAT_EQ(first->GetState("a")->GetWeight(), 1.0f);
    EXPECT_EQ(first->GetQueue().size(), 1u);
}

TEST_F(AnimationComponentTest, QueuedPlayWaitsForItsLayerAndItsCloneGoesWhenItEnds)
{
    // "once" lasts 0.35 s; "loop" keeps a queue waiting for ever.
    Animation* animation = MakeAnimated({MakeClip("once", 0.35f, kWrapModeOnce), MakeClip("loop"), MakeClip("next", 0.25f, kWrapModeOnce)});
    animation->Play("once", 0);
    ASSERT_TRUE(animation->Play("next", 1));
    // Three states from the clips and one clone that the queued Play made.
    ASSERT_EQ(animation->GetStateCount(), 4);
    EXPECT_EQ(animation->GetStates().back()->GetName(), "next - Queued Clone");
    RunFrame();
    RunFrame();
    EXPECT_EQ(animation->GetQueue().size(), 1u) << "0.15 s of \"once\" left";
    // This frame brings "once" to 0.3 s and the next to 0.4 s, past its end at 0.35 s, which frees
    // the layer for the clone.
    RunFrame();
    RunFrame();
    EXPECT_TRUE(animation->GetQueue().empty()) << "once ended";
    EXPECT_TRUE(animation->IsPlayingNamed("next"));
    EXPECT_FALSE(animation->GetState("next")->IsEnabled()) << "the clone plays, not its source";
    // The clone fades out at its end and is destroyed by the step that sees its cleanup flag.
    for (int i = 0; i < 5; ++i)
        RunFrame();
    EXPECT_FALSE(animation->IsPlayingNamed("next"));
    EXPECT_EQ(animation->GetStateCount(), 3);

    // Behind a looping state the queue waits.
    animation->Play("loop", 0);
    animation->Play("next", 1);
    // Two seconds, so "loop" goes round twice without ever counting as ended.
    for (int i = 0; i < 20; ++i)
        RunFrame();
    EXPECT_EQ(animation->GetQueue().size(), 1u);
    // Nothing playing in the layer: the queued play starts at the next step.
    animation->Stop("loop");
    RunFrame();
    EXPECT_TRUE(animation->GetQueue().empty());
    EXPECT_TRUE(animation->IsPlayingNamed("next"));
}

TEST_F(AnimationComponentTest, QueriesAndSampleDoNotBuildStatesUnlessTheyLookStatesUp)
{
    Animation* animation = MakeAnimated({MakeClip("walk")});
    // Read after MakeAnimated, because adding and activating the component may already have told
    // the holder. Only a change from here on counts.
    const int32_t told = m_Holder->told;
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_EQ(animation->GetStateCount(), 0);
    // With no states built there is nothing to write: the count stays 0 and the holder is not
    // told.
    animation->Sample();
    EXPECT_EQ(animation->GetStateCount(), 0);
    EXPECT_EQ(m_Holder->told, told);
    // A query by name has to look the state up, and that builds the states: one for the single
    // clip.
    EXPECT_FALSE(animation->IsPlayingNamed("walk"));
    EXPECT_EQ(animation->GetStateCount(), 1);
}

TEST_F(AnimationComponentTest, DeactivationForALevelChangeKeepsPlayingAScriptDeactivationStops)
{
    for (int32_t kind : {Zentro::kDeactivateForLevelChange, Zentro::kDeactivateByRequest})
    {
        SCOPED_TRACE(kind);
        // Each kind gets an object of its own, since the one from the round before is inactive by
        // then.
        GameObject* gameObject = nullptr;
        Animation* animation = MakeAnimated({MakeClip("walk")}, &gameObject);
        animation->Play("walk", 0);
        RunFrame();
        gameObject->MakeInactive(kind);
        EXPECT_EQ(animation->IsPlaying(), kind == Zentro::kDeactivateForLevelChange);
    }
}

TEST_F(AnimationComponentTest, EventlessPlaybackWritesTheCurveEveryFrame)
{
    // The value rises by 10 per second, so the frames at 0.1 s and 0.2 s must leave 1.0 and 2.0 in
    // the field.
    Animation* animation = MakeAnimated({MakeClip("ramp", 1.0f, kWrapModeLoop, 0.0f, 10.0f)});
    animation->Play("ramp", 0);
    RunFrame();
    EXPECT_NEAR(m_Holder->m_Mass, 1.0f, 1e-4f);
    RunFrame();
    EXPECT_NEAR(m_Holder->m_Mass, 2.0f, 1e-4f);
    EXPECT_GT(m_Holder->told, 0) << "float writes tell their object";
}

// --- Culling ---

TEST_F(AnimationComponentTest, BoxCulledComponentWaitsOffScreenAndCatchesUpWhenSeen)
{
    GameObject* gameObject = nullptr;
    // Ten units in ten seconds: the value equals the playback time in seconds, so m_Mass shows
    // directly how far the animation has come.
    Animation* animation = MakeAnimated({MakeClip("ramp", 10.0f, kWrapModeLoop, 0.0f, 10.0f)}, &gameObject);
    animation->SetUserAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    animation->SetCullingType(Animation::kCulling_BasedOnUserBounds);
    animation->Play("ramp", 0);
    EXPECT_FALSE(animation->IsInManagerList()) << "not seen yet";

    // A camera whose single plane keeps x > 5 does not see the box at the origin.
    SceneCullingParameters away;
    // The plane keeps points with x - 5 above 0. The box reaches x = 0.5 at most, which gives
    // -4.5, so it lies wholly outside.
    away.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), -5.0f);
    away.cullingPlaneCount = 1;
    SceneCullingParameters here;
    // Here x + 5 is at least 4.5 anywhere in the box, so the box is seen.
    here.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 5.0f);
    here.cullingPlaneCount = 1;

    // Each round goes in the order of a real frame: update, cull, end of frame. Time moves on by
    // 0.3 s while the animation stands still.
    for (int i = 0; i < 3; ++i)
    {
        RunFrame();
        m_Scene->CullAnimations(away);
        m_Scene->NotifyCulledAnimationsEndOfFrame();
    }
    EXPECT_FLOAT_EQ(m_Holder->m_Mass, 0.0f) << "off screen it does not advance";
    RunFrame();
    // The sighting itself brings the pose up to date. Three unseen frames and this one make 0.4 s,
    // and no further manager update is needed for that.
    m_Scene->CullAnimations(here);
    EXPECT_TRUE(animation->IsInManagerList());
    EXPECT_NEAR(m_Holder->m_Mass, 0.4f, 1e-4f) << "updated at once to the current time";
    m_Scene->NotifyCulledAnimationsEndOfFrame();
    EXPECT_TRUE(animation->IsInManagerList()) << "seen this frame";
    // No culling ran since the last end of frame, so this counts as a frame in which the box was
    // not seen, and the component leaves the manager's list.
    m_Scene->NotifyCulledAnimationsEndOfFrame();
    EXPECT_FALSE(animation->IsInManagerList()) << "a frame without a sighting";
}

TEST_F(AnimationComponentTest, RendererCullingFollowsItsRenderersAndOnlyOneAnimationCullsByThem)
{
    GameObject* root = nullptr;
    Animation* outer = MakeAnimated({MakeClip("ramp", 10.0f, kWrapModeLoop, 0.0f, 10.0f)}, &root);
    GameObject* child = MakeGameObject("Child", root);
    auto* renderer = Make<MeshRenderer>();
    child->AddComponentInternal(renderer);
    child->Activate();
    outer->SetCullingType(Animation::kCulling_BasedOnRenderers);
    outer->Play("ramp", 0);
    // The renderer sits on the child, so the component has to collect renderers from its whole
    // hierarchy and not just from its own object.
    ASSERT_EQ(outer->GetCullingRenderers().size(), 1u);
    EXPECT_EQ(renderer->GetCullingAnimation(), outer);
    EXPECT_FALSE(outer->IsInManagerList()) << "its renderer is not seen";
    RunFrame();
    EXPECT_FLOAT_EQ(m_Holder->m_Mass, 0.0f);

    // The renderer's visibility drives the component: seen, it catches up at once.
    RunFrame();
    // Called by hand in place of the scene's culling. Two frames have passed unseen, so the
    // catch-up writes 0.2 at once.
    renderer->RendererBecameVisible();
    EXPECT_TRUE(outer->IsInManagerList());
    EXPECT_NEAR(m_Holder->m_Mass, 0.2f, 1e-4f);
    renderer->RendererBecameInvisible();
    EXPECT_FALSE(outer->IsInManagerList());

    // A second renderer-culled animation over the same renderer turns its culling off.
    auto* inner = Make<Animation>();
    inner->SetPlayAutomatically(false);
    inner->SetClips({PPtr<AnimationClip>(MakeClip("other"))});
    child->AddComponentInternal(inner);
    inner->SetCullingType(Animation::kCulling_BasedOnRenderers);
    inner->BuildAnimationStates();
    // The renderer already reports to "outer" and can serve only one animation, so "inner" falls
    // back to animating all the time.
    EXPECT_EQ(inner->GetCullingType(), Animation::kCulling_AlwaysAnimate);
    EXPECT_EQ(CountReports("Multiple visibility culling animations in the same hierarchy, animation culling for "
                           "animation component in Child will be turned off."),
              1u);
    // Nothing was played on "inner". It is in the list because its culling is off, not because it
    // was seen.
    EXPECT_TRUE(inner->IsInManagerList());

    // A destroyed renderer leaves the list of the animation that culled by it.
    DestroyObjectImmediately(renderer);
    EXPECT_TRUE(outer->GetCullingRenderers().empty());
}

// --- Binding ---

TEST_F(AnimationComponentTest, UnresolvableCurvesBindNothingAndLeaveNoGap)
{
    AnimationClip* clip = MakeClip("walk");
    AddFloatCurve(*clip, "Missing/Child", FieldHolder::kClassID, "m_Mass", {{0, 0}, {1, 1}});
    AddFloatCurve(*clip, "", 999, "m_Mass", {{0, 0}, {1, 1}});          // a class the object lacks
    AddFloatCurve(*clip, "", FieldHolder::kClassID, "m_Count", {{0, 0}, {1, 1}});   // an int
    AddFloatCurve(*clip, "", FieldHolder::kClassID, "m_Flag", {{0, 0}, {1, 1}});
    AddPositionCurve(*clip, "Nowhere", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    AddFloatCurve(*clip, "", Transform::kClassID, "m_LocalPosition.x", {{0, 0}, {1, 3}});
    Animation* animation = MakeAnimated({clip});
    animation->Play("walk", 0);
    RunFrame();
    const auto& bound = animation->GetBoundCurves();
    // Of the seven curves three bind: the mass from MakeClip, the flag and the local x position.
    // The missing path, the unknown class, the int field and the position curve on "Nowhere" drop
    // out, and the bound entries move up in curve order.
    ASSERT_EQ(bound.size(), 3u);
    EXPECT_EQ(bound[0].type, kBindFloat);
    EXPECT_EQ(bound[1].type, kBindBool);
    EXPECT_EQ(bound[2].type, kBindFloat);
    EXPECT_EQ(animation->GetTransformChangeMask(), 1);
    ASSERT_EQ(animation->GetAffectedTransforms().size(), 1u);
    // The curve runs from 0 to 3 in one second, so 0.1 s gives 0.3.
    EXPECT_NEAR(TransformOf(m_Holder->GetGameObject()).GetLocalPosition().x, 0.3f, 1e-5f);
    // The flag's curve is at 0.1, far enough from zero to write true.
    EXPECT_TRUE(m_Holder->m_Flag);
    EXPECT_EQ(m_Holder->m_Count, 0);
    // Curves that do not resolve are dropped without a message. The front() in the failure text is
    // evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(gReports.empty()) << gReports.front().first;
}

// A script field is written through the behaviour's object as it is at each write: an object that
// moved between frames gets the value where it is now, and the place it left is not written.
TEST_F(AnimationComponentTest, ScriptFieldsAreWrittenWhereTheObjectIsAtEachWrite)
{
    // The hooks are global and have to be in place before Play binds the curves. The last line of
    // the test puts empty ones back, so other tests do not run with them.
    SetAnimationScriptHooks(FakeScriptHooks());
    AnimationClip* clip = MakeClip("ramp", 10.0f, kWrapModeLoop, 0.0f, 10.0f);
    AddFloatCurve(*clip, "", FakeScript::kClassID, "speed", {{0, 0}, {10, 10}});
    AddFloatCurve(*clip, "", FakeScript::kClassID, "missing", {{0, 0}, {10, 10}});
    GameObject* gameObject = nullptr;
    Animation* animation = MakeAnimated({clip}, &gameObject);
    auto* script = Make<FakeScript>();
    gameObject->AddComponentInternal(script);
    animation->Play("ramp", 0);
    for (int frame = 1; frame <= 4; ++frame)
    {
        // Frames 1 and 3 use buffer 1, frames 2 and 4 buffer 0. Frame 2, for example, must write
        // 0.2 into buffer 0 and leave the 0.1 from frame 1 in buffer 1.
        script->current = frame % 2;
        const float left = script->buffers[1 - script->current][2];
        RunFrame();
        EXPECT_NEAR(script->buffers[script->current][2], 0.1f * frame, 1e-4f) << frame;
        EXPECT_EQ(script->buffers[1 - script->current][2], left) << "the old place is not written";
        // Elements around "speed" must stay 0, which proves that the byte offset from bindField is
        // used as given.
        for (int other : {0, 1, 3})
            EXPECT_EQ(script->buffers[script->current][other], 0.0f);
    }
    // Four frames with one bound script curve each. The "missing" curve was refused at binding and
    // costs no look-up.
    EXPECT_EQ(script->lookups, 4) << "one look-up per write";
    EXPECT_EQ(animation->GetBoundCurves().size(), 2u) << "the holder's mass and the script's speed";
    SetAnimationScriptHooks(AnimationScriptHooks());
}

TEST_F(AnimationComponentTest, MaterialPathGrammar)
{
    struct Case
    {
        const char* attribute;
        bool ok;
        // The number in the leading brackets, or 0 for a path without them.
        int32_t index;
        int32_t kind;
        // For a colour, r, g, b and a count from 0 to 3. For scale and offset the four values
        // share one vector: scale.x is 0, offset.x is 2 and offset.y is 3.
        int32_t component;
        const char* property;
    };
    // A bracketed index must be closed and followed by a dot, so "[1]_Color.r" and "[2" are
    // refused, as is a colour channel outside r, g, b and a.
    const Case cases[] = {
        {"_Glow", true, 0, kBindMaterialFloat, 0, "_Glow"},
        {"[1]._Color.r", true, 1, kBindMaterialColor, 0, "_Color"},
        {"[1]_Color.r", false, 0, 0, 0, ""},
        {"[2", false, 0, 0, 0, ""},
        {"_MainTex.offset.y", true, 0, kBindMaterialScaleOffset, 3, "_MainTex"},
        {"_MainTex.offset.x", true, 0, kBindMaterialScaleOffset, 2, "_MainTex"},
        {"_MainTex.scale.x", true, 0, kBindMaterialScaleOffset, 0, "_MainTex"},
        {"_MainTex.rotation", true, 0, kBindMaterialTextureRotation, 0, "_MainTex"},
        {"_Color.a", true, 0, kBindMaterialColor, 3, "_Color"},
        {"_Color.g", true, 0, kBindMaterialColor, 1, "_Color"},
        {"_Color.q", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        int32_t index = -1, code = 0;
        ASSERT_EQ(ParseMaterialBinding(c.attribute, index, code), c.ok);
        // For a refused path only the return value is checked. Index and code are not looked at.
        if (!c.ok)
            continue;
        EXPECT_EQ(index, c.index);
        // The code packs three parts: the kind in the low 4 bits, the property ID in the 20 bits
        // above, and the component in the top 4.
        EXPECT_EQ(code & 0xF, c.kind);
        // Made unsigned before the shift, so the top bits come down as a plain number and no sign
        // is dragged along.
        EXPECT_EQ(static_cast<uint32_t>(code) >> 28, static_cast<uint32_t>(c.component));
        EXPECT_EQ((static_cast<uint32_t>(code) >> 4) & 0xFFFFF, static_cast<uint32_t>(FastPropertyName::Init(c.property)));
    }
    // A property ID beyond 20 bits would alias another property: refused with its name.
    int32_t index = 0, code = 0;
    EXPECT_FALSE(ParseMaterialBinding("_LightColor0.r", index, code));
    // The message names the property alone, without the ".r" of the path.
    EXPECT_EQ(CountReports("'_LightColor0'"), 1u);
}

TEST_F(AnimationComponentTest, BindingHashIsTheElfHashAndAvoidsZeroAndOne)
{
    EXPECT_EQ(BindingStringHash(""), 0u);
    EXPECT_EQ(BindingStringHash("a"), 97u);
    // Each character shifts the sum up by 4 bits and adds itself: 97 * 16 + 98 = 1650. Strings
    // this short do not reach the step that folds the high bits back.
    EXPECT_EQ(BindingStringHash("ab"), (97u << 4) + 98u);
    // Path "" and attribute "" hash to 0: the class ID alone decides; 0 and 1 become 2.
    EXPECT_EQ(ComputeBindingHash("", "", 0), 2u);
    EXPECT_EQ(ComputeBindingHash("", "", 1), 2u);
    EXPECT_EQ(ComputeBindingHash("", "", 4), 4u);
}

TEST_F(AnimationComponentTest, MixingTransformsFilterTransformCurvesButKeepFloatCurves)
{
    AnimationClip* clip = MakeClip("walk", 1.0f, kWrapModeLoop, 0.0f, 10.0f);
    AddPositionCurve(*clip, "Arm", Vector3f(0, 0, 0), Vector3f(10, 0, 0));
    AddPositionCurve(*clip, "Leg", Vector3f(0, 0, 0), Vector3f(10, 0, 0));
    GameObject* root = nullptr;
    Animation* animation = MakeAnimated({clip}, &root);
    GameObject* arm = MakeGameObject("Arm", root);
    GameObject* leg = MakeGameObject("Leg", root);
    AnimationState* state = animation->GetState("walk");
    // Limits the state to "Arm" for transform curves. "Leg" has the same curve and must stay at 0,
    // while the mass is no transform and is written as usual.
    state->AddMixingTransform(&TransformOf(arm), true);
    animation->Play("walk", 0);
    RunFrame();
    EXPECT_NEAR(TransformOf(arm).GetLocalPosition().x, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(TransformOf(leg).GetLocalPosition().x, 0.0f);
    EXPECT_NEAR(m_Holder->m_Mass, 1.0f, 1e-4f);
}

TEST_F(AnimationComponentTest, DestroyingABoundComponentClearsTheBindings)
{
    Animation* animation = MakeAnimated({MakeClip("walk")});
    animation->Play("walk", 0);
    RunFrame();
    ASSERT_EQ(animation->GetBoundCurves().size(), 1u);
    // Fetched while the holder still exists, because the count at the end of the test needs the
    // game object.
    GameObject* gameObject = m_Holder->GetGameObject();
    DestroyObjectImmediately(m_Holder);
    m_Holder = nullptr;
    EXPECT_TRUE(animation->GetBoundCurves().empty());
    // This bit asks for a rebind, which the next frame then does. The old bindings are dropped at
    // once, so nothing writes into the destroyed holder in between.
    EXPECT_TRUE(animation->GetDirtyFlags() & 1);
    RunFrame();   // rebinds without the holder, writes nothing
    EXPECT_TRUE(animation->GetBoundCurves().empty());
    // The Transform and the Animation are left.
    EXPECT_EQ(gameObject->GetComponentCount(), 2);
}

// --- Blending ---

struct BlendCase
{
    const char* label;
    std::vector<std::pair<int32_t, float>> layerAndWeight;   // per state: value of state i is i + 1
    float expected;
};

TEST_F(AnimationComponentTest, LayeredWeightsMatchHandComputedBlends)
{
    // A lower layer gets only the weight that the layers above leave over, and the sum is
    // normalized. In the second case layer 1 leaves 0.6, of which layer 0 takes 0.6 * 0.2 = 0.12.
    // The total is 0.52 and the result 0.64 / 0.52, about 1.23. In the last case 0.5 + 0.5 fills
    // layer 2, so the third state's value of 3 does not show.
    const BlendCase cases[] = {
        {"layer 1 at 0.4 over layer 0 at 1.0", {{1, 0.4f}, {0, 1.0f}}, 0.4f * 1 + 0.6f * 2},
        {"layer 1 at 0.4 over layer 0 at 0.2", {{1, 0.4f}, {0, 0.2f}}, (0.4f * 1 + 0.12f * 2) / 0.52f},
        {"one state of weight 0.3 drives fully", {{0, 0.3f}}, 1.0f},
        {"two states of weight 1 share a layer", {{0, 1.0f}, {0, 1.0f}}, 1.5f},
        {"a full upper layer leaves nothing below", {{2, 0.5f}, {2, 0.5f}, {0, 1.0f}}, 1.5f},
    };
    for (const BlendCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<AnimationClip*> clips;
        for (size_t i = 0; i < c.layerAndWeight.size(); ++i)
        {
            const float v = static_cast<float>(i + 1);
            // Both keys hold the same value, so the playback time has no effect and the result
            // depends on weights and layers alone.
            clips.push_back(MakeClip("s" + std::to_string(i), 1.0f, kWrapModeLoop, v, v));
        }
        Animation* animation = MakeAnimated(clips);
        for (size_t i = 0; i < c.layerAndWeight.size(); ++i)
        {
            AnimationState* state = animation->GetState("s" + std::to_string(i));
            state->SetLayer(c.layerAndWeight[i].first);
            state->SetEnabled(true);
            state->SetWeightImmediate(c.layerAndWeight[i].second, false);
        }
        // Sample writes the pose without moving time, so no frame has to run between setting the
        // weights and reading the result.
        animation->Sample();
        EXPECT_NEAR(m_Holder->m_Mass, c.expected, 1e-4f);
    }
}

TEST_F(AnimationComponentTest, ThirtyThreeStatesTakeTheGenericPathWithTheSameResult)
{
    std::vector<AnimationClip*> clips;
    // State "s100" holds 0 and "s132" holds 32, each constant. With equal weights the result is
    // the plain mean: 528 / 33 = 16.
    for (int i = 0; i < 33; ++i)
        clips.push_back(MakeClip("s" + std::to_string(100 + i), 1.0f, kWrapModeLoop, static_cast<float>(i), static_cast<float>(i)));
    Animation* animation = MakeAnimated(clips);
    // GetStates does not build the states by itself, and without this call the loop would run over
    // an empty list.
    animation->BuildAnimationStates();
    for (AnimationState* state : animation->GetStates())
    {
        state->SetEnabled(true);
        state->SetWeightImmediate(1.0f, false);
    }
    animation->Sample();
    EXPECT_EQ(animation->GetBlendStateCount(), 0) << "the cache was not used";
    EXPECT_NEAR(m_Holder->m_Mass, 16.0f, 1e-3f) << "the mean of 0 .. 32";
    // One fewer: the cached path gives the mean of 0 .. 31.
    animation->GetState("s132")->Stop();
    animation->Sample();
    EXPECT_EQ(animation->GetBlendStateCount(), 32);
    EXPECT_NEAR(m_Holder->m_Mass, 15.5f, 1e-3f);
}

TEST_F(AnimationComponentTest, OppositeQuaternionsBlendToOneOrientation)
{
    const Quaternionf q = Quaternionf::NormalizeSafe(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f));
    // Negating all four parts gives the same rotation. Added as they are, the two would cancel to
    // zero, so the blend has to flip one of them to the other's side first.
    const Quaternionf minus(-q.x, -q.y, -q.z, -q.w);
    AnimationClip* a = MakeClip("a");
    AddRotationCurve(*a, "", q, q);
    AnimationClip* b = MakeClip("b");
    AddRotationCurve(*b, "", minus, minus);
    GameObject* gameObject = nullptr;
    Animation* animation = MakeAnimated({a, b}, &gameObject);
    animation->BuildAnimationStates();
    for (AnimationState* state : animation->GetStates())
    {
        state->SetEnabled(true);
        state->SetWeightImmediate(1.0f, false);
    }
    animation->Sample();
    const Quaternionf r = TransformOf(gameObject).GetLocalRotation();
    // The absolute value accepts either sign of the result, since both stand for the same
    // orientation.
    EXPECT_NEAR(std::fabs(Dot(r, q)), 1.0f, 1e-5f);
}

TEST_F(AnimationComponentTest, BoolBlendThresholdAndAdditiveWeightClamp)
{
    // Bools: the blended sum must leave (-0.001, 0.001) to write true.
    for (auto [value, expected] : {std::pair{0.0005f, false}, std::pair{-0.002f, true}})
    {
        SCOPED_TRACE(value);
        AnimationClip* clip = MakeClip("flag");
        // Drops the mass curve from MakeClip so that the flag is the only thing animated. The
        // AddFloatCurve call that follows announces the change to the clip.
        clip->m_FloatCurves.clear();
        AddFloatCurve(*clip, "", FieldHolder::kClassID, "m_Flag", {{0, value}, {1, value}});
        Animation* animation = MakeAnimated({clip});
        // Starts at the opposite of the expected value, so a write that never happens fails the
        // test too.
        m_Holder->m_Flag = !expected;
        animation->Play("flag", 0);
        animation->Sample();
        EXPECT_EQ(m_Holder->m_Flag, expected);
    }
    // Additive: weight 2 acts as 1, on top of the blended pose.
    AnimationClip* base = MakeClip("base");
    AddPositionCurve(*base, "", Vector3f(1, 0, 0), Vector3f(1, 0, 0));
    AnimationClip* add = MakeClip("add");
    AddPositionCurve(*add, "", Vector3f(0, 0, 0), Vector3f(0, 4, 0));
    GameObject* gameObject = nullptr;
    Animation* animation = MakeAnimated({base, add}, &gameObject);
    animation->Play("base", 0);
    AnimationState* additive = animation->GetState("add");
    additive->SetLayer(1);
    additive->SetBlendMode(1);
    additive->SetEnabled(true);
    additive->SetWeightImmediate(2.0f, false);
    // At 0.5 s the curve gives y = 2. An unclamped weight of 2 would make it 4, and an ordinary
    // blend would pull the base's x of 1 towards 0.
    additive->SetTime(0.5f);
    animation->Sample();
    const Vector3f p = TransformOf(gameObject).GetLocalPosition();
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
}

TEST_F(AnimationComponentTest, SampleAnimationPosesAHierarchyWithoutAComponent)
{
    AnimationClip* clip = MakeClip("loop", 1.0f, kWrapModeLoop, 0.0f, 10.0f);
    AddPositionCurve(*clip, "Child", Vector3f(0, 0, 0), Vector3f(0, 0, 8));
    AddFloatCurve(*clip, "Child", Transform::kClassID, "m_LocalScale.y", {{0.5f, 7.0f}});   // one key: ignored
    GameObject* root = MakeGameObject("Root");
    // Built by hand, since MakeAnimated would add the Animation component that this test must do
    // without.
    auto* holder = Make<FieldHolder>();
    root->AddComponentInternal(holder);
    GameObject* child = MakeGameObject("Child", root);
    root->Activate();
    SampleAnimation(*root, *clip, 2.25f);   // wraps to 0.25
    // At 0.25 the mass curve gives 0.25 * 10 = 2.5, and the child's position curve 0.25 * 8 = 2.
    EXPECT_NEAR(holder->m_Mass, 2.5f, 1e-4f);
    EXPECT_NEAR(TransformOf(child).GetLocalPosition().z, 2.0f, 1e-4f);
    // The scale keeps its default of 1. Had the curve with one key been used, it would be 7.
    EXPECT_FLOAT_EQ(TransformOf(child).GetLocalScale().y, 1.0f);
}
