// Curve binding: the identifiers of every curve of an animation component's clips are resolved
// once per rebinding into addresses of transform members, fields found through type trees, script
// fields (through the script host) and material properties, and each state learns which of its
// curves feeds which binding.

#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindingInternal.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Turns the curves of an animation's clips into write targets. RebuildBindings gives each distinct
// curve identifier one index, has BindCurveTarget find the transform and component for it, and
// BindAttribute work out where the value lies. That index then serves both m_BoundCurves and the
// curve array of each state, so the two must be rebuilt together. ResolveBoundAddress later turns
// a binding into a writable address, asking the script hooks for script fields. Destruction of a
// bound component reaches ClearBindings through a notification, which drops the bindings and marks
// them for rebuilding. The script hooks and the type tree cache are shared by the whole process.
AnimationScriptHooks gScriptHooks;

// Type trees of native classes, built once from a live object of the class and kept for the
// process; script classes differ per script and are never kept.
struct TypeTreeCache
{
    // The map holds owning raw pointers, so the trees are freed here, when the function-local
    // static is destroyed at exit.
    ~TypeTreeCache()
    {
        for (auto& [classID, tree] : trees)
            delete tree;
    }
    // Keyed by the component's own class, not the curve's class ID, because a curve may name a
    // base class while the byte offsets belong to the concrete one.
    std::map<int32_t, TypeTree*> trees;
};

TypeTreeCache& GetBindingTypeTreeCache()
{
    static TypeTreeCache cache;
    return cache;
}

struct CurveIDHash
{
    // The hash leaves out the script, so curves for two scripts with the same path and attribute
    // collide here and are told apart by CurveIDEqual.
    size_t operator()(const CurveID& id) const { return id.bindingHash; }
};
struct CurveIDEqual
{
    bool operator()(const CurveID& a, const CurveID& b) const
    {
        // The cheap integer tests run first; the strings must still be compared because different
        // triples can share a hash.
        return a.bindingHash == b.bindingHash && a.classID == b.classID && a.script == b.script &&
               std::strcmp(a.path, b.path) == 0 && std::strcmp(a.attribute, b.attribute) == 0;
    }
};
using CurveIDSet = std::unordered_set<CurveID, CurveIDHash, CurveIDEqual>;

constexpr const char* kRotation = "m_LocalRotation";
constexpr const char* kPosition = "m_LocalPosition";
constexpr const char* kScale = "m_LocalScale";

// Zero means "not computed yet", which works because ComputeBindingHash never returns 0. The value
// is kept in the curve record, so code that changes a record's path, attribute or class must zero
// the cached hash, or the old one stays in use.
uint32_t CachedHash(uint32_t& cached, const char* path, const char* attribute, int32_t classID)
{
    if (cached == 0)
        cached = ComputeBindingHash(path, attribute, classID);
    return cached;
}

CurveID TransformID(const std::string& path, const char* attribute, uint32_t& cached)
{
    CurveID id;
    // Only the pointer is stored, so the identifier is valid no longer than the curve record's
    // string stays alive and unchanged.
    id.path = path.c_str();
    id.classID = ClassID::kTransform;
    id.attribute = attribute;
    id.bindingHash = CachedHash(cached, id.path, attribute, ClassID::kTransform);
    return id;
}

CurveID FloatID(FloatCurve& curve)
{
    CurveID id;
    id.path = curve.path.c_str();
    id.classID = curve.classID;
    id.attribute = curve.attribute.c_str();
    id.script = curve.script.GetInstanceID();
    id.bindingHash = CachedHash(curve.bindingHash, id.path, id.attribute, curve.classID);
    return id;
}

// Visits every curve record of a clip in binding order: rotations, positions, scales, floats.
template <class Visit>
void ForEachCurve(AnimationClip& clip, Visit&& visit)
{
    // The clip is taken as non-const because building an identifier may fill the record's cached
    // hash. The curve is passed on as void*, so its kind has to be known from the binding it ends
    // up feeding.
    for (QuaternionCurve& c : clip.m_RotationCurves)
        visit(TransformID(c.path, kRotation, c.bindingHash), static_cast<void*>(&c.curve), c.curve.GetKeyCount());
    for (Vector3Curve& c : clip.m_PositionCurves)
        visit(TransformID(c.path, kPosition, c.bindingHash), static_cast<void*>(&c.curve), c.curve.GetKeyCount());
    for (Vector3Curve& c : clip.m_ScaleCurves)
        visit(TransformID(c.path, kScale, c.bindingHash), static_cast<void*>(&c.curve), c.curve.GetKeyCount());
    for (FloatCurve& c : clip.m_FloatCurves)
        visit(FloatID(c), static_cast<void*>(&c.curve), c.curve.GetKeyCount());
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Walks the hierarchy depth first and adds a transform before its children, so parents precede
// their descendants in the output, an order the unordered mark set could not give.
void CollectAnimatedTransforms(Transform& transform, const std::unordered_set<Transform*>& marks,
                               Animation::Vector<Transform*>& out)
{
    if (marks.count(&transform) != 0)
        out.push_back(&transform);
    for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectAnimatedTransforms(*child, marks, out);
}
} // namespace

