/*
 * Collects input events and hands them, and later a repaint, to the GUI scripts. QueueEvent stores
 * events and button state, ProcessInputEvents drains the queue, and both it and Repaint end in
 * DoGUIEvent. That routine runs a layout pass to learn each script's depth, sorts the scripts by
 * it, and then sends the real event through DoGUIForScript and DoWindows. Between these steps
 * scripts are carried by instance ID and resolved again, because managed code run in between can
 * destroy them.
 */
#include "Runtime/GUI/GUIManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Input/EmulatedMouseEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
GUIManager* gManager = nullptr;

// May give null; the callers test the result before they invoke it.
MonoMethod* CommonMethod(int32_t index)
{
    return GetMonoManager().GetCommonClasses().GetMethod(index);
}

void CallWithInt(int32_t index, int32_t value)
{
    if (MonoMethod* method = CommonMethod(index))
    {
        // Arguments go in as an array of addresses; the parameter's own storage lasts until the
        // call returns.
        void* arguments[] = {&value};
        CallStaticMethod(method, arguments);
    }
}

float RealtimeSinceStartup()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.0f;
}
}

// Built on first use, so a call after ReleaseGUIManager starts again with an empty queue and no
// behaviours.
GUIManager& GetGUIManager()
{
    if (gManager == nullptr)
    {
        gManager = new GUIManager();
        // Points into the manager, so it must be set and cleared together with it.
        GUIBehaviourList::gInstalled = &gManager->GetBehaviours();
    }
    return *gManager;
}

void ReleaseGUIManager()
{
    if (gManager == nullptr)
        return;
    // Cleared before the delete, which would leave it pointing into freed memory.
    GUIBehaviourList::gInstalled = nullptr;
    delete gManager;
    gManager = nullptr;
}

void GUIManager::QueueEvent(const InputEvent& event)
{
    switch (event.type)
    {
    case kGUIMouseMove:
        // A move is not dispatched. It only replaces the event Repaint copies, so the repaint sees
        // the current pointer position.
        m_LastEvent = event;
        return;
    case kGUIIgnore:
        return;
    case kGUIMouseDown:
        // One bit per button: button 0 is value 1, button 2 is value 4. The mask keeps the shift
        // below 32, where it is defined.
        mouseButtonsDown |= 1u << (uint32_t(event.button) & 31u);
        break;
    case kGUIMouseUp:
        mouseButtonsDown &= ~(1u << (uint32_t(event.button) & 31u));
        break;
    default:
        break;
    }
    // Drags, key releases and scrolling do not count as new input here.
    if (event.type == kGUIMouseDown || event.type == kGUIMouseUp || event.type == kGUIKeyDown)
        lastInputTime = RealtimeSinceStartup();
    m_LastEvent = event;
    m_Queue.push_back(event);
}

void GUIManager::ProcessInputEvents()
{
    while (!m_Queue.empty())
    {
        // Copied and popped before the dispatch, since DoGUIEvent rewrites the event's type and
        // scripts may queue more events while it runs.
        InputEvent event = m_Queue.front();
        m_Queue.pop_front();
        DoGUIEvent(event, true);
    }
}

void GUIManager::Repaint()
{
    // Text fields set the flag again while they draw.
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(false);
    // A copy, so that m_LastEvent keeps its own type.
    InputEvent repaint = m_LastEvent;
    repaint.type = kGUIRepaint;
    DoGUIEvent(repaint, false);
}

// The record's pointer is followed without a test, so the caller must have resolved it just
// before. The current behaviour is set only around the call and is reset to none, not to an
// earlier value, so calls must not be nested.
bool GUIManager::DoGUIForScript(const ScriptRecord& record, InputEvent& event, bool windows)
{
    currentBehaviour = record.behaviour;
    currentBehaviourID = record.instanceID;
    const bool used = record.behaviour->DoGUI(event, true, true, windows, 0);
    currentBehaviour = nullptr;
    currentBehaviourID = 0;
    return used;
}

