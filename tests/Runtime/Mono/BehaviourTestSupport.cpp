/*
 * Runs script components through a hand-driven player loop and records where each managed callback
 * happens. SetUp loads the fixture assemblies, installs the time and delayed-call managers and
 * runs frame 0, so a test starts at frame 1 with an empty trace. RunFrame names each point to the
 * managed Trace class before running the managers of that point, and TakeTrace returns what was
 * recorded. Components are tracked in m_Behaviours, which s_LiveBehaviours exposes to
 * DestroyScriptComponent, so a component destroyed from a script also leaves the fixture's list.
 */
#include "BehaviourTestSupport.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>

#include <algorithm>

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "support/ConsoleCapture.h"

using Zentro::GameObject;

namespace
{
// Set while a fixture runs, so that the fixtures' internal calls can forget destroyed components.
std::vector<MonoBehaviour*>* s_LiveBehaviours = nullptr;

void DestroyComponentBody(MonoObject* behaviour)
{
    // A managed object with no native component behind it is ignored.
    auto* native = static_cast<MonoBehaviour*>(ScriptingObjectToNative(behaviour));
    if (native != nullptr)
        DestroyScriptComponent(native);
}

void SetEnabledBody(MonoObject* behaviour, MonoBoolean enabled)
{
    if (auto* native = static_cast<MonoBehaviour*>(ScriptingObjectToNative(behaviour)))
        native->SetEnabled(enabled != 0);
}

void RegisterBehaviourFixtureCalls()
{
    // Mono finds an internal call by this text, namespace and class before the colons and method
    // after them, so it must match the declaration in the fixture assembly.
    mono_add_internal_call("Fixtures.Native::DestroyComponent", reinterpret_cast<const void*>(&DestroyComponentBody));
    mono_add_internal_call("Fixtures.Native::SetEnabled", reinterpret_cast<const void*>(&SetEnabledBody));
}

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// environment and deletes it.
testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new ScriptRuntimeEnvironment(ZENTRO_TEST_BUNDLE, &RegisterBehaviourFixtureCalls));

const std::vector<std::string> kAssemblies = {"ZentroEngine.dll", "SecondEntry.dll", "BehaviourFixtures.dll"};
}

// A component on a game object is deactivated while still attached, then gets its destruction
// hook, and only then is detached and deleted. Without a game object only the hook and the
// deletion remain. The pointer is dead when this returns.
void DestroyScriptComponent(MonoBehaviour* behaviour)
{
    if (GameObject* gameObject = behaviour->GetGameObject())
    {
        if (gameObject->IsActive())
            behaviour->Deactivate(Zentro::kDeactivateForComponentDestruction);
        behaviour->WillDestroyComponent();
        gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(behaviour));
    }
    else
        behaviour->WillDestroyComponent();
    // The list must drop the pointer before the object dies, because TearDown destroys whatever is
    // still listed.
    if (s_LiveBehaviours != nullptr)
        std::erase(*s_LiveBehaviours, behaviour);
    Object::DestroyObject(behaviour);
}

