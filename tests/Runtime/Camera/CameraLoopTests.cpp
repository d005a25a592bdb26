// Cameras in the render manager's loop on a recording device: the order of cameras by depth, queued
// changes while the loop runs, cameras that cannot render, clip-plane corrections at load, and the
// messages a camera's game object receives around its cull and render.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culler.h"
#include "External/shaderlang/Library/ShaderState.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/RenderObjectList.h"
#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"
#include "support/RecordingGfxDevice.h"

using Zentro::GameObject;

namespace
{
// Shared by the probes' class-wide handlers, which have no access to the fixture. The contents
// outlast a test and build up over several loops, so SetUp clears them and a test that wants to
// see one loop alone clears them again.
std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

// Appends "<game object>:<message>" for the camera messages; runs a hook after "OnPostRender".
class CameraProbe : public Zentro::Component
{
public:
    // A class-table row without an engine implementation lends its ID.
    static constexpr int32_t kClassID = 12;
    CameraProbe(MemoryLabel label, ObjectCreationMode mode) : Zentro::Component(label, mode) {}
    int32_t GetClassID() const override { return kClassID; }
    std::function<void()> onPostRender;
    // Run after each of the three messages with its name; copied first, so that it may destroy the probe.
    std::function<void(const std::string&)> onMessage;

    static void Note(Object* receiver, const char* message)
    {
        auto* probe = static_cast<CameraProbe*>(receiver);
        // The line is written before the hook runs, so the message is on record even when the hook
        // destroys the probe.
        Trace().push_back(std::string(probe->GetName()) + ":" + message);
        std::function<void(const std::string&)> hook = probe->onMessage;
        if (hook)
            hook(message);
    }

    static void RegisterClassInfo()
    {
        // Registered as a subclass of Component with the probe's own size and factory, which lets
        // Object::Produce create it by class ID like an engine class.
        Object::AddClassInfo(kClassID, Zentro::Component::kClassID, "CameraProbe", static_cast<int32_t>(sizeof(CameraProbe)),
                             &Object::ProduceInstance<CameraProbe>, false);
    }
    static void InitializeClass()
    {
        // Handlers are registered once for the class, not for each probe, so they capture nothing
        // and find their probe through the receiver argument.
        MessageHandler::Instance().AddClassHandler(
            kClassID, kOnPreCull,
            [](Object* receiver, int32_t, MessageData*) { Note(receiver, "OnPreCull"); }, 0);
        MessageHandler::Instance().AddClassHandler(
            kClassID, kOnPreRender, [](Object* receiver, int32_t, MessageData*) { Note(receiver, "OnPreRender"); }, 0);
        MessageHandler::Instance().AddClassHandler(
            kClassID, kOnPostRender,
            [](Object* receiver, int32_t, MessageData*) {
                Note(receiver, "OnPostRender");
                auto* probe = static_cast<CameraProbe*>(receiver);
                if (probe->onPostRender)
                    probe->onPostRender();
            },
            0);
    }

protected:
    // Protected, so that a probe cannot be deleted directly and has to go through the object
    // destruction functions.
    ~CameraProbe() override = default;
};
}

// Keeps the last ambient colour the device was given.
class AmbientRecordingDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void SetAmbient(const float ambient[4]) override
    {
        // Copied aside because a test needs the numbers themselves; the call is then passed on, so
        // the recording device still handles it as usual.
        std::copy(ambient, ambient + 4, lastAmbient);
        RecordingGfxDevice::SetAmbient(ambient);
    }
    float lastAmbient[4] = {};
};

