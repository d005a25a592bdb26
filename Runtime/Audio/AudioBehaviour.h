#pragma once
// The abstract base of the audio listener and the audio source: a behaviour with a class ID of its
// own and nothing else.

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GameCode/Behaviour.h"

class AudioBehaviour : public Behaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kAudioBehaviour;

    AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    int32_t GetClassID() const override { return kClassID; }

    static void RegisterClassInfo();

protected:
    ~AudioBehaviour() override = default;
};