// The hooks are copied, so the caller's struct need not outlive the call. Until they are
// installed, script curves fail to bind. Script bindings that already exist keep their offsets but
// use the new managedObject at the next write.
void SetAnimationScriptHooks(const AnimationScriptHooks& hooks) { gScriptHooks = hooks; }
const AnimationScriptHooks& GetAnimationScriptHooks() { return gScriptHooks; }

uint32_t BindingStringHash(const char* text)
{
    uint32_t h = 0;
    for (const char* p = text; *p != '\0'; ++p)
    {
        // The signed char cast makes bytes above 127 subtract on every platform, whatever the
        // signedness of plain char.
        const uint32_t g = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        const uint32_t t = g & 0xF0000000u;
        // Clears the top four bits and folds them into bits 4 to 7, so the next shift loses
        // nothing. For "ab", 0x61 is followed by 0x610 + 0x62 = 0x672, still too small to fold.
        h = g ^ t ^ (t >> 24);
    }
    return h;
}

uint32_t ComputeBindingHash(const char* path, const char* attribute, int32_t classID)
{
    const uint32_t h = BindingStringHash(path) ^ BindingStringHash(attribute) ^ static_cast<uint32_t>(classID);
    // Keeps 0 free as the "not computed" mark of CachedHash. An empty path and attribute with
    // class 0 would otherwise hash to exactly 0.
    return h <= 1 ? 2 : h;
}

int32_t GetFieldCurveType(const TypeTree* node)
{
    if (node == nullptr)
        return kUnbound;
    if (node->m_Type == "float")
        return kBindFloat;
    if (node->m_Type == "bool")
        return kBindBool;
    // A UInt8 without the flag stays unbound, so a plain byte field is not driven as a bool.
    if (node->m_Type == "UInt8" && (node->m_MetaFlag & 0x100) != 0)
        return kBindBool;
    return kUnbound;
}

// Splits the attribute at the first dot after the optional index prefix. The part before it is the
// property name, and the first letter after it selects the kind. "[2]._Color.g" gives material 2,
// property _Color, kind 7 and component 1. Without a dot the property is a plain float.
bool ParseMaterialBinding(const char* attribute, int32_t& materialIndex, int32_t& code)
{
    materialIndex = 0;
    const char* rest = attribute;
    if (attribute[0] == '[')
    {
        // "[N]." and nothing else selects material N.
        const char* close = std::strchr(attribute, ']');
        if (close == nullptr || close[1] != '.')
            return false;
        materialIndex = StringToInt(attribute + 1);
        rest = close + 2;
    }
    const char* dot = std::strchr(rest, '.');
    std::string name = dot != nullptr ? std::string(rest, dot) : std::string(rest);
    int32_t kind = kBindMaterialFloat;
    int32_t component = 0;
    if (dot != nullptr)
    {
        const char* suffix = dot + 1;
        const size_t length = std::strlen(attribute);
        const char last = length > 0 ? attribute[length - 1] : '\0';
        switch (suffix[0])
        {
        case 'x': kind = kBindMaterialColor; component = 0; break;
        case 'r':
            // A lone "r" is the red channel, while a longer suffix starting with r means texture
            // rotation.
            if (suffix[1] == '\0')
                kind = kBindMaterialColor;
            else
                kind = kBindMaterialTextureRotation;
            component = 0;
            break;
        case 'y': case 'g': kind = kBindMaterialColor; component = 1; break;
        case 'z': case 'b': kind = kBindMaterialColor; component = 2; break;
        case 'w': case 'a': kind = kBindMaterialColor; component = 3; break;
        // Scale and offset share one four-component value: scale x and y are components 0 and 1,
        // offset x and y are 2 and 3. The axis is the attribute's last character, and whatever is
        // not 'x' counts as y.
        case 's': kind = kBindMaterialScaleOffset; component = last == 'x' ? 0 : 1; break;
        case 'o': kind = kBindMaterialScaleOffset; component = last == 'x' ? 2 : 3; break;
        default: return false;
        }
    }
    const int32_t id = FastPropertyName::Init(name.c_str());
    // Only 20 bits of the ID fit beside the kind and the component: larger IDs would alias
    // another property.
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kMaxBindablePropertyID))
    {
        ErrorString("Animation cannot bind the material property '" + name + "': its property ID " +
                    std::to_string(static_cast<uint32_t>(id)) + " does not fit into 20 bits.");
        return false;
    }
    // The kind takes bits 0 to 3, the ID bits 4 to 23 and the component bits 28 and up. Kind 7, ID
    // 5 and component 1 give 7 | 0x50 | 0x10000000 = 0x10000057. Code that needs the kind of a
    // material binding must mask the low four bits first.
    code = kind | (id << 4) | (component << 28);
    return true;
}

