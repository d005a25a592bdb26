#pragma once
// A piece of keyframed animation: rotation, position and scale curves of transforms addressed by
// a path below the animated object, float curves of other properties, a sample rate, a wrap mode,
// bounds and time-ordered events. The states that play a clip sit in its user list and hear of
// every change through one process-wide hook.

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/IntrusiveList.h"

// The script class of a float curve's component: the clip needs only the class ID of the reference
// (the script host's MonoScript sits above this layer).
struct MonoScriptReference
{
    static constexpr int32_t kClassID = ClassID::kMonoScript;
};
struct CompressedAnimationCurve;

struct QuaternionCurve
{
    std::string path;
    AnimationCurveQuat curve;
    uint32_t bindingHash = 0;

    ZENTRO_DECLARE_TRANSFER_STRUCT(QuaternionCurve)
};

struct Vector3Curve
{
    std::string path;
    AnimationCurveVec3 curve;
    uint32_t bindingHash = 0;

    ZENTRO_DECLARE_TRANSFER_STRUCT(Vector3Curve)
};

struct FloatCurve
{
    std::string path;
    std::string attribute;
    int32_t classID = 0;
    PPtr<MonoScriptReference> script;
    AnimationCurve curve;
    uint32_t bindingHash = 0;

    ZENTRO_DECLARE_TRANSFER_STRUCT(FloatCurve)
};

class AnimationClip : public NamedObject
{
public:
    static constexpr int32_t kClassID = ClassID::kAnimationClip;

    template <class T>
    using AnimationVector = std::vector<T, STLAllocator<T, kMemAnimation>>;
    using QuaternionCurves = AnimationVector<QuaternionCurve>;
    using Vector3Curves = AnimationVector<Vector3Curve>;
    using FloatCurves = AnimationVector<FloatCurve>;
    using Events = AnimationVector<AnimationEvent>;
    using CompressedCurves = std::vector<CompressedAnimationCurve>;

    // Called with the clip after each change, with null when the clip is being destroyed.
    using ClipChangedCallback = void (*)(AnimationClip* clip, IntrusiveList& users);
    static void SetClipChangedCallback(ClipChangedCallback callback);

    AnimationClip(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    int32_t GetMemoryFootprint() const override { return static_cast<int32_t>(sizeof(AnimationClip)); }
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    // (start, stop): the span of all keys and events, (0, 1) for an empty clip; cached.
    std::pair<float, float> GetRange();
    void AddRuntimeEvent(const AnimationEvent& event);
    void ClipChanged();
    void CropToFrames(int32_t firstFrame, int32_t lastFrame, bool addLoopFrame);

    // Compression of the rotation curves on a write, expansion on a read of a compressed clip.
    void CompressRotationCurves(CompressedCurves& compressed);
    void DecompressRotationCurves(const CompressedCurves& compressed);

    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    int32_t m_WrapMode = 0;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    Events m_Events;
    std::pair<float, float> m_CachedRange{0.0f, 0.0f};
    AABB m_Bounds;
    IntrusiveList m_UserList;

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~AnimationClip() override;

private:
    // Drops what a file holds that the clip cannot use: keys at non-finite times, each with one
    // error naming the clip and the curve's path.
    void CheckLoadedCurves();
};
