/*
 * Registers the abstract audio behaviour class without a factory, adding its parent class first if
 * that is missing.
 */
#include "Runtime/Audio/AudioBehaviour.h"

void AudioBehaviour::RegisterClassInfo()
{
    if (Object::FindClassInfo(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Behaviour::kClassID, "AudioBehaviour", static_cast<int32_t>(sizeof(AudioBehaviour)),
                         nullptr, true);
}
