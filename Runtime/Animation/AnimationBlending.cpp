// Sampling: the enabled states of one animation component are weighed by layer and weight for
// every binding, their curves evaluated at each state's wrapped time and blended (quaternion
// accumulation for rotations, weighted sums otherwise), additive states added on top, and the
// results written into transforms, fields and materials. Also SampleAnimation, which poses a
// hierarchy from one clip without a component.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindingInternal.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// States at or below this weight take no part in blending, and a sum this small gives a factor of
// 0 in SafeReciprocal instead of a huge one.
constexpr float kWeightEpsilon = 0.0001f;
constexpr int32_t kMaxCachedStates = 32;

float SafeReciprocal(float x) { return x > kWeightEpsilon ? 1.0f / x : 0.0f; }

bool IsBlendState(const AnimationState& s)
{
    return s.GetClip() != nullptr && s.IsEnabled() && s.GetWeight() > kWeightEpsilon && s.GetBlendMode() == 0;
}
bool IsAdditiveState(const AnimationState& s)
{
    return s.GetClip() != nullptr && s.IsEnabled() && s.GetWeight() > kWeightEpsilon && s.GetBlendMode() == 1;
}
// The binding number indexes m_BoundCurves and a state's curve array alike. A null entry means
// that the clip does not animate that binding.
bool HasCurve(const AnimationState& s, size_t binding)
{
    return s.GetCurves() != nullptr && s.GetCurves()[binding] != nullptr;
}

// Scratch of count elements: on the stack while 4 x count + 15 stays below 2000 bytes, else on the
// heap for the duration of the call.
template <class T>
class Scratch
{
public:
    // The limit counts elements, not bytes: 496 whatever T is, which makes 1984 bytes of floats
    // but twice that for 8-byte pointers.
    static constexpr size_t kStackCount = (2000 - 16) / 4;
    explicit Scratch(size_t count)
    {
        if (count > kStackCount)
        {
            m_Heap.resize(count);
            m_Data = m_Heap.data();
        }
    }
    T& operator[](size_t i) { return m_Data[i]; }
    T* Data() { return m_Data; }

private:
    // Left uninitialised for plain types, so an element has to be written before it is read.
    // LayeredWeights does this by clearing a sum when it opens the group.
    T m_Stack[kStackCount];
    std::vector<T> m_Heap;
    // Points into the object itself unless the heap is used, so a Scratch has to stay where it was
    // built.
    T* m_Data = m_Stack;
};

// Per-binding weights over states in layer-descending order: higher layers take their summed
// weight first, lower ones share the rest, and the result is normalised to add up to 1.
template <class Contributes>
void LayeredWeights(AnimationState* const* states, size_t count, Contributes&& contributes, float* weights)
{
    // Example: a layer 1 state of weight 0.25 above two layer 0 states of weight 1 each. The first
    // group has sum 0.25 and scale 1, leaving 0.75. The second has sum 2 and scale 0.75 / 2 =
    // 0.375. The weights become 0.25, 0.375 and 0.375, which already add up to 1.
    Scratch<float> sums(count + 1);
    Scratch<int32_t> groupOf(count);
    int32_t groups = 0;
    int32_t lastLayer = 0;
    for (size_t i = 0; i < count; ++i)
    {
        weights[i] = 0.0f;
        groupOf[i] = -1;
        if (!contributes(i))
            continue;
        const int32_t layer = states[i]->GetLayer();
        // A new group opens whenever the layer differs from the previous contributor's, so states
        // of one layer must be adjacent; SortStates sees to that. The test for no groups is needed
        // because lastLayer starts at 0, which is also a valid layer.
        if (groups == 0 || layer != lastLayer)
        {
            sums[static_cast<size_t>(groups)] = 0.0f;
            ++groups;
            lastLayer = layer;
        }
        groupOf[i] = groups - 1;
        sums[static_cast<size_t>(groups - 1)] += states[i]->GetWeight();
        weights[i] = states[i]->GetWeight();
    }
    // Each group's scale replaces its sum once the sum has been used.
    float remaining = 1.0f;
    for (int32_t g = 0; g < groups; ++g)
    {
        const float sum = sums[static_cast<size_t>(g)];
        // A layer whose weights add up to more than 1 is scaled down to its share, while one below
        // 1 keeps its weights and leaves the difference to the layers beneath.
        sums[static_cast<size_t>(g)] = remaining * SafeReciprocal(sum > 1.0f ? sum : 1.0f);
        remaining = remaining - remaining * sum;
        // A sum above 1 drives the remainder negative, which would give lower layers negative
        // weights. The negated test turns NaN into 0 as well.
        if (!(remaining > 0.0f))
            remaining = 0.0f;
    }
    float total = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        if (groupOf[i] >= 0)
            weights[i] *= sums[static_cast<size_t>(groupOf[i])];
        total += weights[i];
    }
    // Normalising lets a lone state of weight 0.5 pose its binding in full, since 0.5 is scaled by
    // 2. With no contributor the total is 0 and the weights stay 0.
    const float normalise = SafeReciprocal(total);
    for (size_t i = 0; i < count; ++i)
        weights[i] *= normalise;
}

