#pragma once
// The component that places a game object in the scene: a local rotation, position and scale
// relative to the father transform, the ordered child list, and the world values derived through
// the father chain. Every change is announced with "OnTransformChanged" (an int change mask) to the
// game objects of the transform and of all its descendants, and clears their cached world
// matrices. Main thread only; no locks.
//
// The father and the children are tagged words (an address, or an instance ID read from a file and
// resolved on first use). Invariants: a transform is listed once in its father's child list, the
// father chain never loops, and a transform whose cached matrix is valid has valid ancestors.

#include <cstdint>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TaggedObjectPointer.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Serialize/SerializeUtility.h"

class MessageIdentifier;
struct MessageData;

// Transform-type bits: of the local scale alone (the scale kind) and of a world matrix (the OR
// along the chain). Renderers and the graphics device receive them with the world matrix.
enum TransformType : int32_t
{
    kNoScaleTransform = 1,
    kUniformScaleTransform = 2,
    kNonUniformScaleTransform = 4,
    kOddNegativeScaleTransform = 8,
};

// The int sent with "OnTransformChanged". Descendants of the changed transform get the mask with
// kPositionChanged added.
enum TransformChangeMask : int32_t
{
    kPositionChanged = 1,
    kRotationChanged = 2,
    kScaleChanged = 8,
    kParentChanged = 32,
};

class Transform : public Zentro::Component
{
public:
    static constexpr int32_t kClassID = ClassID::kTransform;

    // Options of SetParent.
    enum SetParentOptions : int32_t
    {
        kWorldPositionStays = 1,
    };

    Transform(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    // Clears the cached matrices below; unless loaded from a file, announces mask 11.
    void OnLoadedOrCreated(int32_t mode) override;
    // After loading: invalid floats become 0, the father lists this transform, children that cannot
    // be loaded or belong to another father are dropped, and a looping father chain is cut.
    void CheckConsistency() override;
    // Identity rotation, zero position, unit scale; announces mask 43.
    void Reset() override;
    // kSupportsTransformChanged when some component of the game object takes "OnTransformChanged".
    int32_t GetSupportedMessages() override;
    ZENTRO_DECLARE_TRANSFER()

    // --- Local values ---
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    // TransformType bits of the local scale.
    int32_t GetScaleKind() const { return m_InternalTransformType; }
    // Degrees.
    Vector3f GetLocalEulerAngles() const;

    // --- World values; computed through the father chain on each call ---
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    // The world scale as far as a diagonal can express it.
    Vector3f GetLossyScale() const;
    // World rotation times scale, no translation.
    Matrix3x3f GetWorldRotationAndScale() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    // The same, and returns the TransformType bits of the chain.
    int32_t GetPositionAndRotationWithType(Vector3f& position, Quaternionf& rotation) const;

    // The cached local-to-world matrix, rebuilt lazily from the first cached ancestor down.
    const Matrix4x4f& GetLocalToWorldMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixCopy() const { return GetLocalToWorldMatrix(); }
    // TransformType bits of the cached local-to-world matrix (rebuilt when needed).
    int32_t GetCachedTransformType() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    // From the world position and rotation only.
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    // Uncached form for renderers: with non-uniform scale, world is the matrix without scale,
    // scale the remaining part (zero translation) and uniformScale 1; otherwise world is the full
    // matrix, scale the identity and uniformScale the product of the x scales. Returns the
    // TransformType bits.
    int32_t GetWorldMatrixAndScaleKind(Matrix4x4f& world, Matrix4x4f& scale, float& uniformScale) const;
    // With scale in the cached type: the scale part of the cached matrix (zero translation);
    // otherwise the identity. Returns the cached TransformType bits.
    int32_t GetWorldScaleMatrix(Matrix4x4f& scale) const;

    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    // Rotation only, no scale.
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;

    // --- Hierarchy ---
    Transform* GetParent() const;
    Transform* GetRoot();
    // The number of ancestors.
    int32_t GetDepth() const;
    int32_t GetChildrenCount() const { return static_cast<int32_t>(m_Children.size()); }
    // Null for an index outside the list or a child that cannot be loaded.
    Transform* GetChild(int32_t index) const;
    // True when other is this transform or one of its ancestors.
    bool IsChildOf(const Transform& other) const;
    // A "/"-separated path of game-object names below this transform; ".." is the father and a
    // leading "/" makes the path absolute. Null when nothing matches.
    Transform* Find(const char* path);

    // --- Changes; each announces its mask ---
    void SetPosition(const Vector3f& position);
    void SetLocalPosition(const Vector3f& position);
    // Stores the same local position as SetPosition, announces nothing and keeps the cache flags.
    void SetPositionSilently(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetLocalRotation(const Quaternionf& rotation);
    // For rotations that are already unit length.
    void SetRotationUnnormalized(const Quaternionf& rotation);
    void SetLocalRotationUnnormalized(const Quaternionf& rotation);
    // Degrees.
    void SetLocalEulerAngles(const Vector3f& degrees);
    void SetLocalScale(const Vector3f& scale);
    // Local scale such that the world rotation-and-scale comes as close to target as a diagonal
    // allows.
    void SetWorldRotationAndScale(const Matrix3x3f& target);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // As above, but the excluded components of this transform's own game object are not told;
    // its other components and every descendant's are, as usual. With silentGeneration, the
    // caller keeps (for this same exclusion) the receiver generation at which the game object was
    // found to have no receiver but the excluded ones: while the generation has not moved, the
    // game object is not visited at all.
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation,
                                const Zentro::MessageExclusion& ownReceiversExcluded,
                                uint64_t* silentGeneration = nullptr);
    // Announces nothing and keeps the cache flags.
    void SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation);
    // About a local axis; an axis of squared length 1e-5 or less does nothing.
    void RotateAroundLocal(const Vector3f& axis, float angleRadians);
    void RotateAround(const Vector3f& worldAxis, float angleRadians);

