/*
 * Keeps a tree of transforms, derives world values by climbing the fathers, and tells receivers in
 * a subtree when something moved. Links are tagged words: an instance ID until first use, an
 * address afterwards. A cached world matrix needs cached fathers, so a change clears the flags
 * downwards and a read rebuilds from the nearest cached ancestor. The announcing setters store
 * first and then run the change walk, whose receivers may destroy or reparent transforms, so code
 * that continues afterwards checks that its object still lives. After loading, CheckConsistency
 * makes father and child links agree.
 */
#include "Runtime/Graphics/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Zentro::Component;
using Zentro::GameObject;

namespace
{
// Meta flags of the three local values (0x800 is carried for the editor that made the data).
constexpr int32_t kLocalValueFlags = 0x800;
// The child list is followed by the ID collector; the father is not (0x10000 is the editor's).
constexpr int32_t kChildReferenceFlags = 0x10000 | kCollectReferenceFlag | kEditorFieldFlag;
constexpr int32_t kFatherReferenceFlags = 0x10000 | kEditorFieldFlag;

// A scale within this distance of 1 counts as no scale and is left out of the local matrices.
constexpr float kScaleKindTolerance = 1e-4f;
constexpr float kInverseScaleEpsilon = 1e-5f;
// Compared with the squared length, so an axis shorter than about 0.0032 is ignored.
constexpr float kRotateAxisEpsilon = 1e-5f;
constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kRadiansToDegrees = 57.295776f;
// Transforms collected per level of the cached-matrix rebuild before it recurses.
constexpr int kMatrixChainLength = 31;
constexpr int kMaximumFindDepth = 2000;

// Process-wide, so searches that re-enter Find through FindTransformByAbsolutePath are counted as
// well.
int s_FindDepth = 0;

// An object of an unrelated class gives null here, where a plain cast would yield a pointer to the
// wrong type.
Transform* AsTransform(Object* object)
{
    return Object::InheritsFromClass(object, Transform::kClassID) ? static_cast<Transform*>(object) : nullptr;
}

// The transform of a tagged word. A word that held an instance ID is resolved (loaded when needed);
// a word naming an object of another class (a damaged file) is cleared.
Transform* ResolveTransformWord(TaggedObjectPointer& word)
{
    // An address needs no class check: it was stored from a transform, or by an earlier resolve
    // that passed the check below.
    if (!word.HoldsInstanceID())
        return static_cast<Transform*>(reinterpret_cast<Object*>(word.GetWord()));
    Transform* transform = AsTransform(word.Resolve());
    if (transform == nullptr)
        word = TaggedObjectPointer();
    return transform;
}

// The live transform a word names, without loading anything (for the destructor).
Transform* LiveTransformOfWord(const TaggedObjectPointer& word)
{
    if (!word.HoldsInstanceID())
        return static_cast<Transform*>(reinterpret_cast<Object*>(word.GetWord()));
    return AsTransform(InstanceIDToObject(word.GetInstanceID()));
}

// Compares in whichever form the word holds, ID or address, and so never loads anything. An object
// without an ID cannot match a word that holds one.
bool WordRefersTo(const TaggedObjectPointer& word, const Object* object)
{
    // An empty word has the value 0 and would otherwise match a null object.
    if (object == nullptr)
        return false;
    if (word.HoldsInstanceID())
        return object->GetInstanceID() != kNullInstanceID && word.GetInstanceID() == object->GetInstanceID();
    return word.GetWord() == reinterpret_cast<uintptr_t>(object);
}

// Whether the object with this address and ID still lives, asked after calling out to receivers
// that may destroy it. Only the address is compared: a dead object is never touched. Unregistered
// objects (ID 0) cannot be looked up; only registered ones are destroyed.
bool IsAlive(const Object* object, int32_t instanceID)
{
    return instanceID == kNullInstanceID || InstanceIDToObject(instanceID) == object;
}

// ID 0 becomes an empty word and not a tagged zero, so that tests such as GetWord() == 0 recognise
// a missing father.
TaggedObjectPointer ReferenceFromInstanceID(int32_t instanceID)
{
    return instanceID != kNullInstanceID ? TaggedObjectPointer::FromInstanceID(instanceID) : TaggedObjectPointer();
}

// The rotation of v by q, with the same terms as the rotation matrix of q.
Vector3f RotateVector(const Quaternionf& q, const Vector3f& v)
{
    // The terms assume a unit quaternion. For 90 degrees about z, q is (0, 0, 0.7071, 0.7071), so
    // zz and wz are both 1 and (1, 0, 0) turns into (0, 1, 0).
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                    (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                    (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}

float InverseSafe(float s) { return Abs(s) > kInverseScaleEpsilon ? 1.0f / s : 0.0f; }
Vector3f InverseSafe(const Vector3f& s) { return Vector3f(InverseSafe(s.x), InverseSafe(s.y), InverseSafe(s.z)); }

// (1, 1, 1) has no scale, (2, 2, 2) is uniform, (1, 2, 1) is non-uniform, and (1, 2, -1) is
// non-uniform with the mirror bit. The matrix builders rely on this result to decide whether scale
// is applied at all.
int32_t ComputeScaleKind(const Vector3f& s)
{
    // Written as "not below" so that a NaN counts as different.
    if (!(Abs(s.x - s.y) < kScaleKindTolerance) || !(Abs(s.y - s.z) < kScaleKindTolerance))
    {
        // The bit is only a hint that mirroring is possible: a zero component sets it too, and so
        // do two negative ones. AdjustTransformType settles it from the signs of the lossy scale.
        const bool negative = s.x <= 0.0f || s.y <= 0.0f || s.z <= 0.0f;
        return kNonUniformScaleTransform | (negative ? kOddNegativeScaleTransform : 0);
    }
    if (Abs(s.x - 1.0f) < kScaleKindTolerance)
        return kNoScaleTransform;
    // An equal scale that is not positive, such as (-2, -2, -2), is classed as non-uniform, so a
    // uniform kind always means a positive factor.
    return s.x > 0.0f ? kUniformScaleTransform : kNonUniformScaleTransform | kOddNegativeScaleTransform;
}

// Multiplying each column by its own scale component forms rotation * scale: a vector is scaled
// along the local axes first and then rotated.
Matrix3x3f RotationAndScale(const Quaternionf& q, const Vector3f& s)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    for (int row = 0; row < 3; ++row)
    {
        m.Get(row, 0) *= s.x;
        m.Get(row, 1) *= s.y;
        m.Get(row, 2) *= s.z;
    }
    return m;
}

// lhs * rhs.
Matrix3x3f Multiply(const Matrix3x3f& lhs, const Matrix3x3f& rhs)
{
    // MultiplyInPlace overwrites its left operand, hence the copy.
    Matrix3x3f product = lhs;
    product.MultiplyInPlace(rhs);
    return product;
}

// Whether an odd number of the transform's lossy-scale components are negative.
bool HasOddNegativeLossyScale(const Transform& transform)
{
    const Vector3f lossy = transform.GetLossyScale();
    // (-1, 1, 1) and (-1, -1, -1) give true; (-1, -1, 1) gives false, since two mirrored axes
    // amount to a rotation.
    return ((lossy.x < 0.0f) != (lossy.y < 0.0f)) != (lossy.z < 0.0f);
}

// The OR of the scale kinds along a chain, made consistent: non-uniform wins over uniform, and the
// mirror bit stays only when an odd number of the lossy-scale components are negative (asked only
// when the bit is set: the lossy scale walks the chain).
int32_t AdjustTransformType(int32_t type, const Transform& transform)
{
    if (type & kNonUniformScaleTransform)
        type &= ~kUniformScaleTransform;
    if ((type & kOddNegativeScaleTransform) && !HasOddNegativeLossyScale(transform))
        type &= ~kOddNegativeScaleTransform;
    return type;
}

bool IsFinite(float value) { return std::isfinite(value); }

// The length of the path's first component (up to "/" or the end).
size_t FirstComponentLength(const char* path)
{
    // "arm/hand" gives 3, and a path without a slash gives its whole length.
    const char* slash = strchr(path, '/');
    return slash != nullptr ? static_cast<size_t>(slash - path) : strlen(path);
}

bool NameEquals(const char* name, const char* component, size_t length)
{
    // The component is not terminated at its length, so the lengths are compared first; this also
    // keeps "arm" from matching "army".
    return strlen(name) == length && memcmp(name, component, length) == 0;
}

// Counts the nesting of Transform::Find; beyond kMaximumFindDepth the search gives up.
struct FindDepthGuard
{
    FindDepthGuard() { ++s_FindDepth; }
    ~FindDepthGuard() { --s_FindDepth; }
    // A copied guard would lower the count twice after raising it once.
    FindDepthGuard(const FindDepthGuard&) = delete;
    FindDepthGuard& operator=(const FindDepthGuard&) = delete;
    bool TooDeep() const { return s_FindDepth > kMaximumFindDepth; }
};

// Visits the subtree depth first and adds a game object after those of its descendants. A
// transform without a game object adds nothing itself, but its children are still visited.
void CollectChildrenFirst(Transform& transform, dynamic_array<GameObject*>& out)
{
    for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectChildrenFirst(*child, out);
    if (GameObject* gameObject = transform.GetGameObject())
        out.push_back(gameObject);
}

// The game-object hierarchy walk that GameObject::SetActiveRecursively uses.
void CollectHierarchyChildrenFirst(GameObject& root, dynamic_array<GameObject*>& childrenFirst)
{
    Transform* transform = static_cast<Transform*>(root.FindComponentExactClass(Transform::kClassID));
    // Without a transform there are no children to walk, so the object is listed alone.
    if (transform == nullptr)
    {
        childrenFirst.push_back(&root);
        return;
    }
    CollectChildrenFirst(*transform, childrenFirst);
}

// Returns null when the allocation fails. The label given to the allocation is also handed to the
// constructor, so the object knows where its memory came from.
Object* ProduceTransform(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = memory_allocate(sizeof(Transform), alignof(Transform), label, kAllocateOptionNone,
                                   "Runtime/Graphics/Transform", __LINE__);
    if (memory == nullptr)
        return nullptr;
    return ::new (memory) Transform(label, mode);
}
}

Transform::Transform(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_Children(kMemTransform)
{
    m_CachedTransformMatrix.SetIdentity();
}

// Unlinks both sides without loading anything: the father's list loses its entry, and live
// children that still name this transform become roots. A child that already names another father
// is left as it is.
Transform::~Transform()
{
    // Immediate destruction has already taken this transform off its father's list; any other
    // deletion (unused-asset collection, shut-down) may delete father and children in any order.
    if (Transform* father = LiveTransformOfWord(m_Father))
    {
        const int32_t index = father->FindChildIndex(this);
        if (index >= 0)
            father->EraseChild(static_cast<size_t>(index));
    }
    for (const TaggedObjectPointer& word : m_Children)
        if (Transform* child = LiveTransformOfWord(word))
            if (WordRefersTo(child->m_Father, this))
                child->m_Father = TaggedObjectPointer();
    m_Children.clear();
}

void Transform::RegisterClassInfo()
{
    // The base class is registered first because the entry below refers to it by ID; the test
    // avoids registering it twice.
    if (Object::FindClassInfo(Component::kClassID) == nullptr)
        Component::RegisterClassInfo();
    Object::AddClassInfo(kClassID, Component::kClassID, "Transform", static_cast<int32_t>(sizeof(Transform)),
                         &ProduceTransform, false);
    GameObject::SetHierarchyCollector(&CollectHierarchyChildrenFirst);
}

// --- Children ---

Transform* Transform::ResolveChild(size_t index) const
{
    if (index >= m_Children.size())
        return nullptr;
    // An entry that already holds an address loads nothing, so the list cannot move and the entry
    // is used in place.
    if (!m_Children[index].HoldsInstanceID())
        return ResolveTransformWord(m_Children[index]);
    // Loading the child may change this list (its repair can append to it, which moves the array):
    // a copy is resolved and stored back only where the entry still holds the same word.
    TaggedObjectPointer word = m_Children[index];
    const uintptr_t before = word.GetWord();
    Transform* child = ResolveTransformWord(word);
    if (index < m_Children.size() && m_Children[index].GetWord() == before)
        m_Children[index] = word;
    return child;
}

// Returns the first match or -1 and loads no child. CheckConsistency relies on getting the first
// match to recognise an entry listed twice.
int32_t Transform::FindChildIndex(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (WordRefersTo(m_Children[i], child))
            return static_cast<int32_t>(i);
    return -1;
}

// Keeps the order of the siblings by sliding the later entries down: erasing index 1 of 5 moves 3
// words. memmove is needed because the two ranges overlap.
void Transform::EraseChild(size_t index)
{
    const size_t count = m_Children.size();
    if (index >= count)
        return;
    TaggedObjectPointer* words = m_Children.data();
    memmove(static_cast<void*>(words + index), words + index + 1, (count - index - 1) * sizeof(TaggedObjectPointer));
    m_Children.resize(count - 1);
}

// Although const, this may load the father and replace the stored ID with its address, so it does
// not suit code that must not load, such as the destructor.
Transform* Transform::GetParent() const { return ResolveTransformWord(m_Father); }

// Ends only if the father chain has no loop. SetParent refuses moves that would close one, and
// BreakLoopingFatherChain cuts those found in loaded data.
Transform* Transform::GetRoot()
{
    Transform* root = this;
    while (Transform* father = root->GetParent())
        root = father;
    return root;
}

// A root has depth 0 and its grandchildren have depth 2.
int32_t Transform::GetDepth() const
{
    int32_t depth = 0;
    for (const Transform* father = GetParent(); father != nullptr; father = father->GetParent())
        ++depth;
    return depth;
}

// Null means either an index out of range or an entry that could not be resolved, so loops over
// the children must test for it.
Transform* Transform::GetChild(int32_t index) const
{
    if (index < 0)
        return nullptr;
    return ResolveChild(static_cast<size_t>(index));
}

// A transform counts as a child of itself. SetParent depends on this to refuse a transform as its
// own parent.
bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* transform = this; transform != nullptr; transform = transform->GetParent())
        if (transform == &other)
            return true;
    return false;
}

