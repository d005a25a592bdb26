#pragma once
// Script remote procedure calls on a game object: the method found by name among its script
// behaviours (it must carry the "RPC" attribute), its arguments unpacked from the stream by the
// parameter types read through Mono's reflection, and the call. Main thread only.

#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Network/NetworkScriptState.h"

class BitStream;
class MonoBehaviour;
class NetworkView;

namespace Zentro
{
class GameObject;
}

// Tries the game object's script behaviours in order, with the stream's read position restored for
// each, until one runs the method; logs why when none does.
void InvokeRPCOnGameObject(const char* name, BitStream& stream, const NetworkMessageInfo& info, Zentro::GameObject& target,
                           NetworkView& view);

// Unpacks the method's arguments and invokes it on the behaviour's instance. False (with the
// parameter-mismatch line, the view as context) for an unsupported parameter type or a stream that
// runs short, and after a managed exception (logged).
bool UnpackAndInvokeRPC(MonoBehaviour& behaviour, MonoMethod* method, BitStream& stream, const NetworkMessageInfo& info,
                        int32_t contextInstanceID);