Zentro::Component* FindComponentForBinding(Zentro::GameObject& gameObject, int32_t classID, int32_t script)
{
    if (classID != ClassID::kMonoBehaviour)
        return gameObject.FindComponentOfClass(classID);
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAt(i) != ClassID::kMonoBehaviour)
            continue;
        Zentro::Component* component = gameObject.GetComponentAt(i);
        if (component == nullptr)
            continue;
        // Script 0 names no particular script, so the first script component is taken. A nonzero
        // script matches nothing while the scriptInstanceID hook is not installed.
        if (script == 0)
            return component;
        if (gScriptHooks.scriptInstanceID != nullptr && gScriptHooks.scriptInstanceID(*component) == script)
            return component;
    }
    return nullptr;
}

// Fills out for one attribute of a component that has already been found. The class of the curve
// picks the route: transform members, material properties, script fields, then native fields
// through the type tree. On failure out may already hold targetObject, so callers must not use it
// when the result is false.
bool BindAttribute(int32_t classID, Zentro::Component& component, const char* attribute, BoundCurve& out)
{
    out = BoundCurve();
    out.targetObject = &component;
    TypeTreeCache& cache = GetBindingTypeTreeCache();
    auto treeOf = [&](Zentro::Component& object) -> const TypeTree& {
        TypeTree*& tree = cache.trees[object.GetClassID()];
        // A reference into the map, so a newly built tree is stored straight into the cache slot.
        // Objects of one class share the layout, so byte offsets from the first object hold for
        // the later ones.
        if (tree == nullptr)
        {
            tree = new TypeTree();
            BuildObjectTypeTree(object, *tree, 0);
        }
        return *tree;
    };
    if (classID == ClassID::kTransform)
    {
        const int32_t type = std::strcmp(attribute, kPosition) == 0   ? kBindPosition
                             : std::strcmp(attribute, kScale) == 0    ? kBindScale
                             : std::strcmp(attribute, kRotation) == 0 ? kBindRotation
                                                                       : kUnbound;
        // Other transform attributes fall through to the general field lookup below.
        if (type != kUnbound)
        {
            // The transform's own members, found where its transfer pass says they lie.
            const TypeTree* node = FindTypeTreeNodeByPath(treeOf(component), attribute);
            if (node == nullptr || node->m_ByteOffset < 0)
                return false;
            out.target = reinterpret_cast<char*>(&component) + node->m_ByteOffset;
            out.type = type;
            return true;
        }
    }
    if (classID == ClassID::kMaterial)
    {
        int32_t index = 0, code = 0;
        if (!ParseMaterialBinding(attribute, index, code))
            return false;
        // For now this is the material index; RebuildBindings replaces it with an index into
        // m_BoundObjects. No address is set, so target stays null for material bindings.
        out.targetIndex = index;
        out.type = code;
        return true;
    }
    // The second test catches a curve that names a base class but whose found component is a
    // script.
    if (classID == ClassID::kMonoBehaviour || component.GetClassID() == ClassID::kMonoBehaviour)
    {
        // Script fields: the script host says which field it is and where it lies inside the
        // managed object; the address is formed anew at every write.
        if (gScriptHooks.bindField == nullptr)
            return false;
        int32_t type = 0, offset = 0;
        if (!gScriptHooks.bindField(component, attribute, type, offset) || type == kUnbound)
            return false;
        out.type = type;
        out.targetIndex = offset;
        out.scriptField = true;
        return true;
    }
    const TypeTree* node = FindTypeTreeNodeByPath(treeOf(component), attribute);
    // Only fields at a known byte offset are addressable: a cached tree's data pointers belong to
    // the object it was built from.
    if (node == nullptr || node->m_ByteOffset < 0)
        return false;
    const int32_t type = GetFieldCurveType(node);
    if (type == kUnbound)
        return false;
    out.target = reinterpret_cast<char*>(&component) + node->m_ByteOffset;
    out.type = type;
    return true;
}