// Starts just the classes these tests use on a recording device and gives each test a render
// manager with a 64 x 64 window and a scene, both installed in their slots. Game objects and
// textures made by the helpers are listed and destroyed in TearDown, so a test that destroys a
// listed game object itself must take it off the list first.
class CameraLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Trace().clear();
        // Swallows log messages by default. A test that checks messages installs its own hook over
        // this one, and TearDown removes whichever is set.
        SetLogMessageHook([](const char*, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t, int32_t) {});
        // Each row names a class, the function that registers it and, where it has them, its
        // initialize and cleanup functions; null stands for an absent step. The probe goes through
        // the same table, so its message handlers are in place before the first camera is made.
        StartClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
            {RenderTexture::kClassID, &RenderTexture::RegisterClassInfo, nullptr, nullptr},
            {Camera::kClassID, &Camera::RegisterClassInfo, &Camera::InitializeClass, nullptr},
            {RenderManager::kClassID, &RenderManager::RegisterClassInfo, nullptr, nullptr},
            {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
            {RenderSettings::kClassID, &RenderSettings::RegisterClassInfo, &RenderSettings::InitializeClass, nullptr},
            {Light::kClassID, &Light::RegisterClassInfo, &Light::InitializeClass, nullptr},
            {CameraProbe::kClassID, &CameraProbe::RegisterClassInfo, &CameraProbe::InitializeClass, nullptr},
        });
        // The device is in place before the manager and scene are made and is taken away only
        // after both are destroyed, so neither ever exists without one.
        SetGfxDevice(&m_Device);

        m_Manager = static_cast<RenderManager*>(Object::Produce(RenderManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kRenderManagerSlot, m_Manager);
        m_Manager->SetWindowRect(Rectf(0, 0, 64, 64));
        m_Scene = static_cast<Zentro::Scene*>(Object::Produce(Zentro::Scene::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kSceneSlot, m_Scene);
    }

    void TearDown() override
    {
        // Game objects go first, while the render manager and scene are still in their slots,
        // because a camera that goes away has to leave the manager's lists. The slots are emptied
        // before their objects are destroyed, so that no lookup can find a dead manager.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
        for (RenderTexture* texture : m_Textures)
            Object::DestroyObject(texture);
        SetManagerSlot(kSceneSlot, nullptr);
        SetManagerSlot(kRenderManagerSlot, nullptr);
        Object::DestroyObject(m_Scene);
        Object::DestroyObject(m_Manager);
        SetGfxDevice(nullptr);
        Object::CleanupAllClasses();
        SetLogMessageHook(nullptr);
    }

    // Reset runs before the component is attached, so the game object never holds one without its
    // default values. T needs a registered kClassID whose factory really makes a T, because the
    // cast is not checked.
    template <class T>
    T* Add(GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }

    // An active camera of the depth on a game object of the name, with a probe.
    Camera* MakeCamera(const std::string& name, float depth, bool activate = true)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name.c_str());
        Add<Transform>(gameObject);
        Camera* camera = Add<Camera>(gameObject);
        camera->SetDepth(depth);
        // The probe has to sit on the camera's own game object, since that is where the camera's
        // messages are sent.
        Add<CameraProbe>(gameObject);
        m_GameObjects.push_back(gameObject);
        // Activation comes last, so the camera enters the manager's lists with its final depth and
        // with its probe ready. With activate false it stays out of the lists and no loop renders
        // it.
        if (activate)
            gameObject->Activate();
        return camera;
    }

    RenderTexture* MakeTexture()
    {
        auto* texture = static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        // Half the side of the 64 x 64 window, so the same pixel rect gives different normalized
        // values for the two targets.
        texture->SetWidth(32);
        texture->SetHeight(32);
        m_Textures.push_back(texture);
        return texture;
    }

    // The lookup result is dereferenced without a check, so the camera must come from MakeCamera,
    // which adds the probe.
    static CameraProbe& ProbeOf(Camera* camera)
    {
        return *static_cast<CameraProbe*>(camera->GetGameObject()->FindComponentExactClass(CameraProbe::kClassID));
    }

    std::vector<std::string> Names(const std::vector<PPtr<Camera>>& list)
    {
        std::vector<std::string> names;
        // An entry whose camera no longer exists shows up as "?", so a stale list entry fails the
        // comparison instead of crashing the test.
        for (const PPtr<Camera>& camera : list)
            names.push_back(camera.Resolve() != nullptr ? camera.Resolve()->GetGameObject()->GetName() : "?");
        return names;
    }

    // The cameras that rendered in the last loops, in order.
    static std::vector<std::string> Rendered()
    {
        std::vector<std::string> names;
        // ":OnPostRender" has 13 characters, so "first:OnPostRender" with its 18 gives "first".
        // The strict comparison drops a line with no name before the suffix. As this is the last
        // of the three camera messages, a name in the result means that the render got to its end.
        for (const std::string& line : Trace())
            if (line.size() > 13 && line.compare(line.size() - 13, 13, ":OnPostRender") == 0)
                names.push_back(line.substr(0, line.size() - 13));
        return names;
    }

    // A member rather than a heap object, so it outlives everything that TearDown destroys.
    AmbientRecordingDevice m_Device{kGfxRendererOpenGLES20};
    RenderManager* m_Manager = nullptr;
    Zentro::Scene* m_Scene = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<RenderTexture*> m_Textures;
};

TEST_F(CameraLoopTest, EqualDepthsKeepTheirOrderOfAdditionAndADepthChangeResortsAtOnce)
{
    MakeCamera("A", 0);
    MakeCamera("B", 0);
    Camera* c = MakeCamera("C", -1);
    // C was added last but has the lowest depth and goes first; A and B tie at 0 and stay in the
    // order they were added.
    EXPECT_EQ(Names(m_Manager->GetOnscreenCameras()), (std::vector<std::string>{"C", "A", "B"}));
    m_Manager->RenderCameras();
    EXPECT_EQ(Rendered(), (std::vector<std::string>{"C", "A", "B"}));
    // The first two lines both belong to C: a camera goes on from its cull to its render before
    // the next one starts its cull.
    EXPECT_EQ(Trace().front(), "C:OnPreCull");
    EXPECT_EQ(Trace()[1], "C:OnPreRender");

    // No loop is running here, so the list is sorted again within the call and C moves from the
    // front to the back.
    c->SetDepth(5);
    EXPECT_EQ(Names(m_Manager->GetOnscreenCameras()), (std::vector<std::string>{"A", "B", "C"}));
    // Removing the current camera leaves the first on-screen one current; none when all went.
    for (GameObject* gameObject : m_GameObjects)
        gameObject->MakeInactive(Zentro::kDeactivateByRequest);
    EXPECT_TRUE(m_Manager->GetOnscreenCameras().empty());
    EXPECT_EQ(m_Manager->GetCurrentCamera(), nullptr);
}