// --- Scale kind and local matrices ---

void Transform::UpdateScaleKind() { m_InternalTransformType = static_cast<uint8_t>(ComputeScaleKind(m_LocalScale)); }

// The stored scale kind decides whether the scale is used, so each write to m_LocalScale has to be
// followed by UpdateScaleKind before a matrix is built.
void Transform::BuildLocalMatrix(Matrix4x4f& local) const
{
    if (m_InternalTransformType == kNoScaleTransform)
        local.SetTR(m_LocalPosition, m_LocalRotation);
    else
        local.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
}

void Transform::BuildLocalInverseMatrix(Matrix4x4f& inverse) const
{
    // The local matrix is T * R * S, so its inverse is Sinv * TRinv: the inverse without scale is
    // built first and then scaled.
    inverse.SetTRInverse(m_LocalPosition, m_LocalRotation);
    if (m_InternalTransformType == kNoScaleTransform)
        return;
    // The safe inverse scale on the left scales the rows.
    const Vector3f inverseScale = InverseSafe(m_LocalScale);
    // The translation column is scaled too, because the inverse scale acts after the inverse
    // translation. The fourth row stays untouched.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            inverse.Get(row, column) *= inverseScale[row];
}

// --- World values ---

Vector3f Transform::GetPosition() const
{
    // Each step scales, rotates and then shifts by one father. Under an unrotated father at (10,
    // 0, 0) with scale 2, a local (1, 0, 0) becomes (12, 0, 0). The cached matrix is neither read
    // nor built.
    Vector3f position = m_LocalPosition;
    for (const Transform* father = GetParent(); father != nullptr; father = father->GetParent())
        position = RotateVector(father->m_LocalRotation, Scale(father->m_LocalScale, position)) +
                   father->m_LocalPosition;
    return position;
}