// Writes of floats and bools tell their object once per run of writes to it.
struct FieldWriteNotifier
{
    Object* last = nullptr;
    // The previous object is told when a different one is written, so writes to A, A, B, A give
    // three calls: A, B, A. The last run is still pending until Finish, which has to follow the
    // final write.
    void Wrote(Object* object)
    {
        if (object == last)
            return;
        if (last != nullptr)
            last->OnLoadedOrCreated(0);
        last = object;
    }
    void Finish()
    {
        if (last != nullptr)
            last->OnLoadedOrCreated(0);
        last = nullptr;
    }
};

void ApplyMaterial(int32_t code, const BoundObject& object, float value)
{
    if (object.renderer == nullptr || object.materialIndex < 0 || object.materialIndex >= object.renderer->GetMaterialCount())
        return;
    Zentro::Material* material = object.renderer->GetInstantiatedMaterial(object.materialIndex);
    if (material == nullptr)
        return;
    // The code holds the kind in bits 0 to 3, the property id in bits 4 to 23 and the component in
    // bits 28 to 31. Component 2 of id 37 is thus 0x20000250 plus the kind. Shifting an unsigned
    // value keeps a sign bit from smearing into the component.
    const uint32_t packed = static_cast<uint32_t>(code);
    const int32_t id = static_cast<int32_t>((packed >> 4) & 0xFFFFFu);
    const int32_t component = static_cast<int32_t>(packed >> 28);
    switch (packed & 0xFu)
    {
    case kBindMaterialFloat: material->SetFloat(id, value); break;
    case kBindMaterialColor: material->SetColorIndexed(id, component, value); break;
    case kBindMaterialTextureRotation: material->SetTextureRotation(id, value); break;
    case kBindMaterialScaleOffset: material->SetTextureScaleOffsetElement(id, component, value); break;
    default: break;
    }
}

// Codes below kBindMaterialFloat are the kind itself. From there on the low four bits are the kind
// and the upper bits carry the material property, so comparing a raw type with a material kind
// would miss packed codes.
int32_t Kind(int32_t type) { return type >= kBindMaterialFloat ? (type & 0xF) : type; }

void WriteScalar(const BoundCurve& bound, const Animation::Vector<BoundObject>& objects, float value, FieldWriteNotifier& notify)
{
    const int32_t kind = Kind(bound.type);
    if (kind == kBindFloat || kind == kBindBool)
    {
        // Resolved at each write because the address can change or vanish between samples. When it
        // is null the object is not notified either.
        void* address = ResolveBoundAddress(bound);
        if (address == nullptr)
            return;
        // A bool is blended as a number and becomes true once it is more than 0.001 away from
        // zero. Two equally weighted states with 1 and 0 give 0.5, hence true.
        if (kind == kBindFloat)
            std::memcpy(address, &value, sizeof value);
        else
            *static_cast<uint8_t*>(address) = (value > 0.001f || value < -0.001f) ? 1 : 0;
        notify.Wrote(bound.targetObject);
    }
    else if (kind >= kBindMaterialFloat && kind <= kBindMaterialScaleOffset)
    {
        // For material kinds targetIndex selects an entry of objects, which holds the renderer and
        // material slot. These writes bypass the notifier.
        if (bound.targetIndex >= 0 && static_cast<size_t>(bound.targetIndex) < objects.size())
            ApplyMaterial(bound.type, objects[static_cast<size_t>(bound.targetIndex)], value);
    }
}

// The casts are unchecked, so call this for position, rotation or scale bindings, whose target is
// a Transform.
Transform& TargetTransform(const BoundCurve& bound)
{
    return *static_cast<Transform*>(static_cast<Zentro::Component*>(bound.targetObject));
}

