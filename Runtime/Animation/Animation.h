#pragma once
// The component that plays animation clips on its game object and the hierarchy below it. It owns
// one state per clip (built lazily), starts, cross-fades, queues and stops them, advances them once
// per frame for the animation manager, binds the clips' curves to transforms, component fields and
// material properties, blends the enabled states by layer and weight into those values, and can
// skip its per-frame work while nothing it animates is seen (renderer or box culling).
// Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/CulledAnimation.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/SerializeUtility.h"

class AnimationClip;
class AnimationState;
class Renderer;
class Transform;
class TypeTree;

// Curve type codes of a binding; material kinds keep the property ID and the component packed
// beside the kind.
enum CurveTypeCode : int32_t
{
    kUnbound = 0,
    kBindFloat = 1,
    kBindRotation = 2,
    kBindPosition = 3,
    kBindScale = 4,
    kBindBool = 5,
    kBindMaterialFloat = 6,
    kBindMaterialColor = 7,
    kBindMaterialTextureRotation = 8,
    kBindMaterialScaleOffset = 9,
};

// Material property IDs are packed into 20 bits of a binding's type code.
constexpr int32_t kMaxBindablePropertyID = 1 << 20;

// One bound value. Native fields are written through their address; script fields through the
// behaviour's managed object (looked up at every write, so a moving collector never leaves a
// stale address behind) plus the field's byte offset; material kinds through a bound object.
struct BoundCurve
{
    void* target = nullptr;
    int32_t targetIndex = 0;    // material kinds: the BoundObject index; script fields: byte offset
    int32_t type = kUnbound;
    uint32_t stateMask = 0;
    Object* targetObject = nullptr;
    bool scriptField = false;
};

struct BoundObject
{
    int32_t materialIndex = 0;
    Renderer* renderer = nullptr;
};

// One identifier of a rebinding: what a curve animates.
struct CurveID
{
    const char* path = "";
    int32_t classID = 0;
    const char* attribute = "";
    int32_t script = 0;   // instance ID of the script of a script curve, 0 otherwise
    uint32_t bindingHash = 0;
    mutable int32_t index = 0;
};

// The script host installs these (scripts live above this layer). A field path of a script
// component resolves to its curve type (1 float, 5 bool, 0 not animatable) and the field's byte
// offset inside the managed object; the object's current address is asked for at every write.
struct AnimationScriptHooks
{
    bool (*bindField)(Zentro::Component& behaviour, const char* path, int32_t& type, int32_t& offset) = nullptr;
    void* (*managedObject)(Zentro::Component& behaviour) = nullptr;
    int32_t (*scriptInstanceID)(Zentro::Component& behaviour) = nullptr;
};
void SetAnimationScriptHooks(const AnimationScriptHooks& hooks);
const AnimationScriptHooks& GetAnimationScriptHooks();

// ELF hash of the bytes, each byte added as a signed value.
uint32_t BindingStringHash(const char* text);
// The hash of a (path, attribute, class) triple; 0 and 1 are replaced by 2.
uint32_t ComputeBindingHash(const char* path, const char* attribute, int32_t classID);
// 1 float, 5 bool (or UInt8 flagged 0x100), 0 anything else.
int32_t GetFieldCurveType(const TypeTree* node);
// A material property path: (material index, packed code); false when it does not parse or its
// property ID does not fit the packing (reported).
bool ParseMaterialBinding(const char* attribute, int32_t& materialIndex, int32_t& code);