bool BindCurveTarget(const char* path, int32_t classID, const char* attribute, int32_t script, Transform& root,
                     BoundCurve& out)
{
    // An empty path means the root itself; other paths are looked up below it.
    Transform* transform = path[0] == '\0' ? &root : root.Find(path);
    if (transform == nullptr || transform->GetGameObject() == nullptr)
        return false;
    // Materials are not components, so a material curve is bound through the renderer on the same
    // game object.
    Zentro::Component* component = FindComponentForBinding(*transform->GetGameObject(),
                                                           classID == ClassID::kMaterial ? Renderer::kClassID : classID, script);
    if (component == nullptr)
        return false;
    return BindAttribute(classID, *component, attribute, out);
}

// Returns the address to write to, or null when there is none. For script fields the result holds
// only for the write at hand: an object at 0x1000 with offset 24 gives 0x1018 now, and may give
// another address next time.
void* ResolveBoundAddress(const BoundCurve& bound)
{
    if (!bound.scriptField)
        return bound.target;
    if (gScriptHooks.managedObject == nullptr || bound.targetObject == nullptr)
        return nullptr;
    char* object = static_cast<char*>(gScriptHooks.managedObject(*static_cast<Zentro::Component*>(bound.targetObject)));
    return object != nullptr ? object + bound.targetIndex : nullptr;
}

void Animation::ClearBindings()
{
    // With neither curves nor subscriptions there is nothing to drop, and the dirty bit is left as
    // it was.
    if (m_BoundCurves.empty() && !m_HasSubscriptions)
        return;
    if (NotificationManager* notifications = NotificationManager::Instance())
        notifications->RemoveNotificationsByUserData(kOnDestroyedComponent, this);
    m_HasSubscriptions = false;
    m_BoundCurves.clear();
    m_BoundObjects.clear();
    m_AffectedTransforms.clear();
    m_TransformChangeMask = 0;
    m_BlendStateCount = 0;
    // Bit 0 marks the bindings as out of date until RebuildBindings clears it. The states keep
    // their curve arrays here; those are replaced in the rebuild.
    m_DirtyFlags |= 1;
}

void Animation::OnBoundObjectDestroyed(Object* /*sender*/, void* userData)
{
    // One destroyed target discards the whole set, because bindings hold raw pointers and their
    // indices are shared with the states. userData is the Animation that RebuildBindings
    // registered.
    static_cast<Animation*>(userData)->ClearBindings();
}