// Blends the states that animate one binding with their weights (w[i] for states[i]).
// evaluate(i) says whether a state is evaluated at all. False when nothing was evaluated.
template <class Evaluate>
bool BlendBinding(const BoundCurve& bound, size_t binding, AnimationState* const* states, size_t count,
                  const float* weights, Evaluate&& evaluated, const Animation::Vector<BoundObject>& objects,
                  FieldWriteNotifier& notify)
{
    // The kind also decides which curve type the stored pointer is cast to. The evaluated callback
    // must reject states without a curve for this binding, because the pointer is used without a
    // null test.
    const int32_t kind = Kind(bound.type);
    bool any = false;
    if (kind == kBindRotation)
    {
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < count; ++i)
        {
            if (!evaluated(i))
                continue;
            const auto* curve = static_cast<const AnimationCurveQuat*>(states[i]->GetCurves()[binding]);
            Quaternionf q = curve->EvaluateClamped(states[i]->GetWrappedTime());
            // q and -q are the same rotation, but adding opposite signs would cancel them out.
            // Each value is flipped to the side of the sum so far; the first meets a zero sum and
            // keeps its sign.
            if (Dot(q, sum) < 0.0f)
                q = q * -1.0f;
            const Quaternionf weighted = q * weights[i];
            sum = Quaternionf(sum.x + weighted.x, sum.y + weighted.y, sum.z + weighted.z, sum.w + weighted.w);
            any = true;
        }
        // The weighted sum is generally shorter than unit length. Identity and a half turn about z
        // at 0.5 each give (0, 0, 0.5, 0.5), which normalises to a quarter turn.
        if (any)
            if (void* address = ResolveBoundAddress(bound))
                *static_cast<Quaternionf*>(address) = Quaternionf::NormalizeSafe(sum);
        return any;
    }
    if (kind == kBindPosition || kind == kBindScale)
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < count; ++i)
        {
            if (!evaluated(i))
                continue;
            const auto* curve = static_cast<const AnimationCurveVec3*>(states[i]->GetCurves()[binding]);
            // The weights already add up to 1, so the sum is the average and needs no division.
            sum = sum + curve->EvaluateClamped(states[i]->GetWrappedTime()) * weights[i];
            any = true;
        }
        if (any)
            if (void* address = ResolveBoundAddress(bound))
            {
                *static_cast<Vector3f*>(address) = sum;
                // The scale was written straight to its address, so the transform has to bring
                // what it derives from the scale up to date.
                if (kind == kBindScale)
                    TargetTransform(bound).RefreshScaleKind();
            }
        return any;
    }
    if (kind == kUnbound || kind > kBindMaterialScaleOffset)
        return false;
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        if (!evaluated(i))
            continue;
        const auto* curve = static_cast<const AnimationCurve*>(states[i]->GetCurves()[binding]);
        sum += curve->EvaluateClamped(states[i]->GetWrappedTime()) * weights[i];
        any = true;
    }
    if (any)
        WriteScalar(bound, objects, sum, notify);
    return any;
}
} // namespace

struct AnimationBlendAccess
{
    static AnimationState** Cache(Animation& a) { return a.m_BlendStates; }
};

void Animation::SampleInternal()
{
    // The order matters: sorting sets the layer order that the weights rely on, and the blend
    // state cache is filled from the sorted list.
    if (m_DirtyFlags & 1)
        RebuildBindings();
    if (m_DirtyFlags & 2)
        SortStates();
    if (m_BoundCurves.empty())
        return;
    const bool cached = UpdateBlendStateCache();
    // More than 32 blend states do not fit the cache and take the slower path. An empty cache
    // skips straight to the additive states.
    if (!cached)
        BlendGeneric();
    else if (m_BlendStateCount > 0)
        BlendCached();
    // Additive states read the value now in the target and add to it, so they must run after the
    // blend has written it. Transforms are told last, once their values are final.
    BlendAdditive();
    NotifyAffectedTransforms();
}

void Animation::SortStates()
{
    // Descending layers are what LayeredWeights needs. Equal layers are ordered by name, also
    // descending, which fixes the order in which additive rotations are multiplied.
    std::stable_sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return std::strcmp(a->GetName().c_str(), b->GetName().c_str()) > 0;
    });
    m_DirtyFlags &= ~2;
    // Mask bits stand for cache positions, which sorting may change. A count of 0 makes the next
    // UpdateBlendStateCache rebuild the masks as soon as there is a blend state.
    m_BlendStateCount = 0;
}