class Animation final : public Behaviour, public AnimationManagerClient, public RendererCullingAnimation,
                        public BoxCulledAnimation
{
public:
    static constexpr int32_t kClassID = ClassID::kAnimation;

    enum CullingType : int32_t
    {
        kCulling_AlwaysAnimate = 0,
        kCulling_BasedOnRenderers = 1,
        kCulling_BasedOnClipBounds = 2,
        kCulling_BasedOnUserBounds = 3,
    };
    enum PlayMode : int32_t
    {
        kStopSameLayer = 0,
        kPlayQueued = 1,
        kStopAll = 4,
    };

    struct QueuedPlay
    {
        int32_t mode = 0;
        int32_t unused = 0;
        float fadeLength = 0.0f;
        AnimationState* state = nullptr;
    };

    // Every container of the component allocates under the Animation label.
    template <class T>
    using Vector = std::vector<T, STLAllocator<T, kMemAnimation>>;
    using States = Vector<AnimationState*>;
    using Clips = Vector<PPtr<AnimationClip>>;

    Animation(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void OnLoadedOrCreated(int32_t mode) override;
    void Reset() override;
    void Deactivate(int32_t kind) override;
    ZENTRO_DECLARE_TRANSFER()

    void AddToManager() override;
    void RemoveFromManager() override;

    // --- Playing ---
    void BuildAnimationStates();
    AnimationState* GetState(const std::string& name);
    AnimationState* HasState(AnimationState* state);
    AnimationState* FindStateByClip(AnimationClip* clip);
    // False when no state has the name (the error is logged).
    bool Play(const std::string& name, int32_t mode);
    bool PlayDefaultAnimation(int32_t mode);
    void PlayStateWithMode(AnimationState& state, int32_t mode);
    void CrossFade(const std::string& name, float fadeLength, int32_t mode);
    void CrossFadeState(AnimationState& state, float fadeLength, int32_t mode, bool clearQueue);
    AnimationState* QueueNamed(const std::string& name, float fadeLength, int32_t queueMode, int32_t mode);
    AnimationState* QueueState(AnimationState& state, float fadeLength, int32_t queueMode, int32_t mode);
    AnimationState* QueueClone(AnimationState& state);
    void Stop(const std::string& name);
    void StopAll();
    bool IsPlaying() const;
    bool IsPlayingNamed(const std::string& name);
    void Sample();
    void AddClip(AnimationClip* clip, const std::string& newName, int32_t firstFrame, int32_t lastFrame,
                 bool addLoopFrame);
    void UpdateAnimation(double time) override;

    // --- Culling ---
    void SetVisible(bool visible) override;
    void CheckRendererVisibility() override;
    void RemoveCullingRenderer(Renderer* renderer) override;
    AABB GetCullingBounds() override;
    int32_t GetCullingLayer() const override;
    void RecomputeClipBounds();

    // --- Binding (AnimationBinding.cpp) ---
    void RebuildBindings();
    void ClearBindings();
    static void OnBoundObjectDestroyed(Object* sender, void* userData);

    // --- Sampling (AnimationBlending.cpp) ---
    void SampleInternal();
    void SortStates();
    bool UpdateBlendStateCache();
    void BlendCached();
    void BlendGeneric();
    void BlendAdditive();
    void NotifyAffectedTransforms();

    // --- Fields and run-time state ---
    const States& GetStates() const { return m_States; }
    int32_t GetStateCount() const { return static_cast<int32_t>(m_States.size()); }
    const Clips& GetClips() const { return m_Animations; }
    void SetClips(const Clips& clips) { m_Animations = clips; }
    PPtr<AnimationClip> GetDefaultClip() const { return m_Animation; }
    void SetDefaultClip(PPtr<AnimationClip> clip) { m_Animation = clip; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool value);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t type);
    const AABB& GetUserAABB() const { return m_UserAABB; }
    void SetUserAABB(const AABB& box) { m_UserAABB = box; }
    bool IsVisible() const { return m_Visible; }
    const Vector<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const Vector<BoundObject>& GetBoundObjects() const { return m_BoundObjects; }
    const Vector<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    int32_t GetTransformChangeMask() const { return m_TransformChangeMask; }
    int32_t GetBlendStateCount() const { return m_BlendStateCount; }
    const Vector<QueuedPlay>& GetQueue() const { return m_Queue; }
    int32_t GetDirtyFlags() const { return m_DirtyFlags; }
    const Vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    bool IsInManagerList() const { return m_AnimationManagerNode.IsLinked(); }

    Transform* GetTransform() const;

    static void RegisterClassInfo();
    static void InitializeClass();

protected:
    ~Animation() override;

private:
    friend struct AnimationBlendAccess;

    void DestroyStates();
    void ProcessQueue(bool& sample);
    void ComputeQueueEndTimes(int32_t layer, float& allEnd, float& layerEnd) const;
    void SetupRendererCulling();
    void ClearCullingRenderers();
    bool CollectCullingRenderers(Transform& transform);
    AnimationState* MakeState(const std::string& name, AnimationClip* clip);
    int32_t ResolvedWrapMode(const AnimationClip& clip) const;
    void RemoveStateAt(size_t index);
    // True when the component was destroyed during an event handler (nothing of it may be touched).
    bool UpdateAnimationStates(double time);

    PPtr<AnimationClip> m_Animation;
    Clips m_Animations;
    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int32_t m_CullingType = kCulling_AlwaysAnimate;
    AABB m_UserAABB;

    bool m_Visible = false;
    States m_States;
    AnimationState* m_BlendStates[32] = {};
    int32_t m_BlendStateCount = 0;
    int32_t m_DirtyFlags = 0;
    Vector<BoundCurve> m_BoundCurves;
    Vector<BoundObject> m_BoundObjects;
    Vector<Transform*> m_AffectedTransforms;
    int32_t m_TransformChangeMask = 0;
    bool m_HasSubscriptions = false;
    Vector<QueuedPlay> m_Queue;
    Vector<Renderer*> m_CullingRenderers;
    AABB m_ClipBounds;
    // Set while an update runs; the destructor sets *m_DestroyedFlag so the update stops at once.
    bool* m_DestroyedFlag = nullptr;
};

// The first component of the game object that a curve of the class (and script) animates: a
// Renderer (or subclass) for class 21, a script behaviour of that script for class 114, else the
// first component derived from the class.
Zentro::Component* FindComponentForBinding(Zentro::GameObject& gameObject, int32_t classID, int32_t script);

// Samples one clip at a time on a hierarchy without an Animation component (the clip's wrap mode
// wraps the time).
void SampleAnimation(Zentro::GameObject& gameObject, AnimationClip& clip, float time);
