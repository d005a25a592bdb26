#pragma once
// Sends a clip's animation event to the script behaviours of the playing component's game object:
// every behaviour (in component order) with a method of the event's name gets one call, with at
// most one argument chosen by the method's parameter type. Installed as the animation layer's
// event dispatcher by InstallAnimationEventDispatcher.

#include "Runtime/Animation/AnimationEvent.h"

AnimationEventResult DispatchAnimationEvent(AnimationEvent& event, AnimationState& state, Behaviour* animation);
void InstallAnimationEventDispatcher();
// Script fields for the animation layer's curve binding (AnimationScriptBinding.cpp).
void InstallAnimationScriptHooks();