TEST_F(CameraLoopTest, ACameraDisabledInAnothersPostRenderIsSkippedAndRemovedAfterTheLoop)
{
    Camera* first = MakeCamera("first", 0);
    Camera* second = MakeCamera("second", 1);
    // "first" has the lower depth, so its hook runs while "second" still waits for its turn in the
    // same loop. The loop must check each camera again just before rendering it, since the list it
    // started with still named "second".
    ProbeOf(first).onPostRender = [&] { second->SetEnabled(false); };
    m_Manager->RenderCameras();
    EXPECT_EQ(Rendered(), std::vector<std::string>{"first"});
    EXPECT_EQ(Names(m_Manager->GetOnscreenCameras()), std::vector<std::string>{"first"});
}

// A camera destroyed from its own culling or rendering messages, as a component or with its game
// object, finishes that render (the sanitizer build reads freed memory otherwise) and is gone after
// it; the camera after it in the loop renders as usual.
TEST_F(CameraLoopTest, ACameraDestroyedDuringItsRenderFinishesItAndIsGoneAfter)
{
    // Six passes: three messages, each with the camera component destroyed alone and then with its
    // whole game object.
    for (const char* message : {"OnPreCull", "OnPreRender", "OnPostRender"})
        for (bool gameObject : {false, true})
        {
            SCOPED_TRACE(std::string(message) + (gameObject ? " destroys the game object" : " destroys the camera"));
            Trace().clear();
            Camera* doomed = MakeCamera("doomed", 0);
            MakeCamera("after", 1);
            // IDs are noted beforehand because the pointers may not be used once the objects are
            // gone; looking up an ID shows whether its object still exists.
            const int32_t cameraID = doomed->GetInstanceID();
            GameObject* holder = doomed->GetGameObject();
            const int32_t holderID = holder->GetInstanceID();
            const std::string asked = message;
            ProbeOf(doomed).onMessage = [&, doomed, holder, asked](const std::string& heard) {
                // The probe calls this hook for all three messages, so it acts only on the one
                // that this pass is about.
                if (heard != asked)
                    return;
                if (gameObject)
                {
                    // Taken off the list before it is destroyed, or the cleanup at the end of the
                    // pass would destroy it a second time.
                    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), holder));
                    DestroyObjectImmediately(holder);
                }
                else
                    DestroyObjectImmediately(doomed);
            };
            m_Manager->RenderCameras();
            // "doomed" is expected in all six passes, so OnPostRender has to reach its probe even
            // when the destruction was asked for back in OnPreCull.
            EXPECT_EQ(Rendered(), (std::vector<std::string>{"doomed", "after"}));
            EXPECT_EQ(InstanceIDToObject(cameraID), nullptr);
            // Destroying the camera alone must leave its game object in existence, so the holder
            // is gone only in the passes that destroyed it.
            EXPECT_EQ(InstanceIDToObject(holderID) == nullptr, gameObject);
            EXPECT_EQ(Names(m_Manager->GetOnscreenCameras()), std::vector<std::string>{"after"});
            EXPECT_EQ(GetRenderingDepth(), 0);
            m_Manager->RenderCameras();
            // The trace was not cleared between the two loops: the first left "doomed" and
            // "after", and the second adds only "after".
            EXPECT_EQ(Rendered(), (std::vector<std::string>{"doomed", "after", "after"}));
            // Empties the manager's lists for the next pass. After a component was destroyed, the
            // list here still has the game object that held it; after a game object was destroyed,
            // only "after" is left.
            for (GameObject* object : m_GameObjects)
                DestroyObjectImmediately(object);
            m_GameObjects.clear();
        }
}

