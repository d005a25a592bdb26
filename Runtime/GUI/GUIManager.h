#pragma once
// The immediate-mode GUI's dispatcher: collects the input events of the touch emulation in a
// first-in first-out queue and, once per frame, hands every queued event and then one repaint to
// every enabled behaviour whose script has OnGUI. Before each event every script runs a layout
// pass in the order of enabling; the scripts are then ordered by the GUI depth they set (stable,
// ascending: the lowest depth is in front). Input goes front to back and stops at the first script
// that uses it; the repaint goes back to front and reaches everyone. The in-game windows have a
// pass of their own in every event, placed in front of the first script of depth 1 or more (the
// back-most script when none is): their input comes just before that script's, and that script's
// end of GUI lays them out and draws them. Main thread only.

#include <cstdint>
#include <deque>
#include <vector>

#include "Runtime/GUI/IDList.h"
#include "Runtime/GUI/InputEvent.h"
#include "Runtime/Utilities/IntrusiveList.h"

class MonoBehaviour;

class GUIManager
{
public:
    struct ScriptRecord
    {
        int32_t depth = 1;
        MonoBehaviour* behaviour = nullptr;
        // The behaviour's ID, taken before its first GUI call: its OnGUI may destroy it.
        int32_t instanceID = 0;
    };

    void QueueEvent(const InputEvent& event);
    // Dispatches every queued event, events queued meanwhile included.
    void ProcessInputEvents();
    // The last event as a repaint, back to front.
    void Repaint();
    // One event to every GUI script; frontToBack for input, false for the repaint.
    void DoGUIEvent(InputEvent& event, bool frontToBack);

    // The behaviours with OnGUI, in the order of enabling (their nodes live in the behaviours).
    IntrusiveList& GetBehaviours() { return m_Behaviours; }
    size_t GetQueuedEventCount() const { return m_Queue.size(); }
    const InputEvent& GetLastEvent() const { return m_LastEvent; }

    int32_t currentDepth = 1;
    bool mouseUsed = false;
    bool inRepaintPass = false;
    int32_t keyboardDirection = 0;
    uint32_t mouseButtonsDown = 0;
    float lastInputTime = 0.0f;
    int32_t keyboardFocusScript = 0;
    // The behaviour whose GUI runs now, and its instance ID: the pointer is not to be followed once
    // its OnGUI may have destroyed it, the ID stays valid to compare.
    MonoBehaviour* currentBehaviour = nullptr;
    int32_t currentBehaviourID = 0;

private:
    bool DoGUIForScript(const ScriptRecord& record, InputEvent& event, bool windows);
    // The in-game windows' part of an event (GUI.BeginWindows in a pass of its own, on the windows'
    // control-ID list); true when a window used the event.
    bool DoWindows(const InputEvent& event);

    IntrusiveList m_Behaviours;
    std::deque<InputEvent> m_Queue;
    std::vector<ScriptRecord> m_Sorted;
    InputEvent m_LastEvent;
    NativeIDList m_WindowsIDList;
};

GUIManager& GetGUIManager();
// The player's hooks: the GUI input step, the repaint and the touch emulation's mouse events.
void GUIManagerProcessInputEvents();
void GUIManagerRepaint();
struct EmulatedMouseEvent;
void GUIManagerQueueEmulatedMouseEvent(const EmulatedMouseEvent& event);
// Frees the manager and its queue at shut-down.
void ReleaseGUIManager();
