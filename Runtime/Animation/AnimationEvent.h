#pragma once
// A named script call stored in a clip at a clip time. The clip keeps its events sorted by time;
// the state that plays across an event hands it to the dispatcher, which the script host installs
// (the animation layer knows nothing of scripts).

#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"

class AnimationState;
class Behaviour;

struct AnimationEvent
{
    float time = 0.0f;
    std::string functionName;
    std::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // The state dispatching the event; set only while a handler that takes the event runs.
    AnimationState* stateSender = nullptr;

    ZENTRO_DECLARE_TRANSFER_STRUCT(AnimationEvent)
};

template <class TransferFunction>
void AnimationEvent::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(functionName, "functionName");
    transfer.Transfer(data, "data");
    transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
    transfer.Transfer(floatParameter, "floatParameter");
    transfer.Transfer(intParameter, "intParameter");
    transfer.Transfer(messageOptions, "messageOptions");
}

// What a dispatch left behind: the animation component that plays the state may have been
// destroyed by a handler, and then nothing of it (the state included) may be touched again; or a
// handler deleted the state alone (the component lives on).
enum class AnimationEventResult
{
    kDelivered,
    kInactive,
    kAnimationDestroyed,
    kStateDeleted,
};

// Dispatches one event of a state played by the given animation component (a Behaviour).
using AnimationEventDispatcher = AnimationEventResult (*)(AnimationEvent& event, AnimationState& state,
                                                          Behaviour* animation);
// Installed by the script host at start-up; null (the default) delivers nothing.
void SetAnimationEventDispatcher(AnimationEventDispatcher dispatcher);
AnimationEventDispatcher GetAnimationEventDispatcher();