TEST_F(CameraLoopTest, ATargetSetInsideTheLoopMovesTheCameraAfterIt)
{
    Camera* first = MakeCamera("first", 0);
    Camera* second = MakeCamera("second", 1);
    RenderTexture* texture = MakeTexture();
    // The new target asks for a move between the two camera lists while the on-screen one is being
    // walked. The move waits for the end of the loop, so "second" keeps its turn.
    ProbeOf(first).onPostRender = [&] { first->SetTargetTexture(PPtr<RenderTexture>(texture)); };
    m_Manager->RenderCameras();
    EXPECT_EQ(Rendered(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Names(m_Manager->GetOnscreenCameras()), std::vector<std::string>{"second"});
    EXPECT_EQ(Names(m_Manager->GetOffscreenCameras()), std::vector<std::string>{"first"});
    // Outside the loop the move is immediate.
    second->SetTargetTexture(PPtr<RenderTexture>(texture));
    EXPECT_TRUE(m_Manager->GetOnscreenCameras().empty());
    Trace().clear();
    m_Manager->RenderOffscreenCameras();
    // Both cameras draw to the texture now, and the off-screen list follows depth too: 0 before 1.
    EXPECT_EQ(Rendered(), (std::vector<std::string>{"first", "second"}));
}

// Nodes of the OnRenderObject list that record their calls; a node's hook runs inside its call.
struct RenderObjectProbe : RenderObjectListNode
{
    explicit RenderObjectProbe(std::string probeName)
        : RenderObjectListNode(nullptr,
                               [](RenderObjectListNode& node) {
                                   // The list knows only the base node, so the callback casts back
                                   // to reach the name and the hook. That holds because the
                                   // callback is passed in by this constructor alone.
                                   auto& probe = static_cast<RenderObjectProbe&>(node);
                                   Trace().push_back(probe.name + ":OnRenderObject");
                                   if (probe.during)
                                       probe.during();
                               }),
          name(std::move(probeName))
    {
    }
    std::string name;
    std::function<void()> during;
};

TEST_F(CameraLoopTest, OnRenderObjectRunsAfterEachCameraAndSurvivesChangesDuringTheWalk)
{
    ASSERT_EQ(RenderObjectList::Get(), &m_Manager->GetOnRenderObjectList()) << "the render manager installs its list";
    MakeCamera("A", 0);
    MakeCamera("B", 1);
    RenderObjectProbe first("first"), second("second"), third("third"), late("late");
    IntrusiveList& list = m_Manager->GetOnRenderObjectList();
    for (RenderObjectProbe* probe : {&first, &second, &third})
        list.PushBack(*probe);
    // Inside its first call, "first" takes "second" out (not called any more) and adds "late" (called
    // from the next camera on); "third" leaves during its own call and is called no more.
    first.during = [&] {
        second.Unlink();
        list.PushBack(late);
        first.during = nullptr;
    };
    third.during = [&] { third.Unlink(); };
    m_Manager->RenderCameras();
    // In A's walk "second" is unlinked before its turn and "late", though appended during the
    // walk, is not called yet. B's walk finds "first" and "late", the two nodes that remain in the
    // list at the end.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"A:OnPreCull", "A:OnPreRender", "A:OnPostRender", "first:OnRenderObject",
                                                 "third:OnRenderObject", "B:OnPreCull", "B:OnPreRender", "B:OnPostRender",
                                                 "first:OnRenderObject", "late:OnRenderObject"}));
    EXPECT_EQ(list.Size(), 2u);
}

TEST_F(CameraLoopTest, RenderablesShareQueuesAndLeaveWithAllTheirEntries)
{
    struct Probe : Renderable
    {
        void RenderRenderable(int32_t) override {}
    } halo, other;
    m_Manager->AddRenderable(halo, 3000);
    m_Manager->AddRenderable(other, 3000);
    m_Manager->AddRenderable(halo, 1000);
    std::vector<std::pair<int32_t, Renderable*>> entries(m_Manager->GetRenderables().begin(), m_Manager->GetRenderables().end());
    // Entries come out by queue, so 1000 leads although it was added last. One renderable may
    // stand in several queues at once, as halo does here.
    EXPECT_EQ(entries, (std::vector<std::pair<int32_t, Renderable*>>{{1000, &halo}, {3000, &halo}, {3000, &other}}));
    // The render loop's walk draws them by queue, each for the queue it was added at.
    std::vector<std::pair<int32_t, Renderable*>> drawn;
    struct Recorder : Renderable
    {
        std::vector<std::pair<int32_t, Renderable*>>* drawn = nullptr;
        void RenderRenderable(int32_t queue) override { drawn->emplace_back(queue, this); }
    } first, second;
    first.drawn = second.drawn = &drawn;
    m_Manager->AddRenderable(second, 2000);
    m_Manager->AddRenderable(first, 1500);
    {
        // The range takes in every queue used here. halo and other are still registered and get
        // their calls too, but their empty override records nothing, so only the two recorders
        // show up. The inner scope ends the walk before any renderable is removed.
        DrawQueueRenderables walk(0, 5000);
        walk.DrawRemaining();
    }
    EXPECT_EQ(drawn, (std::vector<std::pair<int32_t, Renderable*>>{{1500, &first}, {2000, &second}}));
    // The manager keeps plain pointers to these locals, so each must be removed before it goes out
    // of scope.
    m_Manager->RemoveRenderable(first);
    m_Manager->RemoveRenderable(second);

    // One call takes out both halo entries, at 1000 and at 3000, and leaves the entry that other
    // has in the shared queue 3000.
    m_Manager->RemoveRenderable(halo);
    entries.assign(m_Manager->GetRenderables().begin(), m_Manager->GetRenderables().end());
    EXPECT_EQ(entries, (std::vector<std::pair<int32_t, Renderable*>>{{3000, &other}}));
    m_Manager->RemoveRenderable(other);
    EXPECT_TRUE(m_Manager->GetRenderables().empty());
}