// Works on a managed copy, so the caller's event stays as it was and the result is the only sign
// that a window used it. Without the managed method, event or list it reports the event as unused.
bool GUIManager::DoWindows(const InputEvent& event)
{
    const CommonScriptingClasses& common = GetMonoManager().GetCommonClasses();
    MonoMethod* beginWindows = common.GetMethod(kCommonBeginWindows);
    if (beginWindows == nullptr)
        return false;
    MonoObject* managedEvent = NewManagedEvent(event);
    MonoObject* idList = NewManagedIDList(&m_WindowsIDList);
    if (managedEvent == nullptr || idList == nullptr)
        return false;
    CallManagedBeginGUI(managedEvent, 0, 0, true, idList);
    int32_t skinMode = 0, instanceID = 0;
    // Values are passed by address, the managed list as the object itself.
    void* arguments[] = {&skinMode, idList, &instanceID};
    CallStaticMethod(beginWindows, arguments);
    // The pass is closed as a script's is, so no GUI call outside OnGUI finds it still open (also
    // when a window function failed).
    if (MonoMethod* end = common.GetMethod(kCommonEndGUI))
    {
        mono_bool endLayout = false, windows = false;
        void* endArguments[] = {&endLayout, &windows, idList};
        CallStaticMethod(end, endArguments);
    }
    // Managed code marks a used event by changing its type, so the fields are read back to find
    // out.
    InputEvent after;
    ReadManagedEvent(managedEvent, after);
    return after.type == kGUIUsed;
}