    // Appends this transform to parent's children (null: makes it a root). Refused (false, nothing
    // changes) while either game object is being destroyed, and when parent is this transform or
    // one of its descendants.
    bool SetParent(Transform* parent, int32_t options);
    // Makes every child a root, keeping its world pose.
    void DetachChildren();
    // Removes this transform from its father's child list; the father reference stays (immediate
    // destruction takes the whole hierarchy next).
    void RemoveFromParent();

    // Clears the cache flags of this transform and its descendants and sends "OnTransformChanged"
    // to their game objects (descendants get mask | kPositionChanged).
    void SendTransformChanged(int32_t mask);
    // Clears the cache flags of this transform and its descendants.
    void InvalidateTransformCache();
    // Recomputes the scale kind after the local scale was written in place (by animation).
    void RefreshScaleKind() { UpdateScaleKind(); }
    // Sends the message to this transform's game object, then depth first in child order to those
    // of all descendants.
    void BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data);

    static void RegisterClassInfo();

protected:
    // Leaves the father's child list and clears the children's father references, so no tagged
    // word keeps this transform's address.
    ~Transform() override;

private:
    void UpdateScaleKind();
    void BuildLocalMatrix(Matrix4x4f& local) const;
    // Sinv * TRinv of this transform alone.
    void BuildLocalInverseMatrix(Matrix4x4f& inverse) const;
    void UpdateCachedTransformMatrix() const;
    Transform* ResolveChild(size_t index) const;
    // The child list's position of child (compared without resolving), or -1.
    int32_t FindChildIndex(const Transform* child) const;
    void EraseChild(size_t index);
    // False when this transform was destroyed by a receiver (stop touching it). Clears quiet when
    // something in the subtree received the message or may receive a later one.
    // Excluded (null for none) and silentGeneration (see SetPositionAndRotation) apply to this
    // transform's game object alone.
    bool SendTransformChangedToHierarchy(int32_t mask, bool& quiet, const Zentro::MessageExclusion* excluded = nullptr,
                                         uint64_t* silentGeneration = nullptr);
    // The index of the child to visit after the one whose word (its address) sat at index.
    size_t NextChildIndex(size_t index, uintptr_t visitedWord) const;
    bool BroadcastToHierarchy(const MessageIdentifier& message, MessageData& data);
    void BreakLoopingFatherChain();
    template <class TransferFunction>
    void TransferHierarchy(TransferFunction& transfer);

    // What a pose write and its change walk touch comes first, together (the physics write-back
    // does both for every moving body at every step); the scale and the cached matrix follow.
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    mutable uint8_t m_CachedTransformType = kNoScaleTransform;
    mutable bool m_HasCachedTransformMatrix = false;
    uint8_t m_InternalTransformType = kNoScaleTransform;
    mutable TaggedObjectPointer m_Father;
    // The receiver generation (GameObject::GetReceiverGeneration) at which a change walk last found
    // no receiver anywhere in this subtree and cleared every cache flag in it; 0 for never. While
    // the generation is the same and this cache flag is clear, a walk has nothing to do below
    // here: no flag below can be set (a flag is only set after its ancestors') and nobody listens.
    uint64_t m_QuietGeneration = 0;
    // Resolved and overwritten with addresses on first use, hence mutable.
    mutable dynamic_array<TaggedObjectPointer> m_Children;
    Vector3f m_LocalScale = Vector3f::one;
    mutable Matrix4x4f m_CachedTransformMatrix;
};

// The active game objects (tagged ones first) whose name starts the path; a leading "/" refuses
// transforms that have a father. Null when nothing matches.
Transform* FindTransformByAbsolutePath(const char* path);