bool Animation::UpdateBlendStateCache()
{
    int32_t filled = 0;
    bool changed = false;
    for (AnimationState* state : m_States)
    {
        if (!IsBlendState(*state))
            continue;
        // Each cached state owns one bit of the 32-bit stateMask, so a 33rd makes the caller use
        // BlendGeneric.
        if (filled == kMaxCachedStates)
            return false;
        if (m_BlendStates[filled] != state)
            changed = true;
        m_BlendStates[filled++] = state;
    }
    // Both tests are needed. With A, B, C cached, disabling B puts C in slot 1 and shows as a
    // change, while disabling C alters no slot and shows in the count alone.
    if (filled == m_BlendStateCount && !changed)
        return true;
    m_BlendStateCount = filled;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        uint32_t mask = 0;
        for (int32_t i = 0; i < filled; ++i)
            if (HasCurve(*m_BlendStates[i], b))
                mask |= 1u << i;
        m_BoundCurves[b].stateMask = mask;
    }
    return true;
}

void Animation::BlendCached()
{
    const size_t count = static_cast<size_t>(m_BlendStateCount);
    float weights[kMaxCachedStates];
    uint32_t weightsMask = 0;
    bool haveWeights = false;
    FieldWriteNotifier notify;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        const BoundCurve& bound = m_BoundCurves[b];
        const uint32_t mask = bound.stateMask;
        if (mask == 0)
            continue;
        // Weights depend on the states and on which of them have a curve, so neighbouring bindings
        // with the same mask share one computation.
        if (!haveWeights || mask != weightsMask)
        {
            LayeredWeights(m_BlendStates, count, [&](size_t i) { return (mask & (1u << i)) != 0; }, weights);
            weightsMask = mask;
            haveWeights = true;
        }
        BlendBinding(bound, b, m_BlendStates, count, weights, [&](size_t i) { return (mask & (1u << i)) != 0; },
                     m_BoundObjects, notify);
    }
    notify.Finish();
}

void Animation::BlendGeneric()
{
    const size_t count = m_States.size();
    Scratch<float> weights(count);
    FieldWriteNotifier notify;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        LayeredWeights(m_States.data(), count,
                       [&](size_t i) { return IsBlendState(*m_States[i]) && HasCurve(*m_States[i], b); }, weights.Data());
        // Disabled, additive and curveless states were given weight 0 and drop out here. So do
        // lower layers left with no share, which spares evaluating their curves; BlendCached
        // evaluates those and multiplies by 0.
        BlendBinding(m_BoundCurves[b], b, m_States.data(), count, weights.Data(),
                     [&](size_t i) { return weights[i] > kWeightEpsilon && HasCurve(*m_States[i], b); }, m_BoundObjects,
                     notify);
    }
    notify.Finish();
}

void Animation::BlendAdditive()
{
    Scratch<AnimationState*> additive(m_States.size());
    size_t additiveCount = 0;
    for (AnimationState* state : m_States)
        if (IsAdditiveState(*state))
            additive[additiveCount++] = state;
    if (additiveCount == 0)
        return;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        const BoundCurve& bound = m_BoundCurves[b];
        // Floats, bools and material properties take no additive animation. The raw type can be
        // compared because transform kinds carry no packed bits.
        const int32_t kind = bound.type;
        if (kind != kBindRotation && kind != kBindPosition && kind != kBindScale)
            continue;
        void* address = ResolveBoundAddress(bound);
        if (address == nullptr)
            continue;
        bool applied = false;
        if (kind == kBindRotation)
        {
            Quaternionf acc = *static_cast<Quaternionf*>(address);
            for (size_t a = 0; a < additiveCount; ++a)
            {
                AnimationState* state = additive[a];
                if (!HasCurve(*state, b))
                    continue;
                const auto* curve = static_cast<const AnimationCurveQuat*>(state->GetCurves()[b]);
                // Additive weights are neither shared between layers nor normalised: two states of
                // weight 1 both apply in full.
                const float w = std::clamp(state->GetWeight(), 0.0f, 1.0f);
                const Quaternionf k0 = curve->GetKey(0).value;
                const Quaternionf v = curve->EvaluateClamped(state->GetWrappedTime());
                // The change since the first key, taken as a rotation. If acc equals k0 and the
                // weight is 1, the product k0 * Conjugate(k0) * v is exactly the curve's value v.
                // Smaller weights start from the identity.
                const Quaternionf delta = Conjugate(k0) * v;
                acc = acc * Quaternionf::Lerp(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), delta, w);
                applied = true;
            }
            if (applied)
                *static_cast<Quaternionf*>(address) = Quaternionf::NormalizeSafe(acc);
        }
        else
        {
            Vector3f acc = *static_cast<Vector3f*>(address);
            for (size_t a = 0; a < additiveCount; ++a)
            {
                AnimationState* state = additive[a];
                if (!HasCurve(*state, b))
                    continue;
                const auto* curve = static_cast<const AnimationCurveVec3*>(state->GetCurves()[b]);
                const float w = std::clamp(state->GetWeight(), 0.0f, 1.0f);
                // With a first key of 2, a current value of 5 and a weight of 0.5, this adds 1.5
                // to the blended result.
                acc = acc + (curve->EvaluateClamped(state->GetWrappedTime()) - curve->GetKey(0).value) * w;
                applied = true;
            }
            if (applied)
            {
                *static_cast<Vector3f*>(address) = acc;
                if (kind == kBindScale)
                    TargetTransform(bound).RefreshScaleKind();
            }
        }
    }
}