void GUIManager::DoGUIEvent(InputEvent& event, bool frontToBack)
{
    // While a user-authorization request is open, its dialog takes every event alone.
    Zentro::Component* dialog = UserAuthorizationManager::Instance().GetAuthorizationDialog();
    if (m_Behaviours.IsEmpty() && dialog == nullptr)
    {
        // Nobody can use the event, so a true from an earlier one must not stay.
        mouseUsed = false;
        return;
    }
    // Kept because the layout pass overwrites event.type; it is put back before the real pass.
    const int32_t ownType = event.type;
    int32_t direction = 0;
    // Character 25 is accepted beside the tab, 9. Shift alone decides the direction: -1 with it, 1
    // without. The search opened here is ended after the scripts have run, if none used the key.
    if (ownType == kGUIKeyDown && (event.character == 9 || event.character == 25))
    {
        direction = (event.modifiers & kGUIShift) != 0 ? -1 : 1;
        if (MonoMethod* begin = CommonMethod(kCommonBeginTabControlSearch))
            CallStaticMethod(begin, nullptr);
    }

    // Instance IDs, so a behaviour destroyed by an earlier script's GUI is skipped.
    std::vector<int32_t> candidates;
    if (dialog != nullptr)
        candidates.push_back(dialog->GetInstanceID());
    else
        for (IntrusiveListNode* node = m_Behaviours.Front(); node != m_Behaviours.End(); node = node->m_Next)
            candidates.push_back(static_cast<ListNode<MonoBehaviour>*>(node)->GetData()->GetInstanceID());
    if (candidates.empty())
        return;

    event.type = kGUILayout;
    DoWindows(event);
    m_Sorted.clear();
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        MonoBehaviour* behaviour = PPtr<MonoBehaviour>(candidates[i]).Resolve();
        if (behaviour == nullptr)
            continue;
        // This field brings the script's depth back. Without the reset, a script that sets no
        // depth would inherit the one before it.
        currentDepth = 1;
        ScriptRecord record{1, behaviour, candidates[i]};
        DoGUIForScript(record, event, i + 1 == candidates.size());
        record.depth = currentDepth;
        m_Sorted.push_back(record);
    }
    // Scripts enabled as A, B, C with depths 1, 0, 1 become B, A, C: input starts at B, the
    // repaint at C.
    std::stable_sort(m_Sorted.begin(), m_Sorted.end(),
                     [](const ScriptRecord& a, const ScriptRecord& b) { return a.depth < b.depth; });
    // The records hold pointers: a script's GUI may destroy another behaviour, so each is checked
    // again by its instance ID before its turn.
    std::vector<int32_t> ids;
    for (const ScriptRecord& record : m_Sorted)
        ids.push_back(record.instanceID);

    bool focusTookPart = false;
    for (int32_t id : ids)
        focusTookPart = focusTookPart || id == keyboardFocusScript;
    // When the script holding the keyboard focus took no part, the focus passes to the front-most
    // one.
    if (!focusTookPart && !ids.empty())
        keyboardFocusScript = ids.front();
    event.type = ownType;

    bool used = false;
    const size_t count = m_Sorted.size();
    if (frontToBack)
    {
        bool windowsDone = false;
        for (size_t i = 0; i < count && !used; ++i)
        {
            ScriptRecord record = m_Sorted[i];
            if (PPtr<MonoBehaviour>(ids[i]).Resolve() == nullptr)
                continue;
            bool windows = false;
            // With depths 0, 1, 2 the windows come before the second script; with -1, 0 before the
            // last one.
            if (!windowsDone && (i + 1 == count || record.depth >= 1))
            {
                // The windows take the event just before this script; a window that uses it
                // stops it there.
                if (DoWindows(event))
                {
                    used = true;
                    break;
                }
                // Allows one windows pass per event and tells this script that the windows belong
                // to its turn.
                windowsDone = windows = true;
            }
            // Resolved after the windows pass, whose window functions may have destroyed it.
            record.behaviour = PPtr<MonoBehaviour>(ids[i]).Resolve();
            if (record.behaviour == nullptr)
                continue;
            used = DoGUIForScript(record, event, windows);
        }
        // A press nobody used takes the keyboard from its control: control IDs start at 1, so 0
        // matches none.
        if (ownType == kGUIMouseDown && !used)
            CallWithInt(kCommonSetKeyboardControl, 0);
        // Gathers over several events: a used press followed by an unused release stays true until
        // the next repaint clears it.
        if (ownType == kGUIMouseDown || ownType == kGUIMouseUp)
            mouseUsed = mouseUsed || used;
    }
    else
    {
        inRepaintPass = true;
        mouseUsed = false;
        DoWindows(event);
        bool windowsDone = false;
        for (size_t i = count; i-- > 0;)
        {
            ScriptRecord record = m_Sorted[i];
            record.behaviour = PPtr<MonoBehaviour>(ids[i]).Resolve();
            if (record.behaviour == nullptr)
                continue;
            // i counted from the back, 1-based: the last is the front-most record.
            bool windows = false;
            // Picks the same script as the input pass. With depths 0, 1, 2 the walk passes index 2
            // and stops at index 1, whose neighbour in front has depth 0.
            if (!windowsDone && (i == 0 || m_Sorted[i - 1].depth <= 0))
                windowsDone = windows = true;
            DoGUIForScript(record, event, windows);
        }
        inRepaintPass = false;
    }
    // No script used the tab key, so the search moves the keyboard control in the chosen
    // direction.
    if (direction != 0 && !used)
        CallWithInt(kCommonEndTabControlSearch, direction);
}

void GUIManagerProcessInputEvents()
{
    GetGUIManager().ProcessInputEvents();
}

void GUIManagerRepaint()
{
    GetGUIManager().Repaint();
}

void GUIManagerQueueEmulatedMouseEvent(const EmulatedMouseEvent& emulated)
{
    // Fields not set below keep their defaults: no modifiers, no delta, no command.
    InputEvent event;
    event.type = emulated.type;
    event.mousePosition = emulated.mousePosition;
    event.button = emulated.button;
    event.pressure = emulated.pressure;
    event.clickCount = emulated.clickCount;
    GetGUIManager().QueueEvent(event);
}
