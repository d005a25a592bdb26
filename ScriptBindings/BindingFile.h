#pragma once
// What every binding file shares: its rows and the accessor that hands them to the table.
// A binding file holds the native bodies of its classes and one row per body; the table collects
// the rows of every file and puts them in registration order.

#include <cstddef>

#include "Runtime/Mono/InternalCallTable.h"

struct InternalCallRows
{
    const InternalCallRow* rows = nullptr;
    size_t count = 0;
};

template <class Function>
constexpr InternalCallRow Row(const char* name, Function* body)
{
    return {name, reinterpret_cast<const void*>(body)};
}

// A row whose call the runtime may make without its thread-state transitions (InternalCallRow::raw).
template <class Function>
constexpr InternalCallRow RawRow(const char* name, Function* body)
{
    return {name, reinterpret_cast<const void*>(body), true};
}

template <size_t N>
constexpr InternalCallRows Rows(const InternalCallRow (&rows)[N])
{
    return {rows, N};
}

// One accessor per binding file, named after the file.
InternalCallRows GetAnimationBindings();
InternalCallRows GetAsyncOperationBindings();
InternalCallRows GetBaseClassBindings();
InternalCallRows GetBehaviourBindings();
InternalCallRows GetCameraBindings();
InternalCallRows GetComponentBindings();
InternalCallRows GetGameCenterBindings();
InternalCallRows GetGizmosBindings();
InternalCallRows GetGraphicsBindings();
InternalCallRows GetGUIBindings();
InternalCallRows GetInputBindings();
InternalCallRows GetMathBindings();
InternalCallRows GetMeshBindings();
InternalCallRows GetNetworkBindings();
InternalCallRows GetNotificationsAndDeviceBindings();
InternalCallRows GetObjectBindings();
InternalCallRows GetParticleSystemBindings();
InternalCallRows GetPhysicsBindings();
InternalCallRows GetRandomBindings();
InternalCallRows GetScriptBehaviourBindings();
InternalCallRows GetTextAssetBindings();
InternalCallRows GetTextureBindings();
InternalCallRows GetTimeBindings();
InternalCallRows GetTouchScreenKeyboardBindings();
InternalCallRows GetTransformBindings();
InternalCallRows GetUtilsBindings();
InternalCallRows GetZentroEngineApplicationBindings();
InternalCallRows GetZentroEngineDebugBindings();
InternalCallRows GetZentroEngineGameObjectBindings();