void BehaviourFixture::AddNativeClasses(std::vector<NativeClassRegistration>& natives)
{
    const std::vector<NativeClassRegistration> added = {
        {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
        {MonoBehaviour::kClassID, &MonoBehaviour::RegisterClassInfo, &MonoBehaviour::InitializeClass,
         &MonoBehaviour::CleanupClass},
        {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
        {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
        {DelayedCallManager::kClassID, &DelayedCallManager::RegisterClassInfo, nullptr, nullptr},
    };
    // Inherited rows with the same class IDs are dropped first, so each of these classes is
    // registered once, with the callbacks given here.
    std::erase_if(natives, [&](const NativeClassRegistration& row) {
        return std::any_of(added.begin(), added.end(), [&](const auto& mine) { return mine.classID == row.classID; });
    });
    natives.insert(natives.end(), added.begin(), added.end());
}

void BehaviourFixture::SetUp()
{
    ScriptHostFixture::SetUp();
    // From here on DestroyScriptComponent removes components from this fixture's list.
    s_LiveBehaviours = &m_Behaviours;
    {
        // Keeps the messages of the assembly load off the test's console; the captured text is
        // dropped.
        ConsoleCapture capture;
        m_Manager = LoadManager(kAssemblies);
        capture.Take();
    }
    ASSERT_NE(m_Manager, nullptr);
    ASSERT_NE(FixtureClass("Trace"), nullptr) << "BehaviourFixtures.dll did not load";
    // The static time source now points at a member of this fixture, so TearDown has to clear it
    // before the fixture goes away.
    TimeManager::SetTimeSource(&m_Clock);
    m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    ASSERT_NE(m_Time, nullptr);
    SetManagerSlot(kTimeManagerSlot, m_Time);
    m_Calls = static_cast<DelayedCallManager*>(
        Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    ASSERT_NE(m_Calls, nullptr);
    SetManagerSlot(kDelayedCallManagerSlot, m_Calls);
    // Frame 0 takes the clock's first fixed step, so that every later frame has exactly one.
    RunFrame();
    TakeTrace();
}

void BehaviourFixture::TearDown()
{
    // Components first (their coroutines go with them, releasing calls), then the managers.
    while (!m_Behaviours.empty())
        DestroyScriptComponent(m_Behaviours.back());
    s_LiveBehaviours = nullptr;
    for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
    {
        GameObject* gameObject = *it;
        // Takes the components that are left, such as the transforms Parent adds. Each is detached
        // before it is deleted, so the game object never lists a dead one.
        while (gameObject->GetComponentCount() > 0)
        {
            Object* component = gameObject->GetComponentAt(0);
            gameObject->RemoveComponentAtIndex(0);
            Object::DestroyObject(component);
        }
        Object::DestroyObject(gameObject);
    }
    m_GameObjects.clear();
    // The slot is emptied before its manager is destroyed, so it never holds a dead pointer.
    SetManagerSlot(kDelayedCallManagerSlot, nullptr);
    Object::DestroyObject(m_Calls);
    SetManagerSlot(kTimeManagerSlot, nullptr);
    Object::DestroyObject(m_Time);
    TimeManager::SetTimeSource(nullptr);
    ScriptHostFixture::TearDown();
}

GameObject* BehaviourFixture::MakeGameObject(const std::string& name, bool active)
{
    auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    // Listed at once, so TearDown owns the object whatever the test does with it.
    m_GameObjects.push_back(gameObject);
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    if (active)
        gameObject->Activate();
    return gameObject;
}

MonoBehaviour* BehaviourFixture::AddBehaviour(GameObject* gameObject, const std::string& className, int32_t order)
{
    MonoScript* script = MakeScript(className, "Fixtures", "BehaviourFixtures.dll");
    EXPECT_NE(script->GetScriptClass(), nullptr) << className;
    // Set before the component gets its script and joins the game object, so the order is already
    // in place when it is added.
    script->SetExecutionOrder(order);
    auto* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    m_Behaviours.push_back(behaviour);
    behaviour->SetScript(script);
    // Adding to a game object is the usual way in; a component without one is told directly that
    // it was created at run time.
    if (gameObject != nullptr)
        gameObject->AddComponentInternal(behaviour);
    else
        behaviour->OnLoadedOrCreated(kCreatedAtRuntime);
    return behaviour;
}

void BehaviourFixture::DestroyBehaviour(MonoBehaviour* behaviour)
{
    DestroyScriptComponent(behaviour);
}

void BehaviourFixture::Parent(GameObject* child, GameObject* parent)
{
    // Finds the object's transform or adds one. TearDown later deletes it with the object's other
    // components.
    auto transformOf = [&](GameObject* gameObject) {
        auto* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID));
        if (transform == nullptr)
        {
            transform = static_cast<Transform*>(Object::Produce(Transform::kClassID, 0, kMemBaseObject, kCreationModeNormal));
            transform->Reset();
            gameObject->AddComponentInternal(transform);
        }
        return transform;
    };
    ASSERT_TRUE(transformOf(child)->SetParent(transformOf(parent), Transform::kWorldPositionStays));
}

void BehaviourFixture::Point(const char* point)
{
    const std::string text = std::string(point) + "/" + std::to_string(m_Frame);
    // A reference-type argument goes into the array as the object pointer itself, not as the
    // address of a variable holding it.
    void* arguments[1] = {mono_string_new(mono_domain_get(), text.c_str())};
    CallStaticMethodByName(FixtureClass("Trace"), "SetPoint", arguments);
}

// The point is named before the calls run, so whatever they trace carries this label.
void BehaviourFixture::Pass(const char* point, int32_t mode)
{
    Point(point);
    m_Calls->Update(mode);
}

// Plays one frame in a fixed order: frame start, fixed steps, update, late update, frame end.
// Frame-rate calls get two passes, told apart in the trace as afterUpdate and afterLate.
void BehaviourFixture::RunFrame()
{
    m_Time->Update();
    // Time follows the frame number and not the manual clock, which does not move here: frame 3 is
    // at 0.06 seconds.
    m_Time->SetTime(m_Frame * kFrameSeconds);
    Pass("frameStart", kRunAtFrameStart);
    while (m_Time->StepFixedTime())
    {
        Point("fixedUpdate");
        FixedBehaviourManager::Instance().Update();
        Pass("fixed", kRunAfterFixedStep);
    }
    Point("update");
    BehaviourManager::Instance().Update();
    Pass("afterUpdate", kRunAtFrameRate);
    Point("lateUpdate");
    LateBehaviourManager::Instance().Update();
    Pass("afterLate", kRunAtFrameRate);
    Pass("frameEnd", kRunAtFrameEnd);
    // Set before the counter moves, so anything a test triggers after frame 2 is traced as
    // "between/2".
    Point("between");
    ++m_Frame;
}

void BehaviourFixture::RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
        RunFrame();
}

std::string BehaviourFixture::TakeTrace()
{
    MonoObject* taken = CallStaticMethodByName(FixtureClass("Trace"), "Take", nullptr);
    return ScriptingStringToCpp(reinterpret_cast<MonoString*>(taken));
}

// Returns null before the manager is loaded; SetUp also takes null as the sign that the fixture
// assembly is missing.
MonoClass* BehaviourFixture::FixtureClass(const char* name)
{
    return m_Manager != nullptr ? m_Manager->FindClass(name, "Fixtures") : nullptr;
}

void BehaviourFixture::CallStatic(const char* className, const char* method, MonoObject* argument)
{
    MonoClass* klass = FixtureClass(className);
    ASSERT_NE(klass, nullptr) << className;
    // A null argument still counts as one argument and reaches the method as a managed null.
    void* arguments[1] = {argument};
    CallStaticMethodByName(klass, method, arguments);
}

MonoObject* BehaviourFixture::NewString(const char* text)
{
    return reinterpret_cast<MonoObject*>(mono_string_new(mono_domain_get(), text));
}
