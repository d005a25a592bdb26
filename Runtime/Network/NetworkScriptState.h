#pragma once
// Script behaviours as observed components: the packer goes to the script's
// "OnSerializeNetworkView" wrapped in a managed BitStream, with the message info.

#include <cstdint>

#include "Runtime/Network/NetworkViewID.h"

class MonoBehaviour;
class StatePacker;

// The managed NetworkMessageInfo's layout.
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    int32_t sender = -1;
    NetworkViewID viewID;
};

// Runs only when the behaviour's game object is active, it has an instance and its class has the
// method; answers the packer's changed flag (false when nothing ran). The managed stream's native
// pointer is cleared after the call: a stream the script kept refers to nothing.
bool SerializeMonoBehaviourState(MonoBehaviour& behaviour, StatePacker& packer, const NetworkMessageInfo& info);
