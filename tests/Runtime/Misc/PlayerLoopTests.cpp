/*
 * Drives PlayerLoop with hooks that write their names into a shared trace, then compares that
 * trace with the order a step must keep. Passes without a hook are found by a probe that watches
 * engine state for changes. Step stages that state, moves the clock, runs one loop and returns the
 * trace, while ExpectedStep builds the list it has to equal. The hooks are steered through
 * globals, so SetUp has to restore these before each test. A new or moved pass in the loop means a
 * matching change in ExpectedStep.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Misc/PlayerTestSupport.h"
#include "Runtime/Misc/PreloadManager.h"
#include "support/ConsoleCapture.h"

namespace
{
// The lambda captures nothing, so name has to be a literal or a global; a local variable would not
// compile here.
#define RECORD(name) [] { RecordPlayerTrace(name); }

// Captureless hooks can't reach the fixture's members, so tests switch their behaviour through
// these two globals.
bool gDeviceValid = true;
bool gReenterFromGUI = false;

PlayerLoopHooks RecordingHooks()
{
    PlayerLoopHooks hooks;
    hooks.updateWebStreams = RECORD("webStreams");
    hooks.sceneBeginFrame = RECORD("scene.BeginFrame");
    hooks.renderBufferGarbageCollect = RECORD("renderBuffers.GarbageCollect");
    hooks.textMeshGarbageCollect = RECORD("textMeshes.GarbageCollect");
    hooks.audioFixedUpdate = RECORD("audio.FixedUpdate");
    // The two names keep the pass inside a fixed step apart from the one that runs once a frame,
    // which ExpectedStep lists at different places.
    hooks.animationUpdate = [](bool fixed) { RecordPlayerTrace(fixed ? "animation.fixed" : "animation"); };
    hooks.guiDispatchInput = [] {
        RecordPlayerTrace("gui.DispatchInput");
        // The entry is recorded before the nested call, so a refused call leaves the same trace as
        // an ordinary step. A nested loop that did run would come back to this hook and recurse
        // again.
        if (gReenterFromGUI)
            PlayerLoop();
    };
    hooks.updateNavigation = [](float) { RecordPlayerTrace("navigation"); };
    hooks.updateParticleSystems = RECORD("particleSystems");
    hooks.audioUpdate = RECORD("audio.Update");
    hooks.updateLegacyParticles = RECORD("legacyParticles");
    hooks.isDeviceValid = [] { return gDeviceValid; };
    hooks.updateAllRenderers = RECORD("renderers");
    hooks.updateSkinnedMeshes = RECORD("skinnedMeshes");
    hooks.deliverScriptMessages = RECORD("scriptMessages");
    hooks.updateVideoTextures = RECORD("videoTextures");
    hooks.renderOffscreenCameras = RECORD("render.Offscreen");
    hooks.renderCameras = RECORD("render.Cameras");
    hooks.guiRepaint = RECORD("gui.Repaint");
    hooks.sceneEndFrame = RECORD("scene.EndFrame");
    hooks.presentFrame = RECORD("present");
    hooks.screenManagerUpdate = RECORD("screenManager.Update");
    hooks.deliverGameCenterCallback = RECORD("gameCenter");
    // CursorInsideUsesInclusiveBounds takes its edge values from this size, so the two have to
    // change together.
    hooks.getScreenSize = [](int32_t& width, int32_t& height) {
        width = 320;
        height = 480;
    };
    hooks.setCursorInside = [](bool inside) { RecordPlayerTrace(inside ? "cursor inside" : "cursor outside"); };
    hooks.quitPlayer = RECORD("quit");
    return hooks;
}

// The engine's own passes that leave no entry themselves, noted from what they change: the time
// manager's frame count (its update), joystick 0 taking joystick 1's value (the input update's
// merge) and a key pressed this frame no longer reading so (the input's end of frame).
constexpr int32_t kProbeKey = 300;
// Must differ from the 0.0 that Step puts on joystick 0, or the merge would change nothing the
// probe can see.
constexpr float kProbeJoystickValue = 0.5f;

struct EngineState
{
    // The initial values stay in place for a manager that is absent, so a missing time manager
    // reads as frame count -1.
    int32_t frameCount = -1;
    float mergedJoystick = 0.0f;
    bool keyDown = false;
};
// The state as of the last look. Differences from it are what the probe reports, so whoever
// changes the watched state on purpose must refresh it afterwards.
EngineState gNoted;

EngineState ReadEngineState()
{
    EngineState state;
    if (const TimeManager* time = GetTimeManager())
        state.frameCount = time->GetFrameCount();
    if (const InputManager* input = GetInputManager())
    {
        state.mergedJoystick = input->GetJoystickAxis(0, 0);
        state.keyDown = input->GetKeyDown(kProbeKey);
    }
    return state;
}

// Adds an entry for each watched value that changed since the last look. If several passes ran
// between two looks, their entries come out in the order of the checks below: time, input update,
// input end of frame.
void NoteEnginePasses()
{
    const EngineState now = ReadEngineState();
    if (now.frameCount != gNoted.frameCount)
        PlayerTrace().push_back("time.Update");
    if (now.mergedJoystick != gNoted.mergedJoystick)
        PlayerTrace().push_back("input.Update");
    // Only the change from pressed to not pressed counts. A key that becomes pressed is no sign of
    // the end of a frame.
    if (gNoted.keyDown && !now.keyDown)
        PlayerTrace().push_back("input.EndFrame");
    // Without this the next look would report the same changes a second time.
    gNoted = now;
}

// A level-load-like operation that must complete in the next preloading update; its main-thread
// step records itself.
class RecordingOperation : public PreloadManagerOperation
{
public:
    // There is nothing to load, so full progress is reported at once. The trace entry comes later,
    // from IntegrateMainThread.
    void Perform() override { SetProgress(1.0f); }
    void IntegrateMainThread() override
    {
        RecordPlayerTrace("preload.IntegrateMainThread");
        SetComplete();
    }
    bool HasIntegrateMainThread() override { return true; }
    bool MustCompleteNextFrame() override { return true; }
};

// The frame's trace from its start to the fixed steps, the fixed steps (fixedSteps of them) and
// the rest; presentAtStart for every step after the first; withOperation when a preload operation
// that must complete was queued before the step.
std::vector<std::string> ExpectedStep(int fixedSteps, bool firstStep, bool deviceValid = true,
                                      bool withOperation = false)
{
    // Step leaves the mouse position alone, and the position the tests start with counts as inside
    // the screen.
    std::vector<std::string> trace = {"cursor inside"};
    if (!firstStep)
        trace.push_back("present");
    trace.push_back("time.Update");
    trace.push_back("webStreams");
    if (withOperation)
        trace.push_back("preload.IntegrateMainThread");
    for (const char* name :
         {"scene.BeginFrame", "renderBuffers.GarbageCollect", "textMeshes.GarbageCollect", "input.Update", "delayed 4"})
        trace.push_back(name);
    for (int step = 0; step < fixedSteps; ++step)
    {
        // Poses are recorded once, ahead of the first fixed step. Two fixed steps therefore give
        // one such entry and two of PhysicsManager.FixedUpdate, and a frame without fixed steps
        // gives none.
        if (step == 0)
            trace.push_back("PhysicsManager.RecordInterpolationPoses");
        for (const char* name :
             {"audio.FixedUpdate", "scripts.FixedUpdate", "animation.fixed", "PhysicsManager.FixedUpdate", "delayed 1"})
            trace.push_back(name);
    }
    // These run once a frame, even with zero fixed steps. "delayed 2" appears twice, after the
    // scripts' Update and again after their LateUpdate.
    for (const char* name :
         {"PhysicsManager.InterpolatePoses", "gui.DispatchInput", "navigation", "scripts.Update", "delayed 2",
          "animation", "PhysicsManager.UpdateAfterBehaviours", "NetworkManager.NetworkUpdate", "particleSystems",
          "scripts.LateUpdate", "delayed 2", "audio.Update", "legacyParticles"})
        trace.push_back(name);
    // An invalid device removes only the entries under these conditions; renderers, script
    // messages and the update manager stay in the trace.
    if (deviceValid)
        trace.push_back("PhysicsManager.BeforeRendering");
    trace.push_back("renderers");
    if (deviceValid)
        trace.push_back("skinnedMeshes");
    trace.push_back("scriptMessages");
    trace.push_back("updateManager.Update");
    if (deviceValid)
        for (const char* name : {"videoTextures", "render.Offscreen", "render.Cameras", "gui.Repaint", "delayed 32",
                                 "scene.EndFrame"})
            trace.push_back(name);
    if (firstStep)
    {
        // Presents its own frame, then renders the one the next step presents.
        trace.push_back("present");
        // With an invalid device the first step still presents but draws nothing. With a valid one
        // the cameras appear twice in this step, a count FrameStepHonoursPauseAndQuit relies on.
        if (deviceValid)
            for (const char* name : {"render.Offscreen", "render.Cameras", "gui.Repaint"})
                trace.push_back(name);
    }
    trace.push_back("screenManager.Update");
    trace.push_back("input.EndFrame");
    trace.push_back("gameCenter");
    return trace;
}

int CountOf(const std::vector<std::string>& trace, const std::string& name)
{
    // Whole entries are compared, so counting "delayed 2" doesn't pick up "delayed 32".
    return static_cast<int>(std::count(trace.begin(), trace.end(), name));
}

class PlayerLoopTest : public PlayerFixture
{
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        gDeviceValid = true;
        gReenterFromGUI = false;
        PutManager<TimeManager>(kTimeManagerSlot);
        m_Input = PutManager<InputManager>(kInputManagerSlot);
        PutManager(kDelayedCallManagerSlot);
        PutManager(kPhysicsManagerSlot);
        PutManager(kNetworkManagerSlot);
        const PlayerLoopHooks hooks = RecordingHooks();
        SetPlayerLoopHooks(&hooks);

        // One behaviour in the three script passes, another in the update manager's.
        m_Scripts = static_cast<RecordingBehaviour*>(
            Object::Produce(RecordingBehaviour::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_Scripts->name = "scripts";
        m_Scripts->Join(true, false);
        m_UpdateManagerBehaviour = static_cast<RecordingBehaviour*>(
            Object::Produce(RecordingBehaviour::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_UpdateManagerBehaviour->name = "updateManager";
        m_UpdateManagerBehaviour->Join(false, true);
        // Taken once the managers are in their slots and before the probe is installed, so the
        // first look compares against their real starting values.
        gNoted = ReadEngineState();
        PlayerTraceProbe() = &NoteEnginePasses;
    }

    void TearDown() override
    {
        // The preload manager goes before the base fixture is torn down.
        DestroyPreloadManager();
        PlayerFixture::TearDown();
    }

    // One step after the clock moved by seconds; returns its trace, the engine's own passes noted
    // among the hooks' entries. withOperation queues an operation that must complete in the step
    // (the loading thread takes up to its poll interval to pick it up).
    std::vector<std::string> Step(double seconds, bool withOperation = false)
    {
        // The clock moves before the loop runs, so the step sees these seconds as the time passed
        // since the previous one.
        m_Clock.m_Now += seconds;
        // What the probe watches: a pressed key, joystick 1 moved and joystick 0 not merged yet.
        m_Input->SetKeyState(kProbeKey, false);
        // The release just before makes this a new press even when an earlier step left the key
        // held; a key that merely stays down would not read as pressed this frame.
        m_Input->SetKeyState(kProbeKey, true);
        m_Input->SetJoystickAxis(1, 0, kProbeJoystickValue);
        // Back to zero, so that the merge shows as a change from 0.0 to 0.5 in every step, not
        // just the first.
        m_Input->SetJoystickAxis(0, 0, 0.0f);
        if (withOperation)
        {
            auto* operation = new RecordingOperation();
            GetPreloadManager().AddToQueue(operation);
            // Gives up the creator's own reference; from here on the queue accounts for the
            // operation.
            operation->Release();
        }
        // Has to follow the staging above, or the key press and the joystick reset would be taken
        // for changes made by the loop.
        gNoted = ReadEngineState();
        PlayerTrace().clear();
        PlayerLoop();
        // One more look, for a change made after the last recorded entry.
        NoteEnginePasses();
        return PlayerTrace();
    }

    InputManager* m_Input = nullptr;
    RecordingBehaviour* m_Scripts = nullptr;
    RecordingBehaviour* m_UpdateManagerBehaviour = nullptr;
};
}

TEST_F(PlayerLoopTest, StepsRunInTheFixedOrder)
{
    // The first step presents at its end; it runs the fixed step that starts the fixed clock.
    const std::vector<std::string> first = Step(0.0, true);
    // The number of fixed steps comes from the trace itself, so this line checks only the order;
    // the next one pins the number to 1.
    EXPECT_EQ(first, ExpectedStep(CountOf(first, "PhysicsManager.FixedUpdate"), true, true, true));
    EXPECT_EQ(CountOf(first, "PhysicsManager.FixedUpdate"), 1);

    // Later steps present the previous frame at their start; 0.05 s holds two fixed steps of 0.02.
    Step(0.02);
    const std::vector<std::string> later = Step(0.05, true);
    EXPECT_EQ(CountOf(later, "PhysicsManager.FixedUpdate"), 2);
    EXPECT_EQ(later, ExpectedStep(2, false, true, true));
    // One count for each of the three Step calls above.
    EXPECT_EQ(GetPlayerFrameCounter(), 3);
}

TEST_F(PlayerLoopTest, StepWithoutDueFixedStepStillInterpolates)
{
    Step(0.0);
    Step(0.02);
    // A millisecond is well short of the 0.02 s a fixed step needs, so none falls due in this
    // frame.
    const std::vector<std::string> trace = Step(0.001);
    EXPECT_EQ(CountOf(trace, "PhysicsManager.FixedUpdate"), 0);
    EXPECT_EQ(CountOf(trace, "PhysicsManager.RecordInterpolationPoses"), 0);
    // The expected list for zero fixed steps still holds PhysicsManager.InterpolatePoses, which is
    // the point of this test.
    EXPECT_EQ(trace, ExpectedStep(0, false));
}

TEST_F(PlayerLoopTest, StoppedTimeRefreshesPhysicsEveryStep)
{
    GetTimeManager()->SetTimeScale(0.0f);
    Step(0.0);
    for (int i = 0; i < 2; ++i)
    {
        const std::vector<std::string> trace = Step(0.05);
        // With time stopped no fixed step falls due, so physics gets one refresh a frame in its
        // place.
        EXPECT_EQ(CountOf(trace, "PhysicsManager.RefreshWhileTimeStopped"), 1);
        EXPECT_EQ(CountOf(trace, "PhysicsManager.FixedUpdate"), 0);
        EXPECT_EQ(CountOf(trace, "delayed 2"), 2); // Update and LateUpdate still run
    }
}

TEST_F(PlayerLoopTest, RecursiveCallIsRefusedAndTheStepGoesOn)
{
    Step(0.0);
    gReenterFromGUI = true;
    ConsoleCapture console;
    const std::vector<std::string> trace = Step(0.02);
    const std::string output = console.Take();
    EXPECT_NE(output.find("PlayerLoop called recursively!"), std::string::npos) << output;
    EXPECT_NE(output.find("Runtime/Misc/Player"), std::string::npos) << output;
    // Equality with an ordinary step shows that the refused call added no entry and that the outer
    // step ran on to its end.
    EXPECT_EQ(trace, ExpectedStep(CountOf(trace, "PhysicsManager.FixedUpdate"), false));
    // PlayerLoop was entered three times, twice by Step and once by the hook, but the refused
    // entry isn't counted.
    EXPECT_EQ(GetPlayerFrameCounter(), 2);
}

TEST_F(PlayerLoopTest, InvalidDeviceUpdatesTheWorldButSkipsRendering)
{
    gDeviceValid = false;
    ConsoleCapture console;
    const std::vector<std::string> first = Step(0.0);
    const std::vector<std::string> later = Step(0.02);
    const std::string output = console.Take();
    EXPECT_EQ(first, ExpectedStep(CountOf(first, "PhysicsManager.FixedUpdate"), true, false));
    // Presenting is still expected at the start of this step, although the step before it rendered
    // nothing.
    EXPECT_EQ(later, ExpectedStep(CountOf(later, "PhysicsManager.FixedUpdate"), false, false));
    EXPECT_NE(output.find("Skipped rendering frame because GfxDevice is in invalid state (device lost)"),
              std::string::npos);
}

TEST_F(PlayerLoopTest, MissingManagersAreSkipped)
{
    SetManagerSlot(kPhysicsManagerSlot, nullptr);
    SetManagerSlot(kNetworkManagerSlot, nullptr);
    SetManagerSlot(kDelayedCallManagerSlot, nullptr);
    const std::vector<std::string> trace = Step(0.0);
    for (const std::string& entry : trace)
    {
        EXPECT_EQ(entry.find("PhysicsManager."), std::string::npos) << entry;
        EXPECT_EQ(entry.find("NetworkManager."), std::string::npos) << entry;
        EXPECT_EQ(entry.find("delayed"), std::string::npos) << entry;
    }
    // This is the last entry of a step, so finding it shows that the loop got past each empty
    // slot.
    EXPECT_EQ(CountOf(trace, "gameCenter"), 1);
}

TEST_F(PlayerLoopTest, CursorInsideUsesInclusiveBounds)
{
    const struct
    {
        float x, y;
        const char* expected;
    } rows[] = {{0, 0, "cursor inside"},     {320, 480, "cursor inside"}, {-1, 10, "cursor outside"},
                {10, -0.5f, "cursor outside"}, {321, 10, "cursor outside"}, {10, 481, "cursor outside"}};
    for (const auto& row : rows)
    {
        m_Input->SetMousePosition(Vector2f(row.x, row.y));
        PlayerTrace().clear();
        UpdateMouseInsideScreen();
        EXPECT_EQ(PlayerTrace(), std::vector<std::string>{row.expected}) << row.x << "," << row.y;
    }
}

TEST_F(PlayerLoopTest, TextFieldGainingFocusResetsInputAtTheEnd)
{
    Step(0.0);
    m_Input->SetKeyState(97, true);
    PlayerLoopHooks hooks = RecordingHooks();
    // Focus arrives in the middle of the step, after the loop has started and before its end, as
    // it would from a script.
    hooks.deliverScriptMessages = [] { GetInputManager()->SetTextFieldInput(true); };
    SetPlayerLoopHooks(&hooks);
    Step(0.02);
    // The flag went from off to on within the step, so the key held since before it no longer
    // reads as down.
    EXPECT_FALSE(m_Input->GetKey(97));

    // Focus held from the start of the step: nothing is reset.
    m_Input->SetKeyState(98, true);
    Step(0.02);
    // The hook sets the flag again, but it was already on when this step began, so there is no
    // gain of focus and the key stays held.
    EXPECT_TRUE(m_Input->GetKey(98));
}

TEST_F(PlayerLoopTest, FrameStepHonoursPauseAndQuit)
{
    PutManager(kBuildSettingsSlot);
    SetPlayerPause(kPlayerPaused);
    PlayerTrace().clear();
    PlayerFrameStep();
    EXPECT_TRUE(PlayerTrace().empty());
    // A paused player doesn't enter the loop at all, so the counter stays at zero too.
    EXPECT_EQ(GetPlayerFrameCounter(), 0);

    SetPlayerPause(kPlayerRunning);
    m_Input->SetQuitRequested(true);
    PlayerTrace().clear();
    PlayerFrameStep();
    // Fatal on failure, because back() on an empty trace is undefined.
    ASSERT_FALSE(PlayerTrace().empty());
    EXPECT_EQ(PlayerTrace().back(), "quit"); // after the whole step, rendering included
    // This is the first step that really runs, so it renders once for its own frame and once for
    // the next.
    EXPECT_EQ(CountOf(PlayerTrace(), "render.Cameras"), 2);
}

TEST_F(PlayerLoopTest, EffectiveTargetFrameRate)
{
    const struct
    {
        int32_t target;
        int32_t expected;
    } rows[] = {{-1, 1000}, {0, 1000}, {1, 1}, {30, 30}, {1000, 1000}, {5000, 1000}};
    for (const auto& row : rows)
    {
        SetTargetFrameRate(row.target);
        // The value set is kept as it is; only the effective rate is limited. A target of 5000
        // reads back as 5000 but gives 1000, and zero or a negative target also gives 1000.
        EXPECT_EQ(GetTargetFrameRate(), row.target);
        EXPECT_EQ(GetEffectiveTargetFrameRate(), row.expected) << row.target;
    }
}
