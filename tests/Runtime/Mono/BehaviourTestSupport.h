#pragma once
// The script-component tests' fixture: the engine classes with the script component, a time
// manager on a fake clock, a delayed-call manager, the main bundle's engine assembly with the
// behaviour fixtures loaded, and a frame driver that runs the player loop's points and tells the
// managed trace where it is ("update/2").

#include <mono/metadata/object.h>

#include <string>
#include <vector>

#include "MonoTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"

class MonoBehaviour;

// A clock that moves only when the test moves it.
class ManualClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 100.0;
};

class BehaviourFixture : public ScriptHostFixture
{
protected:
    void AddNativeClasses(std::vector<NativeClassRegistration>& natives) override;
    void SetUp() override;
    void TearDown() override;

public:
    static constexpr double kFrameSeconds = 0.02;

    Zentro::GameObject* MakeGameObject(const std::string& name, bool active = true);
    // A script component of the fixture class on the game object (null: none), its script's
    // execution order set first; joins as a component added from code does.
    MonoBehaviour* AddBehaviour(Zentro::GameObject* gameObject, const std::string& className, int32_t order = 0);
    // The engine's order for a component: deactivation, destruction hook, detachment, deletion.
    void DestroyBehaviour(MonoBehaviour* behaviour);
    // Makes child a child of parent (both get a transform on first use).
    void Parent(Zentro::GameObject* child, Zentro::GameObject* parent);

    void RunFrame();
    void RunFrames(int count);
    // The trace so far, emptied.
    std::string TakeTrace();
    MonoClass* FixtureClass(const char* name);
    // Calls a static method of a fixture class with one argument.
    void CallStatic(const char* className, const char* method, MonoObject* argument);
    MonoObject* NewString(const char* text);

    MonoManager* m_Manager = nullptr;
    ManualClock m_Clock;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    std::vector<MonoBehaviour*> m_Behaviours;
    std::vector<Zentro::GameObject*> m_GameObjects;
    int m_Frame = 0;

private:
    void Point(const char* point);
    void Pass(const char* point, int32_t mode);
};

// The engine's destruction order for a script component (also the fixtures' DestroyComponent body).
void DestroyScriptComponent(MonoBehaviour* behaviour);