Quaternionf Transform::GetRotation() const
{
    // Each father multiplies from the left, since its rotation applies after those below it.
    // Scales play no part, so a mirrored father does not show in the result.
    Quaternionf rotation = m_LocalRotation;
    for (const Transform* father = GetParent(); father != nullptr; father = father->GetParent())
        rotation = father->m_LocalRotation * rotation;
    return rotation;
}

// Gives what GetPosition and GetRotation give, but climbs the chain once.
void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    for (const Transform* father = GetParent(); father != nullptr; father = father->GetParent())
    {
        position = RotateVector(father->m_LocalRotation, Scale(father->m_LocalScale, position)) +
                   father->m_LocalPosition;
        rotation = father->m_LocalRotation * rotation;
    }
}

// Also gathers the scale kinds on the way up. The result describes the whole chain: an unscaled
// child of a uniformly scaled father is reported as uniform.
int32_t Transform::GetPositionAndRotationWithType(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    int32_t type = m_InternalTransformType;
    for (const Transform* father = GetParent(); father != nullptr; father = father->GetParent())
    {
        position = RotateVector(father->m_LocalRotation, Scale(father->m_LocalScale, position)) +
                   father->m_LocalPosition;
        rotation = father->m_LocalRotation * rotation;
        type |= father->m_InternalTransformType;
    }
    return AdjustTransformType(type, *this);
}

// The angles are worked out from the quaternion and not remembered, so SetLocalEulerAngles
// followed by this can return another triple that describes the same rotation.
Vector3f Transform::GetLocalEulerAngles() const
{
    const Vector3f radians = QuaternionToEuler(Quaternionf::NormalizeSafe(m_LocalRotation));
    return radians * kRadiansToDegrees;
}

// The result can hold skew: a rotated child below a non-uniformly scaled father no longer has
// perpendicular axes.
Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f world = RotationAndScale(m_LocalRotation, m_LocalScale);
    for (const Transform* father = GetParent(); father != nullptr; father = father->GetParent())
        world = Multiply(RotationAndScale(father->m_LocalRotation, father->m_LocalScale), world);
    return world;
}

// Removes the world rotation from the world matrix and keeps the diagonal; skew in the other
// elements is dropped. Below a father scaled (2, 1, 1), a child turned 90 degrees about z gives
// (1, 2, 1).
Vector3f Transform::GetLossyScale() const
{
    // The inverse of a rotation matrix is the matrix of the conjugate rotation.
    Matrix3x3f inverseRotation;
    QuaternionToMatrix(Conjugate(GetRotation()), inverseRotation);
    const Matrix3x3f scale = Multiply(inverseRotation, GetWorldRotationAndScale());
    return Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2));
}

// The reference points at this transform's own cache, which a later rebuild overwrites; copy it to
// keep a value across changes.
const Matrix4x4f& Transform::GetLocalToWorldMatrix() const
{
    if (!m_HasCachedTransformMatrix)
        UpdateCachedTransformMatrix();
    return m_CachedTransformMatrix;
}

// One flag covers both the matrix and the type, so they are rebuilt together.
int32_t Transform::GetCachedTransformType() const
{
    if (!m_HasCachedTransformMatrix)
        UpdateCachedTransformMatrix();
    return m_CachedTransformType;
}

