/*
 * Loads, saves, crops and reports changes of a clip whose curves sit in four lists: rotation,
 * position, scale and float. Transfer passes the rotation curves either as they are or in a
 * compressed form, and after a read it drops the keys at unusable times. ClipChanged marks the
 * cached time range stale and calls the process-wide hook, so code that edits the public curves or
 * events directly has to call it before GetRange can see the edit.
 */
#include "Runtime/Animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationCurveTransfer.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Math/FloatMath.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr int32_t kCompressedFieldFlags = 16;
constexpr const char* kClipSource = "Runtime/Animation/AnimationClip";

AnimationClip::ClipChangedCallback gClipChangedCallback = nullptr;

// Widens start and stop to cover the curves. A curve without keys reports (+infinity, -infinity),
// which changes neither the min nor the max, so it needs no test of its own.
template <class Record>
void ExtendRange(const AnimationClip::AnimationVector<Record>& records, float& start, float& stop)
{
    for (const Record& record : records)
    {
        const auto [first, last] = record.curve.GetRange();
        start = std::min(start, first);
        stop = std::max(stop, last);
    }
}

// Crops each curve in place and erases a record whose curve has nothing left in the frame span.
// The index moves on only when a record stays, because erase shifts the next one into slot i.
template <class Record>
void CropRecords(AnimationClip::AnimationVector<Record>& records, int32_t lo, int32_t hi, float rate,
                 bool addLoopFrame, bool rotation)
{
    for (size_t i = 0; i < records.size();)
    {
        auto& curve = records[i].curve;
        if (!curve.CropToFrames(lo, hi, rate))
        {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        curve.SetPostInfinity(1);
        curve.SetPreInfinity(1);
        if (addLoopFrame)
        {
            // The crop moved frame lo to time 0, so frame hi now sits at hi - lo and the loop key
            // goes one frame later: frames 10 to 40 at rate 30 put it at 31 / 30 s.
            // AlignLastRotation has to follow, as it works on the key just appended.
            curve.AppendLoopKey(hi - lo + 1, rate);
            if constexpr (std::is_same_v<Record, QuaternionCurve>)
                if (rotation)
                    curve.AlignLastRotation();
        }
        ++i;
    }
}

// Keys at NaN or infinite times cannot be ordered or evaluated: they are dropped, one error per curve.
template <class Record>
void DropNonFiniteKeys(AnimationClip& clip, AnimationClip::AnimationVector<Record>& records, const char* kind)
{
    for (Record& record : records)
    {
        // The keys are edited directly here, without the curve's own methods, so its caches have
        // to be invalidated by hand below once something was removed.
        auto& keys = record.curve.GetKeysForWriting();
        const size_t before = keys.size();
        keys.erase(std::remove_if(keys.begin(), keys.end(), [](const auto& key) { return !std::isfinite(key.time); }),
                   keys.end());
        if (keys.size() != before)
        {
            ReportLogMessageString(FormatString("Animation clip '%s': %s curve '%s' has %zu keys at a time that is "
                                                "not a finite number; they were dropped",
                                                clip.GetName(), kind, record.path.c_str(), before - keys.size()),
                                   0, kClipSource, 0, kLogModeError, clip.GetInstanceID(), 0);
            record.curve.InvalidateCache();
        }
    }
}
} // namespace

template <class TransferFunction>
void QuaternionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
}

template <class TransferFunction>
void Vector3Curve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(path, "path");
}

template <class TransferFunction>
void FloatCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(curve, "curve");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(path, "path");
    transfer.Transfer(classID, "classID");
    transfer.Transfer(script, "script");
}

void AnimationClip::SetClipChangedCallback(ClipChangedCallback callback)
{
    gClipChangedCallback = callback;
}

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// The hook gets null in place of the clip but still needs the user list, so it has to run before
// Clear empties that list.
AnimationClip::~AnimationClip()
{
    if (gClipChangedCallback != nullptr)
        gClipChangedCallback(nullptr, m_UserList);
    m_UserList.Clear();
}

void AnimationClip::OnLoadedOrCreated(int32_t /*mode*/)
{
    ClipChanged();
}

// The pair (+infinity, -infinity) marks the cache as stale. Any other pair is returned as it is,
// including the (0, 0) the field starts with, so ClipChanged has to run once first;
// OnLoadedOrCreated does that.
std::pair<float, float> AnimationClip::GetRange()
{
    if (!(m_CachedRange.first == kInfinity && m_CachedRange.second == -kInfinity))
        return m_CachedRange;
    float start = kInfinity;
    float stop = -kInfinity;
    ExtendRange(m_RotationCurves, start, stop);
    ExtendRange(m_PositionCurves, start, stop);
    ExtendRange(m_ScaleCurves, start, stop);
    ExtendRange(m_FloatCurves, start, stop);
    // Only the first and last event are looked at, which relies on m_Events being sorted by time.
    if (!m_Events.empty())
    {
        start = std::min(start, m_Events.front().time);
        stop = std::max(stop, m_Events.back().time);
    }
    // Bounds that are still untouched mean no keys and no events. They are replaced before being
    // cached, since the untouched pair would read as stale on the next call.
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRange = {start, stop};
    return m_CachedRange;
}

// Inserts by binary search to keep m_Events sorted. The new event goes in front of those with the
// same time: adding 1.0 to 0.5, 1.0, 2.0 puts it at index 1. The sender is cleared in the stored
// copy, not in the caller's event.
void AnimationClip::AddRuntimeEvent(const AnimationEvent& event)
{
    auto at = std::lower_bound(m_Events.begin(), m_Events.end(), event.time,
                               [](const AnimationEvent& e, float time) { return e.time < time; });
    AnimationEvent copy = event;
    copy.stateSender = nullptr;
    m_Events.insert(at, copy);
    ClipChanged();
}