// Works in passes: collect distinct identifiers, bind them in order, squeeze out the failures,
// subscribe to the targets' destruction, then fill the states' curve arrays. The identifiers point
// into the clips' strings, so the clips must not change while this runs.
void Animation::RebuildBindings()
{
    CurveIDSet ids;
    ids.reserve(1024);
    int32_t counter = 0;
    Transform* root = GetTransform();
    if (m_HasSubscriptions)
        if (NotificationManager* notifications = NotificationManager::Instance())
            notifications->RemoveNotificationsByUserData(kOnDestroyedComponent, this);
    m_HasSubscriptions = false;

    for (AnimationState* state : m_States)
    {
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr)
            continue;
        ForEachCurve(*clip, [&](const CurveID& id, void*, int32_t) {
            // Only a first occurrence takes a number, so clips animating the same value share one
            // binding and the indices run from 0 without gaps. The index can be written inside the
            // set because it is mutable and takes no part in hashing or equality.
            if (ids.insert(id).second)
                ids.find(id)->index = counter++;
        });
    }

    // Binding the set in index order (the insertion order).
    std::vector<const CurveID*> ordered(ids.size());
    for (const CurveID& id : ids)
        ordered[static_cast<size_t>(id.index)] = &id;
    m_BoundCurves.assign(ordered.size(), BoundCurve());
    m_BoundObjects.clear();
    m_AffectedTransforms.clear();
    m_TransformChangeMask = 0;
    std::unordered_set<Transform*> marks;
    std::vector<const CurveID*> dropped;
    for (const CurveID* id : ordered)
    {
        BoundCurve& bound = m_BoundCurves[static_cast<size_t>(id->index)];
        if (root == nullptr || !BindCurveTarget(id->path, id->classID, id->attribute, id->script, *root, bound))
        {
            // A failed attempt may have left targetObject set. The reset also puts the type back
            // to kUnbound, which the compaction below uses to recognise dropped entries.
            bound = BoundCurve();
            dropped.push_back(id);
            continue;
        }
        if (id->classID == ClassID::kTransform)
        {
            marks.insert(static_cast<Transform*>(bound.targetObject));
            // Prefix tests let a float curve on a single component, such as "m_LocalPosition.x",
            // set the same bit as a curve for the whole value. Position is 1, rotation 2 and scale
            // 8.
            if (StartsWith(id->attribute, kRotation))
                m_TransformChangeMask |= 2;
            if (StartsWith(id->attribute, kPosition))
                m_TransformChangeMask |= 1;
            if (StartsWith(id->attribute, kScale))
                m_TransformChangeMask |= 8;
        }
        if (id->classID == ClassID::kMaterial)
        {
            BoundObject pair{bound.targetIndex, static_cast<Renderer*>(static_cast<Zentro::Component*>(bound.targetObject))};
            size_t at = 0;
            // Curves on the same material of the same renderer share one entry. If two curves
            // animate material 1 of the first renderer found, both end up with targetIndex 0.
            while (at < m_BoundObjects.size() &&
                   !(m_BoundObjects[at].materialIndex == pair.materialIndex && m_BoundObjects[at].renderer == pair.renderer))
                ++at;
            if (at == m_BoundObjects.size())
                m_BoundObjects.push_back(pair);
            bound.targetIndex = static_cast<int32_t>(at);
        }
    }
    if (!dropped.empty())
    {
        // The pointers in ordered and dropped refer to entries of the set, so neither list may be
        // read once its entries have been erased.
        for (const CurveID* id : dropped)
            ids.erase(*id);
        Animation::Vector<BoundCurve> compacted;
        compacted.reserve(ids.size());
        // Maps old indices to new ones. With three identifiers and the second dropped it holds 0,
        // -1, 1, so the third identifier moves from index 2 to 1.
        std::vector<int32_t> newIndex(m_BoundCurves.size(), -1);
        for (size_t i = 0; i < m_BoundCurves.size(); ++i)
            if (m_BoundCurves[i].type != kUnbound)
            {
                newIndex[i] = static_cast<int32_t>(compacted.size());
                compacted.push_back(m_BoundCurves[i]);
            }
        for (const CurveID& id : ids)
            id.index = newIndex[static_cast<size_t>(id.index)];
        m_BoundCurves.swap(compacted);
    }
    if (root != nullptr)
        CollectAnimatedTransforms(*root, marks, m_AffectedTransforms);

    if (!m_BoundCurves.empty())
        if (NotificationManager* notifications = NotificationManager::Instance())
        {
            // Done after compaction, so only targets that were really bound are watched.
            for (const BoundCurve& bound : m_BoundCurves)
                if (bound.targetObject != nullptr)
                    notifications->AddNotification(kOnDestroyedComponent, &Animation::OnBoundObjectDestroyed, this,
                                                   bound.targetObject);
            m_HasSubscriptions = true;
        }

    // Every state, clones included, gets an array of its own.
    for (AnimationState* state : m_States)
    {
        state->FreeCurves();
        // The size equals that of m_BoundCurves, since each remaining identifier has exactly one
        // binding.
        state->AllocateCurves(ids.size());
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr)
            continue;
        void** curves = state->GetCurves();
        ForEachCurve(*clip, [&](const CurveID& id, void* curve, int32_t keys) {
            // A curve with fewer than two keys does not feed its binding from this state, though
            // the binding itself stays and other states may feed it.
            if (keys < 2)
                return;
            // Identifiers that could not be bound were erased above, so their curves are skipped.
            auto found = ids.find(id);
            if (found == ids.end())
                return;
            const size_t index = static_cast<size_t>(found->index);
            const BoundCurve& bound = m_BoundCurves[index];
            // The state's mixing choice applies to whole rotation, position and scale curves.
            // Packed material codes cannot match here, as their low four bits are at least 6.
            if (bound.type == kBindRotation || bound.type == kBindPosition || bound.type == kBindScale)
                if (!state->ShouldMixTransform(*static_cast<Transform*>(static_cast<Zentro::Component*>(bound.targetObject))))
                    return;
            // If a clip has two usable curves with the same identifier, the one visited later
            // replaces the earlier.
            curves[index] = curve;
        });
    }
    // The cached blend states are discarded together with the old curve arrays.
    m_BlendStateCount = 0;
    m_DirtyFlags &= ~1;
}