TEST_F(CameraLoopTest, ACameraThatCannotRenderNeitherCullsNorRendersAndMaskZeroStillPreCulls)
{
    Camera* outside = MakeCamera("outside", 0);
    // The target spans 0 to 1 in normalized units, so a rect that starts at 1.2 lies wholly to the
    // right of it.
    outside->SetNormalizedViewportRect(Rectf(1.2f, 0, 1, 1));
    Camera* masked = MakeCamera("masked", 1);
    // A mask of 0 selects no layer, yet the camera can still render: it clears and sends all three
    // messages.
    masked->SetCullingMask(0);
    m_Device.ClearLog();
    m_Manager->RenderCameras();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"masked:OnPreCull", "masked:OnPreRender", "masked:OnPostRender"}));
    EXPECT_EQ(m_Device.CallsOf("Clear").size(), 1u) << "only the masked camera clears";

    // Each false row breaks one condition: a rect off the right edge, a rect off the left edge (-1
    // + 1 ends exactly at 0), no width, near equal to far, near at 0, and no field of view. The
    // last row runs past the target's edge but overlaps it, which is enough to be valid.
    const struct
    {
        Rectf rect;
        float nearClip;
        float farClip;
        float fieldOfView;
        bool valid;
    } rows[] = {
        {{0, 0, 1, 1}, 0.3f, 1000, 60, true},     {{1.2f, 0, 1, 1}, 0.3f, 1000, 60, false},
        {{-1, 0, 1, 1}, 0.3f, 1000, 60, false},   {{0, 0, 0, 1}, 0.3f, 1000, 60, false},
        {{0, 0, 1, 1}, 5, 5, 60, false},          {{0, 0, 1, 1}, 0, 1000, 60, false},
        {{0, 0, 1, 1}, 0.3f, 1000, 0, false},     {{0.5f, 0.5f, 1, 1}, 0.3f, 1000, 60, true},
    };
    for (const auto& row : rows)
    {
        // All four values are set for every row, so none carries over from the row before.
        outside->SetNormalizedViewportRect(row.rect);
        outside->SetNearClipPlane(row.nearClip);
        outside->SetFarClipPlane(row.farClip);
        outside->SetFieldOfView(row.fieldOfView);
        EXPECT_EQ(outside->IsValidToRender(), row.valid)
            << row.rect.x << " " << row.rect.width << " near " << row.nearClip << " far " << row.farClip;
    }
}

TEST_F(CameraLoopTest, NearClipIsRaisedTo001InPerspectiveOnly)
{
    // Left inactive, since the check works on the camera's stored values and needs no loop.
    Camera* camera = MakeCamera("camera", 0, false);
    camera->SetNearClipPlane(0.001f);
    camera->CheckConsistency();
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.01f);
    camera->SetOrthographic(true);
    // Set again because the perspective check has already replaced the value with 0.01. In
    // orthographic mode the same 0.001 is kept.
    camera->SetNearClipPlane(0.001f);
    camera->CheckConsistency();
    EXPECT_FLOAT_EQ(camera->GetNear(), 0.001f);
    camera->SetFarClipPlane(0.0f);
    camera->CheckConsistency();
    // The far plane is held at least 0.01 beyond the near plane. Near is still 0.001, so a far
    // value of 0 becomes 0.001 + 0.01 = 0.011.
    EXPECT_FLOAT_EQ(camera->GetFar(), 0.011f);
}

TEST_F(CameraLoopTest, TheRenderSetsTheViewportMatricesAndClearsWithTheBackground)
{
    Camera* camera = MakeCamera("camera", 0);
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    m_Device.ClearLog();
    m_Manager->RenderCameras();
    const std::vector<std::string> viewports = m_Device.CallsOf("SetViewport");
    ASSERT_FALSE(viewports.empty());
    // 0.5 * 64 = 32 gives both the left edge and the width, while the height stays 64; the aspect
    // checked below is therefore 32 / 64 = 0.5. Only the last viewport call is compared, so
    // earlier ones in the loop do not matter.
    EXPECT_EQ(viewports.back(), "SetViewport(32, 0, 32, 64)");
    ASSERT_EQ(m_Device.CallsOf("Clear").size(), 1u);
    EXPECT_NE(m_Device.CallsOf("Clear")[0].find("0.25"), std::string::npos) << m_Device.CallsOf("Clear")[0];
    EXPECT_FLOAT_EQ(camera->GetAspect(), 0.5f);
    // The device holds the camera's projection.
    const float* projection = m_Device.GetProjectionMatrix();
    // Element 0 is the horizontal scale, which depends on the aspect as well as the field of view,
    // so a projection made for the full window would differ.
    EXPECT_NEAR(projection[0], camera->GetProjectionMatrix().m_Data[0], 1e-6f);
    // Depth only clears depth and stencil; nothing clears nothing.
    camera->SetClearFlags(kCameraClearDepth);
    m_Device.ClearLog();
    m_Manager->RenderCameras();
    ASSERT_EQ(m_Device.CallsOf("Clear").size(), 1u);
    // rfind with position 0 is a prefix test: the recorded call has to begin with the flag value
    // 6.
    EXPECT_EQ(m_Device.CallsOf("Clear")[0].rfind("Clear(6", 0), 0u) << m_Device.CallsOf("Clear")[0];
    camera->SetClearFlags(kCameraClearNothing);
    m_Device.ClearLog();
    m_Manager->RenderCameras();
    EXPECT_TRUE(m_Device.CallsOf("Clear").empty());
}