void Transform::UpdateCachedTransformMatrix() const
{
    // This transform and its uncached ancestors, nearest first; a longer chain has its upper part
    // rebuilt first by the same step, so no heap is needed.
    const Transform* chain[kMatrixChainLength];
    int count = 0;
    const Transform* top = this;
    // Stops at the first cached ancestor, past the root, or when the array is full. With 40
    // uncached transforms in the chain, 31 are collected and the recursion below handles the other
    // 9.
    while (top != nullptr && !top->m_HasCachedTransformMatrix && count < kMatrixChainLength)
    {
        chain[count++] = top;
        top = top->GetParent();
    }
    // From here on top is either null or holds a valid matrix to start from.
    if (top != nullptr && !top->m_HasCachedTransformMatrix)
        top->UpdateCachedTransformMatrix();

    const Matrix4x4f* fatherWorld = top != nullptr ? &top->m_CachedTransformMatrix : nullptr;
    int32_t type = top != nullptr ? top->m_CachedTransformType : 0;
    // Runs from the topmost collected transform down to this one, since each needs the finished
    // matrix of its father.
    for (int i = count - 1; i >= 0; --i)
    {
        const Transform& transform = *chain[i];
        if (fatherWorld != nullptr)
        {
            Matrix4x4f local;
            transform.BuildLocalMatrix(local);
            MultiplyMatrices4x4(fatherWorld, &local, &transform.m_CachedTransformMatrix);
        }
        else
            transform.BuildLocalMatrix(transform.m_CachedTransformMatrix);
        type |= transform.m_InternalTransformType;
        // The stored type is adjusted for this transform alone, while the running OR keeps its
        // bits for those below. The adjustment reads the lossy scale from local values, so it does
        // not depend on the flag set next.
        transform.m_CachedTransformType = static_cast<uint8_t>(AdjustTransformType(type, transform));
        transform.m_HasCachedTransformMatrix = true;
        fatherWorld = &transform.m_CachedTransformMatrix;
    }
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    // Sinv * TRinv of this transform, then of each ancestor on the right.
    Matrix4x4f worldToLocal;
    BuildLocalInverseMatrix(worldToLocal);
    // The inverse of father * local is localInverse * fatherInverse, which is why the ancestors
    // are appended on the right while climbing.
    for (const Transform* father = GetParent(); father != nullptr; father = father->GetParent())
    {
        Matrix4x4f fatherInverse;
        father->BuildLocalInverseMatrix(fatherInverse);
        MultiplyMatrices4x4(&worldToLocal, &fatherInverse, &worldToLocal);
    }
    return worldToLocal;
}

// Only the axes are free of scale. The position still includes the fathers' scales, so it equals
// GetPosition.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    return matrix;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f matrix;
    matrix.SetTRInverse(position, rotation);
    return matrix;
}

// Splits the world transform for callers that treat scale separately. With no or uniform scale,
// world is the full matrix, scale is identity and uniformScale is the product of the x scales: 2
// above 3 gives 6. With non-uniform scale, world keeps rotation and position, scale holds the
// rest, and uniformScale is 1.
int32_t Transform::GetWorldMatrixAndScaleKind(Matrix4x4f& world, Matrix4x4f& scale, float& uniformScale) const
{
    BuildLocalMatrix(world);
    uniformScale = m_LocalScale.x;
    int32_t type = m_InternalTransformType;
    for (const Transform* father = GetParent(); father != nullptr; father = father->GetParent())
    {
        Matrix4x4f fatherLocal, product;
        father->BuildLocalMatrix(fatherLocal);
        MultiplyMatrices4x4(&fatherLocal, &world, &product);
        world = product;
        uniformScale *= father->m_LocalScale.x;
        type |= father->m_InternalTransformType;
    }
    if (type & kNonUniformScaleTransform)
    {
        const Matrix4x4f full = world;
        const Matrix4x4f worldToLocalNoScale = GetWorldToLocalMatrixNoScale();
        MultiplyMatrices4x4(&worldToLocalNoScale, &full, &scale);
        // Both matrices share one position, so the product should have no translation; this
        // removes what rounding left.
        scale.SetPosition(Vector3f::zero);
        world = GetLocalToWorldMatrixNoScale();
        uniformScale = 1.0f;
    }
    else
        scale.SetIdentity();
    return AdjustTransformType(type, *this);
}

// Unlike GetWorldMatrixAndScaleKind, a uniform scale goes into the matrix as well, not into a
// separate factor.
int32_t Transform::GetWorldScaleMatrix(Matrix4x4f& scale) const
{
    // This call also brings m_CachedTransformType up to date, so it must stay ahead of the test
    // below.
    const Matrix4x4f& world = GetLocalToWorldMatrix();
    if (m_CachedTransformType & (kUniformScaleTransform | kNonUniformScaleTransform))
    {
        const Matrix4x4f worldToLocalNoScale = GetWorldToLocalMatrixNoScale();
        MultiplyMatrices4x4(&worldToLocalNoScale, &world, &scale);
        scale.SetPosition(Vector3f::zero);
    }
    else
        scale.SetIdentity();
    return m_CachedTransformType;
}

// The climb of GetPosition, but started with this transform's own scale and rotation, since the
// point lies in its local space.
Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    Vector3f result = point;
    for (const Transform* transform = this; transform != nullptr; transform = transform->GetParent())
        result = RotateVector(transform->m_LocalRotation, Scale(transform->m_LocalScale, result)) +
                 transform->m_LocalPosition;
    return result;
}

// Recurses to the root first, so the outermost transform is undone first. At each level the
// position is subtracted, then the rotation undone, then the scale: a father at (10, 0, 0) with
// scale 2 turns a world (12, 0, 0) into (1, 0, 0). A flattened axis gives 0.
Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    const Transform* father = GetParent();
    Vector3f local = father != nullptr ? father->InverseTransformPoint(point) : point;
    local = RotateVector(Conjugate(m_LocalRotation), local - m_LocalPosition);
    if (m_InternalTransformType != kNoScaleTransform)
        local = Scale(local, InverseSafe(m_LocalScale));
    return local;
}

// Uses the rotation alone, so the direction keeps its length whatever the scales are.
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVector(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVector(Conjugate(GetRotation()), direction);
}

// --- Changes ---

void Transform::SetLocalPosition(const Vector3f& position)
{
    m_LocalPosition = position;
    SendTransformChanged(kPositionChanged);
}

// Neither clears the cached matrix nor tells receivers. The caller must follow with a change walk,
// as SetPosition does, or later readers get the old matrix.
void Transform::SetPositionSilently(const Vector3f& position)
{
    const Transform* father = GetParent();
    m_LocalPosition = father != nullptr ? father->InverseTransformPoint(position) : position;
}

void Transform::SetPosition(const Vector3f& position)
{
    SetPositionSilently(position);
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    m_LocalRotation = Quaternionf::NormalizeSafe(rotation);
    SendTransformChanged(kRotationChanged);
}

// Stores the rotation as given. RotateVector and the conjugate used as an inverse assume unit
// length, so the caller has to supply it.
void Transform::SetLocalRotationUnnormalized(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    const Transform* father = GetParent();
    // World rotation is father * local, so the father's inverse goes on the left. For a unit
    // quaternion the conjugate is that inverse.
    m_LocalRotation = Quaternionf::NormalizeSafe(father != nullptr ? Conjugate(father->GetRotation()) * rotation
                                                                   : rotation);
    SendTransformChanged(kRotationChanged);
}