void Animation::NotifyAffectedTransforms()
{
    const int32_t mask = m_TransformChangeMask | (m_AnimatePhysics ? 16 : 0);
    // A receiver may destroy a bound transform (the bindings, and with them this list, are then
    // cleared and the walk ends) or this component (the flag tells; nothing of it is touched).
    bool destroyed = false;
    // Calls can nest when a receiver samples this component again. The outer call's flag is kept
    // so that it can be told of a destruction seen here, and put back at the end because this one
    // is a local.
    bool* outer = m_DestroyedFlag;
    m_DestroyedFlag = &destroyed;
    // Walked by index with the size read anew each time, since a receiver may clear the list
    // during the call.
    for (size_t i = 0; i < m_AffectedTransforms.size(); ++i)
    {
        m_AffectedTransforms[i]->SendTransformChanged(mask);
        if (destroyed)
        {
            if (outer != nullptr)
                *outer = true;
            return;
        }
    }
    m_DestroyedFlag = outer;
}

void SampleAnimation(Zentro::GameObject& gameObject, AnimationClip& clip, float time)
{
    auto* root = static_cast<Transform*>(gameObject.FindComponentExactClass(Transform::kClassID));
    if (root == nullptr)
        return;
    const float t = WrapAnimationTime(time, clip.GetRange(), clip.m_WrapMode);
    // A single slot, refilled by bind for each material curve. For material 2 of a renderer, bind
    // stores index 2 and the renderer in slot 0 and sets targetIndex to 0, where WriteScalar looks
    // it up.
    Animation::Vector<BoundObject> objects(1);
    auto bind = [&](const std::string& path, int32_t classID, const char* attribute, int32_t script, BoundCurve& out) {
        if (!BindCurveTarget(path.c_str(), classID, attribute, script, *root, out))
            return false;
        if (Kind(out.type) >= kBindMaterialFloat)
        {
            objects[0] = BoundObject{out.targetIndex,
                                     static_cast<Renderer*>(static_cast<Zentro::Component*>(out.targetObject))};
            out.targetIndex = 0;
        }
        return true;
    };
    for (const QuaternionCurve& c : clip.m_RotationCurves)
    {
        BoundCurve bound;
        // Curves with fewer than two keys are skipped, as are those whose path or attribute does
        // not resolve below the root; the remaining curves still apply.
        if (c.curve.GetKeyCount() < 2 || !bind(c.path, 4, "m_LocalRotation", 0, bound))
            continue;
        if (void* address = ResolveBoundAddress(bound))
            *static_cast<Quaternionf*>(address) = Quaternionf::NormalizeSafe(c.curve.EvaluateClamped(t));
        // Targets are told here through OnLoadedOrCreated, curve by curve, and not through
        // SendTransformChanged as when a component samples.
        bound.targetObject->OnLoadedOrCreated(0);
    }
    for (auto* set : {&clip.m_PositionCurves, &clip.m_ScaleCurves})
        for (const Vector3Curve& c : *set)
        {
            BoundCurve bound;
            const char* attribute = set == &clip.m_PositionCurves ? "m_LocalPosition" : "m_LocalScale";
            if (c.curve.GetKeyCount() < 2 || !bind(c.path, 4, attribute, 0, bound))
                continue;
            if (void* address = ResolveBoundAddress(bound))
            {
                *static_cast<Vector3f*>(address) = c.curve.EvaluateClamped(t);
                if (bound.type == kBindScale)
                    TargetTransform(bound).RefreshScaleKind();
            }
            bound.targetObject->OnLoadedOrCreated(0);
        }
    for (const FloatCurve& c : clip.m_FloatCurves)
    {
        BoundCurve bound;
        if (c.curve.GetKeyCount() < 2 || !bind(c.path, c.classID, c.attribute.c_str(), c.script.GetInstanceID(), bound))
            continue;
        // One notifier per curve, finished at once, so the object is told before the next curve is
        // bound.
        FieldWriteNotifier notify;
        WriteScalar(bound, objects, c.curve.EvaluateClamped(t), notify);
        notify.Finish();
    }
}