TEST_F(CameraLoopTest, PixelRectsLayerDistancesViewportPointsAndExplicitClipPlanes)
{
    Camera* camera = MakeCamera("camera", 0);
    // A pixel rect of the 64 x 64 window, then of a 32 x 32 target texture.
    camera->SetPixelRect(Rectf(16, 8, 32, 32));
    // Divided by the window's 64: 16 / 64 = 0.25, 8 / 64 = 0.125 and 32 / 64 = 0.5.
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0.25f, 0.125f, 0.5f, 0.5f));
    EXPECT_EQ(camera->GetPixelRect(), Rectf(16, 8, 32, 32));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f);
    camera->SetTargetTexture(PPtr<RenderTexture>(MakeTexture()));
    camera->SetPixelRect(Rectf(16, 8, 32, 32));
    // The same pixels divided by the texture's 32: 16 / 32 = 0.5, 8 / 32 = 0.25 and 32 / 32 = 1.
    // The result may reach past the target's edge and is not cut off.
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0.5f, 0.25f, 1, 1));
    // An empty pointer makes the window the camera's target again, so the next pixel rect is
    // measured against the window.
    camera->SetTargetTexture(PPtr<RenderTexture>());
    m_Manager->SetWindowRect(Rectf(0, 0, 0, 64));
    camera->SetPixelRect(Rectf(16, 8, 32, 32));
    // A width of 0 cannot be divided by, so the whole rect becomes zero, including the vertical
    // values that could still have been worked out.
    EXPECT_EQ(camera->GetNormalizedViewportRect(), Rectf(0, 0, 0, 0)) << "a target without width";
    // The window and the full viewport are put back because the viewport points and the render
    // below depend on both.
    m_Manager->SetWindowRect(Rectf(0, 0, 64, 64));
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));

    // Exactly 32 layer distances, or nothing changes.
    std::vector<float> distances(32, 0.0f);
    distances[3] = 12.5f;
    EXPECT_TRUE(camera->SetLayerCullDistances(distances.data(), distances.size()));
    EXPECT_FLOAT_EQ(camera->GetLayerCullDistances()[3], 12.5f);
    // Changed before the call that is refused, so that a copy made ahead of the count check would
    // show up: the getter must still give 12.5.
    distances[3] = 1.0f;
    EXPECT_FALSE(camera->SetLayerCullDistances(distances.data(), 31));
    EXPECT_FLOAT_EQ(camera->GetLayerCullDistances()[3], 12.5f);
    EXPECT_STREQ(Camera::kLayerCullDistancesCountMessage, " Array needs to contain exactly 32 floats for layerCullDistances.");

    // The camera at the origin looks down +z: a point ahead is in the viewport's middle, at its
    // distance; a quarter-width viewport keeps the same viewport point.
    bool ok = false;
    Vector3f viewport = camera->WorldToViewportPoint(Vector3f(0, 0, 5), &ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(viewport.x, 0.5f, 1e-5f);
    EXPECT_NEAR(viewport.y, 0.5f, 1e-5f);
    EXPECT_NEAR(viewport.z, 5.0f, 1e-4f);
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.25f, 1));
    viewport = camera->WorldToViewportPoint(Vector3f(0, 0, 5));
    EXPECT_NEAR(viewport.x, 0.5f, 1e-5f);
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));

    // An explicit projection's own clip planes reach "_ProjectionParams"; an oblique one keeps the
    // camera's planes.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 2.0f, 50.0f);
    camera->SetProjectionMatrix(projection);
    // The planes are worked out from the matrix and carry rounding error, so the comparison needs
    // a tolerance, a hundred times wider for the far plane than for the near one.
    EXPECT_NEAR(camera->GetProjectionNear(), 2.0f, 1e-4f);
    EXPECT_NEAR(camera->GetProjectionFar(), 50.0f, 1e-2f);
    // The shader parameter is written during a render, so a loop has to run before it can be read.
    // Its y is the near plane and its z the far plane.
    m_Manager->RenderCameras();
    int index = -1;
    ASSERT_TRUE(LookupBuiltinVector("_ProjectionParams", &index));
    const Vector4f params = m_Device.GetBuiltinParamValues().GetVectorParam(index);
    EXPECT_NEAR(params.y, 2.0f, 1e-4f);
    EXPECT_NEAR(params.z, 50.0f, 1e-2f);
    // A value in row 0, column 2 makes the projection off-centre, which counts as oblique here, so
    // both getters fall back to the camera's own planes.
    projection.Get(0, 2) = 0.25f;
    camera->SetProjectionMatrix(projection);
    EXPECT_FLOAT_EQ(camera->GetProjectionNear(), camera->GetNear());
    EXPECT_FLOAT_EQ(camera->GetProjectionFar(), camera->GetFar());
}

TEST_F(CameraLoopTest, TheRenderTurnsSoftParticlesOffSetsTheReflectionAndChecksHDR)
{
    // Started before the first keyword is created and shut down at the end of the test, because
    // the fixture does not run the shader library.
    ShaderLang::InitShaderLang();
    Camera* camera = MakeCamera("camera", 0);
    const int32_t soft = ShaderKeyword::Create("SOFTPARTICLES_ON");
    // Switched on first, so that finding it off afterwards can only come from the render.
    EnableShaderKeyword(soft);
    m_Manager->RenderCameras();
    EXPECT_FALSE(IsShaderKeywordEnabled(soft));
    // The camera's frame mirrored in its y axis (its transform is the identity).
    const Matrix4x4f* reflection = ShaderLang::GetGlobalProperties()->GetMatrix(ShaderPropertyID("_Reflection").index);
    ASSERT_NE(reflection, nullptr);
    // The expected diagonal is 1, -1, 1, 1 with zeros elsewhere: only row 1, the y axis, changes
    // its sign.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(reflection->Get(r, c), r != c ? 0.0f : r == 1 ? -1.0f : 1.0f) << r << "," << c;
    EXPECT_FALSE(camera->IsHDRPossible()) << "this device marks no HDR render-texture format renderable";

    // At load an HDR camera warns when the device cannot render HDR textures.
    static std::vector<std::string> warnings;
    warnings.clear();
    SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t,
                         int32_t) { warnings.push_back(message); });
    camera->OnLoadedOrCreated(0);
    EXPECT_TRUE(warnings.empty()) << "no HDR, no check";
    camera->SetHDR(true);
    // The same call was silent a moment ago; with the HDR flag set it has to give exactly one
    // message.
    camera->OnLoadedOrCreated(0);
    EXPECT_EQ(warnings, std::vector<std::string>{"HDR RenderTexture format is not supported on this platform. This camera "
                                                 "will render without HDR buffers."});
    ShaderLang::CleanupShaderLang();
}