void Transform::SetRotationUnnormalized(const Quaternionf& rotation)
{
    const Transform* father = GetParent();
    m_LocalRotation = father != nullptr ? Conjugate(father->GetRotation()) * rotation : rotation;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    m_LocalRotation = Quaternionf::NormalizeSafe(EulerToQuaternion(degrees * kDegreesToRadians));
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    m_LocalScale = scale;
    // Must precede the announcement: a receiver that reads the matrix would otherwise have it
    // built with the old scale kind.
    UpdateScaleKind();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

// Finds the local scale that brings the world matrix closest to the target under the current
// father and local rotation. Below a father of scale 2, a target scale of 6 gives 3. Only the
// diagonal is used, so skew in the target is lost, and the rotation has to be set beforehand.
void Transform::SetWorldRotationAndScale(const Matrix3x3f& target)
{
    const Vector3f previousScale = m_LocalScale;
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    // A father chain with a zero scale determines nothing; the local scale is kept.
    m_LocalScale = previousScale;
    if (inverse.Invert())
    {
        const Matrix3x3f local = Multiply(inverse, target);
        const Vector3f solved(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2));
        // A nearly flat chain can invert to infinite or NaN values; the previous scale then stays.
        if (IsFinite(solved.x) && IsFinite(solved.y) && IsFinite(solved.z))
            m_LocalScale = solved;
    }
    UpdateScaleKind();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

// Sets all three values before one announcement, so receivers never see a half-changed transform.
void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    m_LocalPosition = position;
    m_LocalRotation = Quaternionf::NormalizeSafe(rotation);
    m_LocalScale = scale;
    UpdateScaleKind();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

// Like SetPositionSilently, this leaves the cached matrix flag alone and needs a change walk from
// the caller.
void Transform::SetPositionAndRotationSilently(const Vector3f& position, const Quaternionf& rotation)
{
    const Transform* father = GetParent();
    if (father != nullptr)
    {
        m_LocalPosition = father->InverseTransformPoint(position);
        m_LocalRotation = Quaternionf::NormalizeSafe(Conjugate(father->GetRotation()) * rotation);
    }
    else
    {
        m_LocalPosition = position;
        m_LocalRotation = Quaternionf::NormalizeSafe(rotation);
    }
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationSilently(position, rotation);
    SendTransformChanged(kPositionChanged | kRotationChanged);
}

// The exclusion applies to this transform's own game object; receivers on the children still get
// the message. silentGeneration belongs to the caller and remembers when a send reached nobody, so
// that repeated calls can skip it.
void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation,
                                       const Zentro::MessageExclusion& ownReceiversExcluded, uint64_t* silentGeneration)
{
    SetPositionAndRotationSilently(position, rotation);
    bool quiet = true;
    SendTransformChangedToHierarchy(kPositionChanged | kRotationChanged, quiet, &ownReceiversExcluded,
                                    silentGeneration);
}

void Transform::RotateAroundLocal(const Vector3f& axis, float angleRadians)
{
    const float squaredLength = SqrMagnitude(axis);
    // Written as "not greater" so that a NaN axis is refused too. Nothing is changed or announced
    // in that case.
    if (!(squaredLength > kRotateAxisEpsilon))
        return;
    const Vector3f unitAxis = axis / Sqrt(squaredLength);
    const float halfAngle = angleRadians * 0.5f;
    const float sine = std::sin(halfAngle);
    // A quaternion holds half the angle: a quarter turn about z is (0, 0, 0.7071, 0.7071).
    const Quaternionf rotation(unitAxis.x * sine, unitAxis.y * sine, unitAxis.z * sine, std::cos(halfAngle));
    // Multiplying on the right turns about the transform's own axes.
    m_LocalRotation = m_LocalRotation * rotation;
    SendTransformChanged(kRotationChanged);
}

// Bringing the world axis into local space lets the local turn have the same effect, without
// asking for the father's rotation again.
void Transform::RotateAround(const Vector3f& worldAxis, float angleRadians)
{
    RotateAroundLocal(InverseTransformDirection(worldAxis), angleRadians);
}

// Restores the local values only; father and children stay linked.
void Transform::Reset()
{
    Component::Reset();
    m_LocalRotation = Quaternionf::identity;
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    UpdateScaleKind();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged | kParentChanged);
}

void Transform::OnLoadedOrCreated(int32_t mode)
{
    Component::OnLoadedOrCreated(mode);
    InvalidateTransformCache();
    // A loaded transform sends no message here. Its scale kind was already set from the values
    // that were read.
    if (mode & kLoadedFromFile)
        return;
    UpdateScaleKind();
    SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged);
}

// Reports the change message only if the game object has something to handle it; without a game
// object there is nothing to report.
int32_t Transform::GetSupportedMessages()
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->WillHandleMessage(kOnTransformChanged) ? Zentro::kSupportsTransformChanged
                                                                                      : 0;
}

// --- Hierarchy changes ---

bool Transform::SetParent(Transform* parent, int32_t options)
{
    // A false result means nothing was changed: a game object involved is being destroyed, or the
    // move would close a loop. A true result does not promise that this transform still lives,
    // since receivers run before the return.
    const GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsDestroying())
        return false;
    if (parent != nullptr)
    {
        const GameObject* parentGameObject = parent->GetGameObject();
        if (parentGameObject != nullptr && parentGameObject->IsDestroying())
            return false;
        // Covers parent == this as well. A loop would make the upward walks endless.
        if (parent->IsChildOf(*this))
            return false;
    }

    // The world values must be taken before the links change; afterwards they would be computed
    // through the new father.
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    const Matrix3x3f rotationAndScale = GetWorldRotationAndScale();

    if (Transform* father = GetParent())
    {
        const int32_t index = father->FindChildIndex(this);
        if (index >= 0)
            father->EraseChild(static_cast<size_t>(index));
    }
    // Cleared before the new link is tried, so a failed push leaves a root and not a transform
    // whose father does not list it.
    m_Father = TaggedObjectPointer();
    if (parent != nullptr)
    {
        // The new parent's subtree gains this one's receivers.
        GameObject::AdvanceReceiverGeneration();
        // The father is recorded only after the list has accepted the entry, so the two links
        // agree even when memory runs out.
        if (parent->m_Children.push_back(TaggedObjectPointer::FromObject(this)))
            m_Father = TaggedObjectPointer::FromObject(parent);
        else
            ZENTRO_REPORT(FormatString("Cannot add transform %s to the children of %s: out of memory. It stays a root.",
                                       GetName(), parent->GetName()),
                          kLogModeError, GetInstanceID());
    }

    // The setters announce their own masks and may run receivers that destroy this transform.
    const int32_t instanceID = GetInstanceID();
    // Uses the ID copied above, because members of a destroyed transform must not be read.
    auto alive = [this, instanceID] { return IsAlive(this, instanceID); };
    if (options & kWorldPositionStays)
    {
        // The rotation comes before the scale because SetWorldRotationAndScale solves for the
        // scale with the new local rotation in place.
        SetRotation(rotation);
        if (!alive())
            return true;
        SetPosition(position);
        if (!alive())
            return true;
        SetWorldRotationAndScale(rotationAndScale);
        if (!alive())
            return true;
        SendTransformChanged(kParentChanged);
    }
    else
        SendTransformChanged(kPositionChanged | kRotationChanged | kScaleChanged | kParentChanged);
    if (!alive())
        return true;
    // Receivers may have rebuilt matrices during the announcements; this clears them again without
    // sending anything.
    InvalidateTransformCache();
    return true;
}