void AnimationClip::ClipChanged()
{
    m_CachedRange = std::make_pair(kInfinity, -kInfinity);
    if (gClipChangedCallback != nullptr)
        gClipChangedCallback(this, m_UserList);
}

void AnimationClip::CropToFrames(int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    const int32_t lo = std::min(firstFrame, lastFrame);
    const int32_t hi = std::max(firstFrame, lastFrame);
    const float rate = m_SampleRate;
    CropRecords(m_RotationCurves, lo, hi, rate, addLoopFrame, true);
    CropRecords(m_PositionCurves, lo, hi, rate, addLoopFrame, false);
    CropRecords(m_ScaleCurves, lo, hi, rate, addLoopFrame, false);
    CropRecords(m_FloatCurves, lo, hi, rate, addLoopFrame, false);
}

// Fills compressed with one record per rotation curve, at the same index. Keys are sorted by time,
// so testing the first one is enough, and the message appears once per call however many curves
// have negative times.
void AnimationClip::CompressRotationCurves(CompressedCurves& compressed)
{
    compressed.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        compressed[i].CompressQuaternionCurve(m_RotationCurves[i]);
        const auto& keys = m_RotationCurves[i].curve.GetKeys();
        if (!reported && !keys.empty() && keys.front().time < -0.00001f)
        {
            ReportLogMessageString(
                FormatString("Animation Clip %s contains negative time keys. This may cause your animation to look "
                             "wrong, as negative time keys are not supported in compressed animation clips!",
                             GetName()),
                0, kClipSource, 0, kLogModeLog, GetInstanceID(), 0);
            reported = true;
        }
    }
}

// Replaces the rotation curves by the expanded records. Since damaged ones are skipped, the result
// can be shorter than compressed and the indices need not match.
void AnimationClip::DecompressRotationCurves(const CompressedCurves& compressed)
{
    m_RotationCurves.clear();
    m_RotationCurves.reserve(compressed.size());
    for (const CompressedAnimationCurve& record : compressed)
    {
        QuaternionCurve curve;
        std::string problem;
        if (!record.DecompressQuaternionCurve(curve, problem))
        {
            // An inconsistent record is dropped; the rest of the clip loads.
            ReportLogMessageString(FormatString("Animation clip '%s': compressed rotation curve '%s' is damaged "
                                                "(%s); the curve was dropped",
                                                GetName(), record.m_Path.c_str(), problem.c_str()),
                                   0, kClipSource, 0, kLogModeError, GetInstanceID(), 0);
            continue;
        }
        m_RotationCurves.push_back(std::move(curve));
    }
}

// A curve whose keys are all dropped stays in its list without keys, and GetRange then passes over
// it.
void AnimationClip::CheckLoadedCurves()
{
    DropNonFiniteKeys(*this, m_RotationCurves, "rotation");
    DropNonFiniteKeys(*this, m_PositionCurves, "position");
    DropNonFiniteKeys(*this, m_ScaleCurves, "scale");
    DropNonFiniteKeys(*this, m_FloatCurves, "float");
}

// m_Compressed has to be transferred before the rotation fields, because a read picks between them
// by its value. Both rotation fields pass through in each mode, so the order of fields is the same
// whichever form holds the data.
template <class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Compressed, "m_Compressed", kCompressedFieldFlags);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        QuaternionCurves plain;
        CompressedCurves compressed;
        transfer.Transfer(plain, "m_RotationCurves", kEditorFieldFlag);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kEditorFieldFlag);
        // Only the form the flag names is used; the other field is read past and discarded.
        if (m_Compressed)
            DecompressRotationCurves(compressed);
        else
            m_RotationCurves = std::move(plain);
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        if (m_Compressed)
        {
            // The unused form is written as an empty list. The compressed records go into a local,
            // so the clip in memory keeps its plain curves.
            QuaternionCurves empty;
            CompressedCurves compressed;
            CompressRotationCurves(compressed);
            transfer.Transfer(empty, "m_RotationCurves", kEditorFieldFlag);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kEditorFieldFlag);
        }
        else
        {
            CompressedCurves empty;
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kEditorFieldFlag);
            transfer.Transfer(empty, "m_CompressedRotationCurves", kEditorFieldFlag);
        }
    }
    else
    {
        CompressedCurves empty;
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kEditorFieldFlag);
        transfer.Transfer(empty, "m_CompressedRotationCurves", kEditorFieldFlag);
    }
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kEditorFieldFlag);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kEditorFieldFlag);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kEditorFieldFlag);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    transfer.Transfer(m_Events, "m_Events", kEditorFieldFlag);
    // Runs last because it walks all four curve lists, the decompressed rotations included.
    if constexpr (TransferFunction::IsReading())
        CheckLoadedCurves();
}
ZENTRO_IMPLEMENT_TRANSFER(AnimationClip)

void AnimationClip::RegisterClassInfo()
{
    // The base class is registered before the class that names it as parent, and the lookup keeps
    // it from being registered twice.
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "AnimationClip", static_cast<int32_t>(sizeof(AnimationClip)),
                         &Object::ProduceInstance<AnimationClip>, false);
}

void AnimationClip::InitializeClass()
{
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    // The states that play clips follow their changes (until the animation component's class
    // takes over installing it).
    SetClipChangedCallback(&AnimationState::OnClipChanged);
}