TEST_F(CameraLoopTest, RenderSettingsFogModeClampsAndAmbientAtHalfIntensity)
{
    auto* settings = static_cast<RenderSettings*>(Object::Produce(RenderSettings::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    ASSERT_NE(settings, nullptr);
    settings->Reset();
    // GetRenderSettings finds the object through this slot. TearDown knows neither the slot nor
    // the object, so the test clears the one and destroys the other itself.
    SetManagerSlot(kRenderSettingsSlot, settings);
    EXPECT_EQ(GetRenderSettings(), settings);

    for (int32_t mode : {1, 2, 3})
    {
        // With fog off the global mode has to be 0 and the factor 0 whatever mode is stored;
        // switching fog on and applying again brings the stored mode through.
        settings->SetFog(false);
        settings->SetFogMode(mode);
        settings->ApplyFog();
        EXPECT_EQ(ShaderLang::GetGlobalFogMode(), 0) << mode;
        EXPECT_EQ(settings->CalcFogFactor(10), 0.0f);
        settings->SetFog(true);
        settings->ApplyFog();
        EXPECT_EQ(ShaderLang::GetGlobalFogMode(), mode);
    }
    settings->SetFogDensity(0.1f);
    // The loop ended with fog on in mode 3. Density 0.1 times distance 10 is 1, so the factor is 1
    // - 1/e, about 0.632.
    EXPECT_NEAR(settings->CalcFogFactor(10), 1.0f - std::exp(-1.0f), 1e-6f);

    const struct
    {
        float density;
        // The density is held between 0 and 1: 1.5 becomes 1, -0.2 becomes 0, and 0.3 passes
        // unchanged.
        float expected;
    } rows[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}};
    for (const auto& row : rows)
    {
        settings->SetFogDensity(row.density);
        settings->CheckConsistency();
        EXPECT_FLOAT_EQ(settings->GetFogDensity(), row.expected) << row.density;
    }

    settings->ApplyAmbient();
    // Half of each component reaches the device, alpha included, so these values stand for a
    // stored grey of 0.2 with an alpha of 1.
    const float expected[4] = {0.1f, 0.1f, 0.1f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(m_Device.lastAmbient[i], expected[i]) << i;
    // Files carry no type trees, so the ambient field is read by position whatever its name was;
    // the former name is registered for readers that match fields by name.
    const auto renames = GetFieldRenameTable().find(std::make_pair("RenderSettings", "m_AmbientLight"));
    ASSERT_NE(renames, GetFieldRenameTable().end());
    EXPECT_EQ(renames->second.count("m_Ambient"), 1u);
    // The fog mode belongs to the shader library and not to the settings object, so destroying the
    // settings would leave the last mode on for later tests.
    ShaderLang::SetGlobalFogMode(0);
    SetManagerSlot(kRenderSettingsSlot, nullptr);
    Object::DestroyObject(settings);
}

TEST_F(CameraLoopTest, LightClampsCookiesAttenuationAndFinalColour)
{
    auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    gameObject->Reset();
    Add<Transform>(gameObject);
    Light* light = Add<Light>(gameObject);
    // Listed for TearDown but never activated, since the checks below use only the light's own
    // values.
    m_GameObjects.push_back(gameObject);

    const struct
    {
        float spotAngle;
        float range;
        float expectedAngle;
        float expectedRange;
    } rows[] = {{200, 5, 179, 5}, {0.5f, -3, 1, 0}, {45, 10, 45, 10}};
    for (const auto& row : rows)
    {
        light->SetSpotAngle(row.spotAngle);
        light->SetRange(row.range);
        light->CheckConsistency();
        EXPECT_FLOAT_EQ(light->GetSpotAngle(), row.expectedAngle) << row.spotAngle;
        EXPECT_FLOAT_EQ(light->GetRange(), row.expectedRange) << row.range;
    }
    // Each value lies outside its limits: bias 20 comes down to 10, softness 0 goes up to 1, and
    // fade 9 comes down to 5.
    light->GetWritableShadows().m_Bias = 20;
    light->GetWritableShadows().m_Softness = 0;
    light->GetWritableShadows().m_SoftnessFade = 9;
    light->CheckConsistency();
    EXPECT_FLOAT_EQ(light->GetShadows().m_Bias, 10);
    EXPECT_FLOAT_EQ(light->GetShadows().m_Softness, 1);
    EXPECT_FLOAT_EQ(light->GetShadows().m_SoftnessFade, 5);

    // A 128 x 64 spot cookie is dropped with its message; a point light drops a 2-D cookie silently.
    RenderTexture* wide = MakeTexture();
    wide->SetWidth(128);
    wide->SetHeight(64);
    std::vector<std::string> reports;
    // The hook captures nothing, so it reaches the local vector through this static pointer, which
    // is set again on every run.
    static std::vector<std::string>* sink = nullptr;
    sink = &reports;
    SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t, int32_t) {
        sink->push_back(message);
    });
    light->SetType(kLightSpot);
    light->SetCookie(PPtr<Texture>(wide));
    light->CheckConsistency();
    EXPECT_TRUE(light->GetCookie().IsNull());
    EXPECT_EQ(reports, std::vector<std::string>{"Spotlight cookies must be square (width and height must be equal)"});
    reports.clear();
    light->SetType(kLightPoint);
    // The check for the spot light has emptied the cookie, so the same texture is set once more to
    // try it on a point light.
    light->SetCookie(PPtr<Texture>(wide));
    light->CheckConsistency();
    EXPECT_TRUE(light->GetCookie().IsNull());
    EXPECT_TRUE(reports.empty());

    // A point light without a cookie: kind 1, keyword "POINT" (index 3).
    light->Precalc();
    EXPECT_EQ(light->GetLightTextureKind(), kLightTexturePoint);
    EXPECT_EQ(light->GetLightKeywordIndex(), 3);
    light->SetType(kLightDirectional);
    // Kind and keyword are worked out from the light's type in Precalc, so it has to run again
    // after the type changes and before they are read.
    light->Precalc();
    EXPECT_EQ(light->GetLightTextureKind(), kLightTextureNone);
    EXPECT_EQ(light->GetLightKeywordIndex(), 1);

    // Intensity 2 with grey 0.5 in gamma space.
    light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    light->SetIntensity(2);
    light->Precalc();
    EXPECT_FLOAT_EQ(light->GetFinalColor().r, 1);
    EXPECT_FLOAT_EQ(light->GetFinalColor().b, 1);
    // Alpha is scaled along with the colour and not limited to 1: 1 * 2 = 2, while each channel
    // gives 0.5 * 2 = 1.
    EXPECT_FLOAT_EQ(light->GetFinalColor().a, 2);

    const struct
    {
        float x;
        float expected;
    } curve[] = {{0, 1}, {0.5f, 1 / 13.5f}, {1, 0}, {2, 0}, {0.82f, 0.5f / 21.5f}};
    for (const auto& row : curve)
        EXPECT_NEAR(LightAttenuationCurve(row.x), row.expected, 2e-4f) << row.x;
    EXPECT_FLOAT_EQ(QuadraticAttenuation(5), 1);
}