void Transform::DetachChildren()
{
    // A child whose game object is being destroyed refuses to move: it is passed over, so the loop
    // ends. An entry that cannot be loaded is dropped.
    const int32_t instanceID = GetInstanceID();
    size_t index = 0;
    while (index < m_Children.size())
    {
        Transform* child = ResolveChild(index);
        if (child == nullptr)
        {
            EraseChild(index);
            continue;
        }
        const bool moved = child->SetParent(nullptr, kWorldPositionStays);
        // The child's receivers may have destroyed this transform.
        if (!IsAlive(this, instanceID))
            return;
        // A child that moved has left the list, so the next one already stands at this index.
        if (!moved)
            ++index;
    }
}

// Removes the entry from the father's list but leaves m_Father as it is and sends nothing, so on
// its own it leaves the link one-sided.
void Transform::RemoveFromParent()
{
    Transform* father = GetParent();
    if (father == nullptr)
        return;
    dynamic_array<TaggedObjectPointer>& siblings = father->m_Children;
    // Testing the last entry first spares the search and the shifting when siblings are removed
    // from the back.
    if (!siblings.empty() && WordRefersTo(siblings.back(), this))
    {
        siblings.resize(siblings.size() - 1);
        return;
    }
    const int32_t index = father->FindChildIndex(this);
    if (index >= 0)
        father->EraseChild(static_cast<size_t>(index));
}

// --- Notification ---

void Transform::SendTransformChanged(int32_t mask)
{
    // The quiet result matters to the recursion only and is dropped here.
    bool quiet = true;
    SendTransformChangedToHierarchy(mask, quiet);
}


size_t Transform::NextChildIndex(size_t index, uintptr_t visitedWord) const
{
    // A receiver that took the visited child out of the list (reparenting or destroying it) slid
    // the next sibling into its place; only the word is compared, the child may be gone.
    const bool stillThere = index < m_Children.size() && m_Children[index].GetWord() == visitedWord;
    // If B leaves [A, B, C] while index 1 is visited, C now stands at 1 and is visited next; if B
    // stayed, the walk moves on to 2.
    return stillThere ? index + 1 : index;
}

// Clears the cached flag, sends the message to this game object and then repeats both for the
// children. Returns false only when this transform was destroyed on the way. quiet is set to false
// when something in the subtree takes or might take the message and is never set to true, so
// callers start it at true.
bool Transform::SendTransformChangedToHierarchy(int32_t mask, bool& quiet, const Zentro::MessageExclusion* excluded,
                                                uint64_t* silentGeneration)
{
    // ID and generation are read before any receiver runs: the ID must outlive this transform, and
    // the generation shows at the end whether the findings still hold.
    const int32_t instanceID = GetInstanceID();
    const uint64_t generation = GameObject::GetReceiverGeneration();
    // An uncached transform has no cached descendants, so remembering the old flag tells whether
    // the subtree still needs clearing. The flag falls before the message goes out, so a receiver
    // that asks for the matrix gets one built from the new values.
    const bool wasCached = m_HasCachedTransformMatrix;
    m_HasCachedTransformMatrix = false;
    bool subtreeQuiet = true;
    // Known since the generation last moved: the game object takes the message, but only through
    // excluded components (any change of its receivers or of their game object moves it).
    if (silentGeneration != nullptr && *silentGeneration == generation)
        subtreeQuiet = quiet = false;
    else if (GameObject* gameObject = GetGameObject())
    {
        int32_t supported = gameObject->GetSupportedMessages();
        // -1 marks a message mask that has not been worked out yet.
        if (supported == -1)
            supported = gameObject->ComputeSupportedMessages();
        if (supported & Zentro::kSupportsTransformChanged)
        {
            subtreeQuiet = quiet = false;
            MessageData data = MessageData::FromInt(mask);
            bool received = true;
            if (excluded == nullptr)
                gameObject->SendMessageAny(kOnTransformChanged, data);
            else
                received = gameObject->SendMessageExcept(kOnTransformChanged, data, *excluded);
            // Nothing ran when nothing received it: this transform still lives.
            if (received && !IsAlive(this, instanceID))
                return false;
            // Recorded only if the generation did not move during the send; otherwise the finding
            // might describe an older set of receivers.
            if (!received && silentGeneration != nullptr && generation == GameObject::GetReceiverGeneration())
                *silentGeneration = generation;
        }
    }
    else if (GetGameObjectInstanceID() != kNullInstanceID)
        subtreeQuiet = false; // a game object that may still be loaded
    // Nothing below can observe this walk (see m_QuietGeneration).
    if (!wasCached && subtreeQuiet && m_QuietGeneration == generation)
        return true;
    // The list is read again at every step: receivers may change it.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = ResolveChild(i);
        if (child == nullptr)
        {
            if (m_Children[i].GetWord() != 0)
                subtreeQuiet = false; // a child that may still be loaded
            ++i;
            continue;
        }
        // The child's own call would return at once on these conditions, so it is spared.
        if (!child->m_HasCachedTransformMatrix && child->m_QuietGeneration == generation)
        {
            ++i;
            continue;
        }
        // The resolved word holds the child's address.
        const uintptr_t visitedWord = m_Children[i].GetWord();
        bool childQuiet = true;
        // Children always get the position bit, because a father's rotation or scale moves them
        // too: a pure rotation reaches them as rotation and position. The exclusion is not passed
        // on.
        const bool childAlive = child->SendTransformChangedToHierarchy(mask | kPositionChanged, childQuiet);
        subtreeQuiet = subtreeQuiet && childQuiet;
        // A destroyed child does not end the walk; losing this transform does, since its list can
        // no longer be read.
        if (!childAlive && !IsAlive(this, instanceID))
        {
            quiet = false;
            return false;
        }
        i = NextChildIndex(i, visitedWord);
    }
    // Any finding from before is dropped, so the next walk goes through the children again.
    if (!subtreeQuiet)
    {
        quiet = false;
        m_QuietGeneration = 0;
    }
    // Receivers, or loads on the way, may have changed what the subtree holds.
    else if (generation == GameObject::GetReceiverGeneration())
        m_QuietGeneration = generation;
    return true;
}

