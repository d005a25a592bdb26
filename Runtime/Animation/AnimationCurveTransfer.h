#pragma once
// Transfer of keyframe curves: "AnimationCurve" (version 2) holding "m_Curve" (a vector of
// "Keyframe": time, value, inSlope, outSlope, packed), "m_PreInfinity" and "m_PostInfinity" (the
// stored modes 0 ping-pong, 1 repeat, 2 clamp). Reading resets the evaluation caches.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

template <class T>
struct SerializeTraits<KeyframeTpl<T>>
{
    static_assert(sizeof(KeyframeTpl<T>) == sizeof(float) + 3 * sizeof(T), "keys are packed");
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kMightContainReferences = false;
    static constexpr bool kStoredAsMemory = true;

    template <class TransferFunction>
    static void Transfer(KeyframeTpl<T>& key, TransferFunction& transfer)
    {
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
    }
};

template <class T>
struct SerializeTraits<AnimationCurveTpl<T>>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kMightContainReferences = false;
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(AnimationCurveTpl<T>& curve, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        int32_t pre = curve.GetPreInfinityInternal();
        int32_t post = curve.GetPostInfinityInternal();
        transfer.Transfer(curve.GetKeysForWriting(), "m_Curve", kEditorFieldFlag);
        transfer.Transfer(pre, "m_PreInfinity", kEditorFieldFlag);
        transfer.Transfer(post, "m_PostInfinity", kEditorFieldFlag);
        curve.SetInfinityInternal(pre, post);   // also resets the caches
    }
};