TEST_F(CameraLoopTest, TheMainLightIsTheBrightestDirectionalFirstAddedWinsAndRemovalChoosesAgain)
{
    auto makeLight = [&](const char* name, int32_t type, float intensity) {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name);
        Add<Transform>(gameObject);
        Light* light = Add<Light>(gameObject);
        light->SetType(type);
        light->SetIntensity(intensity);
        m_GameObjects.push_back(gameObject);
        // Activated last, so that the light manager judges it by its final type and intensity.
        gameObject->Activate();
        return light;
    };
    LightManager& manager = GetLightManager();
    Light* point = makeLight("point", kLightPoint, 8.0f);
    EXPECT_EQ(manager.GetMainLight(), nullptr) << "only directional lights are main";
    Light* first = makeLight("first", kLightDirectional, 1.0f);
    Light* second = makeLight("second", kLightDirectional, 1.0f);
    EXPECT_EQ(manager.GetMainLight(), first) << "equal scores: the one added first";
    // A shadowed light weighs sixteen-fold; a force-vertex one never leads.
    second->GetWritableShadows().m_Type = 1;
    // Writing through the shadow reference tells the manager nothing, so the light has to be
    // handed over for a new evaluation.
    manager.EvaluateMainLight(*second);
    EXPECT_EQ(manager.GetMainLight(), second);
    // Intensity 1 times 16 for the shadow, against a score of 1 for "first".
    EXPECT_FLOAT_EQ(LightManager::MainLightScore(*second), 16.0f);
    second->SetEnabled(false);
    EXPECT_EQ(manager.GetMainLight(), first) << "the main light left: chosen again";
    first->GetGameObject()->MakeInactive(Zentro::kDeactivateByRequest);
    // "second" is still disabled and the point light is not directional, so no candidate is left.
    EXPECT_EQ(manager.GetMainLight(), nullptr);
    // A light that can never be the main one still belongs to the manager's list.
    EXPECT_TRUE(point->GetListNode().IsLinked());
    second->SetEnabled(true);
    // Enabling is enough to be considered again, and the shadow type set earlier is still in
    // place.
    EXPECT_EQ(manager.GetMainLight(), second);
    GameObject* owner = second->GetGameObject();
    // Taken off the list before it is destroyed, or TearDown would destroy it a second time.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), owner));
    DestroyObjectImmediately(owner);
    EXPECT_EQ(manager.GetMainLight(), nullptr) << "a destroyed main light is replaced (nothing left)";
}