// Clears the flags of a subtree without telling receivers, for use when the links or values came
// from loading or have already been announced.
void Transform::InvalidateTransformCache()
{
    m_HasCachedTransformMatrix = false;
    // A child without a cached matrix has none below it (a cached matrix needs cached fathers):
    // nothing to clear there. This also ends the walk at a child loop of a damaged file that is
    // not repaired yet.
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = ResolveChild(i))
            if (child->m_HasCachedTransformMatrix)
                child->InvalidateTransformCache();
}

void Transform::BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    BroadcastToHierarchy(message, data);
}

// Sends to this game object first and then to the children in list order, all with the same data
// object. False means that this transform was destroyed and its caller must check whether it still
// lives itself.
bool Transform::BroadcastToHierarchy(const MessageIdentifier& message, MessageData& data)
{
    const int32_t instanceID = GetInstanceID();
    if (GameObject* gameObject = GetGameObject())
    {
        gameObject->SendMessageAny(message, data);
        if (!IsAlive(this, instanceID))
            return false;
    }
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = ResolveChild(i);
        if (child == nullptr)
        {
            ++i;
            continue;
        }
        // The resolved word holds the child's address.
        const uintptr_t visitedWord = m_Children[i].GetWord();
        if (!child->BroadcastToHierarchy(message, data) && !IsAlive(this, instanceID))
            return false;
        i = NextChildIndex(i, visitedWord);
    }
    return true;
}

// --- Finding by path ---

Transform* Transform::Find(const char* path)
{
    // Each path component adds one level of recursion, and the guard lowers the count again on
    // every return.
    FindDepthGuard depth;
    if (depth.TooDeep() || path == nullptr)
        return nullptr;
    if (path[0] == '/')
        return FindTransformByAbsolutePath(path);
    // "../arm" goes on at the father with "arm", and ".." at a root gives null. A name that merely
    // begins with two dots, such as "..x", is looked up as a child.
    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == '\0')
            return GetParent();
        if (path[2] == '/')
        {
            Transform* father = GetParent();
            return father != nullptr ? father->Find(path + 3) : nullptr;
        }
    }
    // For "arm/hand" the length is 3, so the child "arm" is searched for "hand". The first child
    // with a matching name decides: if the rest is not below it, later siblings of the same name
    // are not tried.
    const size_t length = FirstComponentLength(path);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = ResolveChild(i);
        const GameObject* gameObject = child != nullptr ? child->GetGameObject() : nullptr;
        if (gameObject == nullptr || !NameEquals(gameObject->GetName(), path, length))
            continue;
        if (path[length] == '\0')
            return child;
        return child->Find(path + length + 1);
    }
    return nullptr;
}

namespace
{
Transform* FindInActiveList(IntrusiveList& list, const char* path, bool absolute)
{
    for (IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
    {
        GameObject* gameObject = static_cast<ListNode<GameObject>*>(node)->GetData();
        if (gameObject == nullptr)
            continue;
        // The path only has to begin with the name: "Player" matches "PlayerTwo", and the search
        // goes on below it with "Two".
        const char* name = gameObject->GetName();
        const size_t length = strlen(name);
        if (strncmp(path, name, length) != 0)
            continue;
        Transform* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID));
        // An absolute path has to begin at a root; otherwise any object in the list can start the
        // search.
        if (transform == nullptr || (absolute && transform->GetParent() != nullptr))
            continue;
        const char* rest = path + length;
        if (*rest == '/')
            ++rest;
        Transform* found = *rest == '\0' ? transform : transform->Find(rest);
        // A missing or inactive result does not end the search: the next object whose name fits is
        // tried.
        if (found != nullptr && found->IsGameObjectActive())
            return found;
    }
    return nullptr;
}
}

// Tagged objects are searched before untagged ones, so a tagged object wins when both fit. Only a
// leading slash restricts the start to roots, and "/" alone finds nothing.
Transform* FindTransformByAbsolutePath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const bool absolute = path[0] == '/';
    if (absolute)
        ++path;
    if (*path == '\0')
        return nullptr;
    if (Transform* found = FindInActiveList(GameObject::GetActiveTaggedGameObjects(), path, absolute))
        return found;
    return FindInActiveList(GameObject::GetActiveUntaggedGameObjects(), path, absolute);
}

// --- Loading ---

void Transform::BreakLoopingFatherChain()
{
    // Floyd's walk finds a loop anywhere above this transform, then the first transform on it.
    Transform* slow = this;
    // fast climbs two fathers for each one of slow. Without a loop it runs out of fathers; within
    // a loop it must meet slow.
    Transform* fast = this;
    bool loops = false;
    while (fast != nullptr)
    {
        fast = fast->GetParent();
        if (fast == nullptr)
            break;
        fast = fast->GetParent();
        slow = slow->GetParent();
        if (fast != nullptr && fast == slow)
        {
            loops = true;
            break;
        }
    }
    if (!loops)
        return;
    // Stepping from the start and from the meeting point at equal speed ends at the loop's first
    // transform. With fathers A to B, B to C, C to D and D back to B, the first walk meets at D;
    // one more step brings both to B, which is cut and becomes a root.
    Transform* entry = this;
    while (entry != slow)
    {
        entry = entry->GetParent();
        slow = slow->GetParent();
    }
    Transform& cut = *entry;
    ErrorStringObject(FormatString("CheckConsistency: Transform %s has a parent chain that loops back to it. Making it "
                                   "a root.",
                                   cut.GetName()),
                      &cut);
    if (Transform* father = cut.GetParent())
    {
        const int32_t index = father->FindChildIndex(&cut);
        if (index >= 0)
            father->EraseChild(static_cast<size_t>(index));
    }
    cut.m_Father = TaggedObjectPointer();
}

