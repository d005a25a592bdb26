#pragma once
// The ears of the scene: while enabled on an active game object the listener gives the audio kit
// its position, velocity and orientation, and hangs the filters of its game object in the kit's
// master group so that they act on everything heard. Main thread only.

#include <cstdint>

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Transform;

class AudioListener : public AudioBehaviour
{
public:
    static constexpr int32_t kClassID = ClassID::kAudioListener;

    AudioListener(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    ZENTRO_DECLARE_TRANSFER()

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void DoUpdate();
    void ApplyFilters();
    void ReleaseFilters();
    Transform* GetTransform();

    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    ListNode<AudioListener>& GetListNode() { return m_Node; }

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~AudioListener() override;

private:
    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    VelocityUpdateMode m_VelocityUpdateMode = kVelocityUpdateModeUndetermined;
    ListNode<AudioListener> m_Node;
};

// The unit vector of v, or the zero vector when its length is not above 1e-5.
Vector3f NormalizeOrZero(const Vector3f& v);
