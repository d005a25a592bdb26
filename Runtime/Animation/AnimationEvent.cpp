/*
 * Keeps one global dispatcher pointer, null until set, which a firing state reads for each event.
 */
#include "Runtime/Animation/AnimationEvent.h"

namespace
{
AnimationEventDispatcher gDispatcher = nullptr;
}

void SetAnimationEventDispatcher(AnimationEventDispatcher dispatcher)
{
    gDispatcher = dispatcher;
}

AnimationEventDispatcher GetAnimationEventDispatcher()
{
    return gDispatcher;
}