// Repairs a transform in a fixed order: values first, then a looping father chain, then its place
// in the father's list, then its own list. Loops go before the list checks because IsChildOf
// climbs the fathers and would not end on one.
void Transform::CheckConsistency()
{
    Component::CheckConsistency();

    // Non-finite values are zeroed before normalizing, since one NaN component would spread to the
    // whole rotation.
    float* values[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z,
                       &m_LocalScale.x,    &m_LocalScale.y,    &m_LocalScale.z};
    for (float* value : values)
        if (!IsFinite(*value))
            *value = 0.0f;
    m_LocalRotation = Quaternionf::NormalizeSafe(m_LocalRotation);
    UpdateScaleKind();

    BreakLoopingFatherChain();
    // The father link wins here: a father that does not list this transform gets it appended at
    // the end.
    if (Transform* father = GetParent())
        if (father->FindChildIndex(this) < 0 && !father->m_Children.push_back(TaggedObjectPointer::FromObject(this)))
            ZENTRO_REPORT(FormatString("Cannot add transform %s to the children of %s: out of memory.", GetName(),
                                       father->GetName()),
                          kLogModeError, GetInstanceID());

    for (size_t i = 0; i < m_Children.size();)
    {
        const TaggedObjectPointer& word = m_Children[i];
        // Asking first avoids trying to load an object that is not there. An empty word counts as
        // unavailable too.
        const bool available = word.HoldsInstanceID() ? Object::IsInstanceIDAvailable(word.GetInstanceID())
                                                      : word.GetWord() != 0;
        Transform* child = available ? ResolveChild(i) : nullptr;
        if (child == nullptr)
        {
            ZENTRO_REPORT("CheckConsistency: Transform child can't be loaded", kLogModeError, GetInstanceID());
            EraseChild(i);
            continue;
        }
        // The child's father word is only compared, never resolved: resolving it here would leave
        // an address in a child that its father does not list yet.
        if (child->m_Father.GetWord() == 0)
        {
            // This transform or one of its fathers listed as a child would close a loop.
            if (IsChildOf(*child))
            {
                ZENTRO_REPORT(FormatString("CheckConsistency: Transform %s lists itself or one of its parents (%s) as "
                                           "a child. Removing it.",
                                           GetName(), child->GetName()),
                              kLogModeError, GetInstanceID());
                EraseChild(i);
                continue;
            }
            // A listed child that names no father stays listed and takes this transform as its
            // father: the two links must agree, or a destruction on one side leaves the other
            // naming freed memory.
            ZENTRO_REPORT(FormatString("CheckConsistency: Transform child %s has no parent. Making %s its parent.",
                                       child->GetName(), GetName()),
                          kLogModeError, child->GetInstanceID());
            child->m_Father = TaggedObjectPointer::FromObject(this);
        }
        else if (!WordRefersTo(child->m_Father, this))
        {
            ZENTRO_REPORT("CheckConsistency: Transform child has another parent", kLogModeError,
                          child->GetInstanceID());
            // The child keeps the father it names; only this list gives way.
            EraseChild(i);
            continue;
        }
        // In a list [A, B, A] the search for A at index 2 returns 0, which shows the later entry
        // to be the duplicate.
        if (FindChildIndex(child) != static_cast<int32_t>(i))
        {
            ZENTRO_REPORT("CheckConsistency: Transform child is listed twice. Removing the second entry.", kLogModeError,
                          GetInstanceID());
            EraseChild(i);
            continue;
        }
        // Reached only by entries that were kept; after an erase the next entry already stands at
        // the same index.
        ++i;
    }
    // This transform may have joined its father's list.
    GameObject::AdvanceReceiverGeneration();
}

// --- Serialization ---

template <class TransferFunction>
void Transform::TransferHierarchy(TransferFunction& transfer)
{
    // The links pass through temporary PPtr copies, because a word may hold an address while the
    // serialized form is an instance ID.
    dynamic_array<PPtr<Transform>> children(kMemTempAlloc);
    PPtr<Transform> father;
    if constexpr (!TransferFunction::IsReading())
    {
        if (!children.resize(m_Children.size()))
            ZENTRO_REPORT(FormatString("Cannot transfer the %d children of transform %s: out of memory",
                                       GetChildrenCount(), GetName()),
                          kLogModeError, GetInstanceID());
        // Bounded by the temporary list and not by m_Children, as the resize above may have
        // failed.
        for (size_t i = 0; i < children.size(); ++i)
            children[i].SetInstanceID(m_Children[i].GetInstanceID());
        father.SetInstanceID(m_Father.GetInstanceID());
    }
    transfer.Transfer(children, "m_Children", kChildReferenceFlags);
    transfer.Transfer(father, "m_Father", kFatherReferenceFlags);

    if constexpr (TransferFunction::IsReading())
    {
        // The old list goes first, so running out of memory leaves no children and not a mix of
        // old and new ones.
        m_Children.resize(0);
        if (!m_Children.reserve(children.size()))
            ZENTRO_REPORT(FormatString("Cannot read the %d children of transform %s: out of memory",
                                       static_cast<int32_t>(children.size()), GetName()),
                          kLogModeError, GetInstanceID());
        else
            for (const PPtr<Transform>& child : children)
                m_Children.push_back(ReferenceFromInstanceID(child.GetInstanceID()));
        // Links are stored as unresolved IDs, so reading a transform does not load its father or
        // children at this point.
        m_Father = ReferenceFromInstanceID(father.GetInstanceID());
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        // A pass that only collects or inspects the IDs ends here and leaves the links alone.
        if (!transfer.IsWritingBack())
            return;
        GameObject::AdvanceReceiverGeneration();
        // Words whose ID is unchanged are kept, so those already resolved keep their address.
        for (size_t i = 0; i < m_Children.size() && i < children.size(); ++i)
            if (children[i].GetInstanceID() != m_Children[i].GetInstanceID())
                m_Children[i] = ReferenceFromInstanceID(children[i].GetInstanceID());
        if (father.GetInstanceID() != m_Father.GetInstanceID())
            m_Father = ReferenceFromInstanceID(father.GetInstanceID());
    }
}

template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Component, transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kLocalValueFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kLocalValueFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kLocalValueFlags);
    if constexpr (TransferFunction::IsReading())
    {
        // The scale kind is derived and not serialized, so it is worked out again from the scale
        // just read.
        UpdateScaleKind();
        // The cached matrix belongs to the old values; OnLoadedOrCreated clears the descendants.
        // Until then a cached descendant sits below this cleared flag, and the children may be new:
        // no change walk may skip this subtree on an earlier finding.
        m_HasCachedTransformMatrix = false;
        GameObject::AdvanceReceiverGeneration();
    }
    // A copy between live objects takes the local values but keeps its own father and children;
    // taking the links would list the same children under two fathers.
    if (!(transfer.GetFlags() & kCopyingLiveObjects))
        TransferHierarchy(transfer);
}

ZENTRO_IMPLEMENT_TRANSFER(Transform)
