#pragma once
// The settings and the run-time record of one particle system, and the sub-emitter event record,
// shared by the system, its simulation step and its modules.

#include <cfloat>
#include <cstdint>

#include "Runtime/Graphics/ParticleSystem/EmissionModule.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

// The system's own serialized settings; the simulation reads them and never writes them.
struct ParticleSystemConfig
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;
};

enum SubEmitterSlot : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterDeath = 1,
    kSubEmitterCollision = 2,
    kSubEmitterSlotCount = 3,
};

struct SubEmitterEvent
{
    float emitSpacing;
    float emitFraction;
    Vector3f worldPosition;
    Vector3f worldVelocity;
    int32_t subEmitterIndex;
    int32_t count;
    int32_t continuousCount;
    float deltaTime;
    float time;
    float age;
};

// Run-time state, never serialized.
struct ParticleSystemRuntime
{
    float accumulatedTime = 0.0f;
    float delayRemaining = 0.0f;
    bool isPlaying = false;
    bool restartPending = true;
    bool emissionStopped = false;
    bool drivenByParent = false;
    bool distanceEmission = false;
    int32_t pendingEmitCount = 0;
    Matrix4x4f emitterMatrix = Matrix4x4f::identity;
    Vector3f sourceVelocity = Vector3f::zero;
    Vector3f boundsMin = Vector3f::zero;
    Vector3f boundsMax = Vector3f::zero;
    float cycleTime = 0.0f;
    Vector3f previousPosition = Vector3f::zero;
    int32_t remainingSubSteps = 0;
    float sizeBound = 1.0f;
    int32_t sheetColumns = 1;
    int32_t sheetRows = 1;
    int32_t drawSortMode = 0;
    // This frame's slice of the frame's event block.
    SubEmitterEvent* subEmitBuffer = nullptr;
    int32_t subEmitCount = 0;
    int32_t subEmitCapacity = 0;
    EmissionModule subEmission[kSubEmitterSlotCount];
    float birthSubDelay = 0.0f;
    float birthSubDuration = 0.0f;
    float birthSubLifetime = 0.0f;
    bool hasSubEmitter[kSubEmitterSlotCount] = {false, false, false};
    EmissionPair emission;
    // The physics manager's gravity, taken on the main thread before the step so that jobs read
    // no manager.
    Vector3f gravity = Vector3f::zero;

    bool SubEmitBufferHasRoom() const { return subEmitCount < subEmitCapacity; }
};

// The sub-step for a span x: the fixed step when asked for, else x cut into equal steps of at
// most 0.03 s.
float ParticleSubStepSize(float x, bool fixedStep, float fixedDeltaTime);
