// The four transfer passes of Transform, child lists read as instance IDs, and the repairs made
// after loading.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/ReferenceRemapper.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "TransformTestSupport.h"

namespace
{
// The bytes of a transform as the writer lays them out, built field by field.
struct TransformBytes
{
    // Instance ID of the owner; 0 stands for no object, as it does for the father below.
    int32_t gameObject = 0;
    // Stored as x, y, z, w, so the default is the identity rotation.
    float rotation[4] = {0, 0, 0, 1};
    float position[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    std::vector<int32_t> children;
    int32_t father = 0;
    // Cloning leaves out the owner, the children and the father.
    bool copyingLiveObjects = false;

    // Emits the fields in the order the type tree test lists them: owner, rotation, position,
    // scale, children, father. A childless transform takes 8 + 16 + 12 + 12 + 4 + 8 = 60 bytes;
    // the cloning form is the middle three alone, 40 bytes.
    std::vector<uint8_t> Get() const
    {
        std::vector<uint8_t> bytes;
        auto put = [&bytes](const void* data, size_t size) {
            const uint8_t* begin = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), begin, begin + size);
        };
        // A reference takes 8 bytes: the instance ID, then a path ID that is 0 here because the
        // buffer names objects by instance ID. That matches the byte size 8 the type tree gives a
        // PPtr.
        auto reference = [&put](int32_t instanceID) {
            const int32_t pathID = 0;
            put(&instanceID, 4);
            put(&pathID, 4);
        };
        if (!copyingLiveObjects)
            reference(gameObject);
        put(rotation, sizeof(rotation));
        put(position, sizeof(position));
        put(scale, sizeof(scale));
        if (!copyingLiveObjects)
        {
            // The count comes before the references and is written even when it is 0. Two children
            // add 16 bytes to the 60 of a childless transform.
            const int32_t count = static_cast<int32_t>(children.size());
            put(&count, 4);
            for (int32_t child : children)
                reference(child);
            reference(father);
        }
        return bytes;
    }
};

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& buffer) { return {buffer.begin(), buffer.end()}; }

// A failed ASSERT returns from this helper alone, so the calling test goes on with an object that
// was not read. An empty vector may give a null data pointer, which is why the copy is skipped for
// it.
void Read(Object& object, const std::vector<uint8_t>& bytes, int32_t options = kNoTransferOptions)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    ASSERT_TRUE(buffer.resize(bytes.size()));
    if (!bytes.empty())
        memcpy(buffer.data(), bytes.data(), bytes.size());
    ReadObjectFromBuffer(object, buffer, options);
}

// Serialises into a temporary buffer and hands back a vector, so that results compare directly
// with TransformBytes::Get().
std::vector<uint8_t> Write(Object& object, int32_t options = kNoTransferOptions)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(object, buffer, options);
    return ToVector(buffer);
}

using TransformTransfer = TransformFixture;

TEST_F(TransformTransfer, RoundTripsEveryFieldThroughABuffer)
{
    Transform* father = MakeObject("Father");
    Transform* source = MakeObject("Source", father);
    Transform* a = MakeObject("A", source);
    Transform* b = MakeObject("B", source);
    // The squares of the four parts sum to 0.95, so the rotation has to be normalised to become a
    // unit one. All parts differ, which makes swapped components show up in the comparison.
    const Quaternionf rotation = Quaternionf::NormalizeSafe(Quaternionf(0.1f, -0.2f, 0.3f, 0.9f));
    source->SetLocalTRS(Vector3f(1.5f, -2.0f, 3.25f), rotation, Vector3f(2.0f, 0.5f, 4.0f));

    const std::vector<uint8_t> bytes = Write(*source);
    TransformBytes expected;
    expected.gameObject = source->GetGameObjectInstanceID();
    // The expected floats are copied out of the source instead of being typed in, because the
    // buffers are compared byte for byte and the last bit counts.
    memcpy(expected.rotation, source->GetLocalRotation().GetPtr(), sizeof(expected.rotation));
    memcpy(expected.position, source->GetLocalPosition().GetPtr(), sizeof(expected.position));
    memcpy(expected.scale, source->GetLocalScale().GetPtr(), sizeof(expected.scale));
    expected.children = {a->GetInstanceID(), b->GetInstanceID()};
    expected.father = father->GetInstanceID();
    EXPECT_EQ(bytes, expected.Get());

    Transform* copy = Make<Transform>(Transform::kClassID);
    Read(*copy, bytes);
    EXPECT_EQ(copy->GetLocalRotation(), source->GetLocalRotation());
    EXPECT_EQ(copy->GetLocalPosition(), source->GetLocalPosition());
    EXPECT_EQ(copy->GetLocalScale(), source->GetLocalScale());
    // The bytes hold no scale kind: it has to be worked out again from the loaded scale, and 2,
    // 0.5, 4 is not uniform.
    EXPECT_EQ(copy->GetScaleKind(), kNonUniformScaleTransform);
    EXPECT_EQ(copy->GetGameObjectInstanceID(), source->GetGameObjectInstanceID());
    // The references arrive as instance IDs and resolve on first use.
    EXPECT_EQ(copy->GetParent(), father);
    EXPECT_EQ(Names(*copy), (std::vector<std::string>{"A", "B"}));
    // By now the parent and the children have been used as objects; writing must still give the
    // same instance IDs as before.
    EXPECT_EQ(Write(*copy), bytes);
    // The copy names a father that does not list it: it goes before that father does.
    Destroy(copy);
}

TEST_F(TransformTransfer, CopyingLiveObjectsLeavesTheHierarchyOut)
{
    Transform* father = MakeObject("Father");
    Transform* source = MakeObject("Source", father);
    // Father and child exist so that the source has links which would lengthen the data if cloning
    // wrote them.
    MakeObject("Child", source);
    source->SetLocalScale(Vector3f(3, 3, 3));

    const std::vector<uint8_t> bytes = Write(*source, kCopyingLiveObjects);
    // Rotation and position keep their identity defaults because the source was never moved; the
    // scale is the one field that differs.
    TransformBytes expected;
    expected.copyingLiveObjects = true;
    expected.scale[0] = expected.scale[1] = expected.scale[2] = 3;
    EXPECT_EQ(bytes, expected.Get());

    // Read into a transform with a hierarchy of its own: the values change, the links stay.
    Transform* target = MakeObject("Target");
    Transform* targetChild = MakeObject("TargetChild", target);
    Read(*target, bytes, kCopyingLiveObjects);
    EXPECT_EQ(target->GetLocalScale(), Vector3f(3, 3, 3));
    EXPECT_EQ(target->GetScaleKind(), kUniformScaleTransform);
    EXPECT_EQ(target->GetParent(), nullptr);
    EXPECT_EQ(target->GetChild(0), targetChild);
    // The old cached matrix went with the old values.
    EXPECT_FLOAT_EQ(target->GetLocalToWorldMatrix().Get(0, 0), 3.0f);
}

TEST_F(TransformTransfer, TypeTreeListsTheFieldsInOrder)
{
    Transform* transform = MakeObject("T");
    TypeTree tree;
    BuildObjectTypeTree(*transform, tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "Transform");

    // A size of -1 marks a field of varying length, here the child list. The flags listed for the
    // references are the ones the remapping test expects to be handed on to the functor.
    const struct
    {
        const char* name;
        const char* type;
        int32_t metaFlags;
        int32_t byteSize;
    } expected[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x10041, 8},
        {"m_LocalRotation", "Quaternionf", 0x800, 16},
        {"m_LocalPosition", "Vector3f", 0x800 | kVector3fNodeFlag, 12},
        {"m_LocalScale", "Vector3f", 0x800 | kVector3fNodeFlag, 12},
        {"m_Children", "vector", 0x10041, -1},
        {"m_Father", "PPtr<Transform>", 0x10001, 8},
    };
    // An ASSERT, since the loop below advances the node without testing for the end of the list.
    ASSERT_EQ(tree.m_Children.size(), std::size(expected));
    auto node = tree.m_Children.begin();
    for (const auto& field : expected)
    {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(node->m_Name, field.name);
        EXPECT_EQ(node->m_Type, field.type);
        EXPECT_EQ(node->m_MetaFlag, field.metaFlags);
        EXPECT_EQ(node->m_ByteSize, field.byteSize);
        ++node;
    }
    // The path passes through the vector's Array level to the node that describes one element. The
    // elements carry the same flags as the list itself.
    const TypeTree* element = FindTypeTreeNodeByPath(tree, "m_Children.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_Type, "PPtr<Transform>");
    EXPECT_EQ(element->m_MetaFlag, 0x10041);
    const TypeTree* x = FindTypeTreeNodeByPath(tree, "m_LocalRotation.x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->m_Type, "float");
}

// Maps chosen IDs to others and records what it was asked with.
class MapIDs : public GenerateIDFunctor
{
public:
    // An ID missing from the map comes back unchanged, so a test lists just the references it
    // wants redirected. The question is logged before the lookup, which keeps the order of the
    // walk in asked.
    int32_t MapInstanceID(int32_t instanceID, int32_t metaFlags) override
    {
        asked.push_back({instanceID, metaFlags});
        const auto found = map.find(instanceID);
        return found != map.end() ? found->second : instanceID;
    }
    std::map<int32_t, int32_t> map;
    std::vector<std::pair<int32_t, int32_t>> asked;
};

TEST_F(TransformTransfer, RemappingReplacesChildAndFatherReferences)
{
    Transform* father = MakeObject("Father");
    Transform* transform = MakeObject("T", father);
    Transform* a = MakeObject("A", transform);
    Transform* b = MakeObject("B", transform);
    Transform* otherFather = MakeObject("OtherFather");
    Transform* otherChild = MakeObject("OtherChild");

    MapIDs functor;
    // A and the father get replacements. B is left out on purpose, to show that an unmapped child
    // keeps its place.
    functor.map = {{a->GetInstanceID(), otherChild->GetInstanceID()}, {father->GetInstanceID(), otherFather->GetInstanceID()}};
    {
        // Looking only: nothing changes.
        ReferenceRemapper remapper(functor, kNoTransferOptions, false);
        // With false as the remapper's last argument the functor is still asked about every
        // reference, but its answers are not stored.
        transform->RemapReferences(remapper);
        EXPECT_EQ(transform->GetParent(), father);
        EXPECT_EQ(transform->GetChild(0), a);
    }
    // The questions follow the field order of the transfer: owner, children in list order, father.
    // The second number is the metaflag of the field that holds the reference.
    const std::vector<std::pair<int32_t, int32_t>> asked = {
        {transform->GetGameObjectInstanceID(), 0x10041},
        {a->GetInstanceID(), 0x10041},
        {b->GetInstanceID(), 0x10041},
        {father->GetInstanceID(), 0x10001},
    };
    EXPECT_EQ(functor.asked, asked);

    ReferenceRemapper remapper(functor, kNoTransferOptions, true);
    transform->RemapReferences(remapper);
    // The remapping touches this transform's own fields only. OtherFather does not list it and
    // OtherChild does not name it as father, so the hierarchy is inconsistent from here until the
    // restore below.
    EXPECT_EQ(transform->GetParent(), otherFather);
    EXPECT_EQ(transform->GetChild(0), otherChild);
    EXPECT_EQ(transform->GetChild(1), b);

    // Mapped back, so that the lists agree again before the objects go.
    MapIDs back;
    // The first map was one to one, so swapping its pairs undoes it exactly.
    back.map = {{otherChild->GetInstanceID(), a->GetInstanceID()}, {otherFather->GetInstanceID(), father->GetInstanceID()}};
    ReferenceRemapper restore(back, kNoTransferOptions, true);
    transform->RemapReferences(restore);
    EXPECT_EQ(transform->GetParent(), father);
}

TEST_F(TransformTransfer, CollectionFollowsChildrenButNotTheFather)
{
    // Bare transforms without game objects, so that the collected set can hold nothing but members
    // of this chain of four.
    Transform* father = MakeTransform();
    Transform* transform = MakeTransform();
    Transform* child = MakeTransform();
    Transform* grand = MakeTransform();
    ASSERT_TRUE(transform->SetParent(father, 0));
    ASSERT_TRUE(child->SetParent(transform, 0));
    ASSERT_TRUE(grand->SetParent(child, 0));
    std::set<int32_t> collected;
    CollectReferencedObjectIDs(*transform, collected);
    // The starting object is part of the result, and the walk goes on through the child to the
    // grandchild. Following the father as well would pull in everything above the transform.
    EXPECT_EQ(collected, (std::set<int32_t>{transform->GetInstanceID(), child->GetInstanceID(), grand->GetInstanceID()}));
}

// Loading: the child list holds instance IDs until they are used; the consistency check repairs
// what the file got wrong.
class TransformLoading : public TransformFixture
{
protected:
    // A transform read from bytes naming these references.
    Transform* Load(const std::vector<int32_t>& children, int32_t father, int32_t instanceID = 0)
    {
        // The links stay exactly as the bytes name them, right or wrong, until a test calls
        // CheckConsistency. The pose is the default identity.
        Transform* transform = Make<Transform>(Transform::kClassID, instanceID);
        TransformBytes bytes;
        bytes.children = children;
        bytes.father = father;
        Read(*transform, bytes.Get());
        return transform;
    }
};

TEST_F(TransformLoading, InvalidFloatsBecomeZeroAndTheRotationUnit)
{
    Transform* transform = Make<Transform>(Transform::kClassID);
    const float inf = std::numeric_limits<float>::infinity();
    TransformBytes bytes;
    // After the NaN becomes 0 the rotation is 0, 0, 0, 2, which normalises to the identity. The w
    // of 2 makes sure the length is repaired too, not just the bad number.
    const float rotation[4] = {std::nanf(""), 0, 0, 2};
    const float position[3] = {inf, 1, -inf};
    const float scale[3] = {2, std::nanf(""), 2};
    memcpy(bytes.rotation, rotation, sizeof(rotation));
    memcpy(bytes.position, position, sizeof(position));
    memcpy(bytes.scale, scale, sizeof(scale));
    Read(*transform, bytes.Get());
    // Starts after the read, so the empty list at the end speaks for the consistency check alone:
    // it replaces bad floats silently.
    ReportRecorder reports;
    transform->CheckConsistency();
    EXPECT_EQ(transform->GetLocalRotation(), Quaternionf::identity);
    EXPECT_EQ(transform->GetLocalPosition(), Vector3f(0, 1, 0));
    EXPECT_EQ(transform->GetLocalScale(), Vector3f(2, 0, 2));
    // The zero in the repaired scale 2, 0, 2 sets the odd-negative flag as well, although no
    // component is below zero.
    EXPECT_EQ(transform->GetScaleKind(), kNonUniformScaleTransform | kOddNegativeScaleTransform);
    EXPECT_TRUE(reports.Get().empty());
}

TEST_F(TransformLoading, ChildListsHoldInstanceIDsUntilUsed)
{
    Transform* a = MakeTransform();
    Transform* father = Load({a->GetInstanceID()}, 0);
    // The child's half of the link, as the file's next object.
    Read(*a, [&] {
        TransformBytes bytes;
        bytes.father = father->GetInstanceID();
        return bytes.Get();
    }());
    EXPECT_EQ(father->GetChild(0), a);
    EXPECT_EQ(a->GetParent(), father);
    a->SetLocalPosition(Vector3f(0, 2, 0));
    father->SetLocalPosition(Vector3f(1, 0, 0));
    // The child's own offset 0, 2, 0 plus the father's 1, 0, 0. The father moved last, so his
    // change has to reach a child that was linked through IDs.
    EXPECT_EQ(a->GetPosition(), Vector3f(1, 2, 0));

    // An ID of another class's object is no child.
    GameObject* gameObject = Make<GameObject>(GameObject::kClassID);
    Transform* wrong = Load({gameObject->GetInstanceID()}, 0);
    EXPECT_EQ(wrong->GetChild(0), nullptr);
}

TEST_F(TransformLoading, ConsistencyRepairsTheLinks)
{
    ReportRecorder reports;
    // An ID under which no object is made in this test.
    constexpr int32_t kMissing = 20000;

    // The father does not list the child: the child is appended.
    Transform* father = Load({}, 0);
    Transform* sibling = Load({}, 0);
    // Gives the father one proper child first, so the repair has to append behind it at index 1
    // and not replace it.
    ASSERT_TRUE(sibling->SetParent(father, 0));
    Transform* child = Load({}, father->GetInstanceID());
    child->CheckConsistency();
    EXPECT_EQ(father->GetChildrenCount(), 2);
    EXPECT_EQ(father->GetChild(1), child);

    // Missing and foreign children go, with their reports; the others keep their order.
    Transform* kept1 = Load({}, 0);
    Transform* kept2 = Load({}, 0);
    // Names father while owner lists it below. The child's own reference decides, so owner is the
    // one that has to let go.
    Transform* foreign = Load({}, father->GetInstanceID());
    Transform* orphan = Load({}, 0);
    Transform* owner = Load({kept1->GetInstanceID(), kMissing, foreign->GetInstanceID(), kept2->GetInstanceID(),
                             orphan->GetInstanceID(), kept1->GetInstanceID()},
                            0);
    // Read a second time because owner's ID was not known when the two kept children were made.
    Read(*kept1, [&] {
        TransformBytes bytes;
        bytes.father = owner->GetInstanceID();
        return bytes.Get();
    }());
    Read(*kept2, [&] {
        TransformBytes bytes;
        bytes.father = owner->GetInstanceID();
        return bytes.Get();
    }());
    owner->CheckConsistency();
    // A listed child that names no father stays, and the owner becomes its father.
    EXPECT_EQ(owner->GetChildrenCount(), 3);
    EXPECT_EQ(owner->GetChild(0), kept1);
    EXPECT_EQ(owner->GetChild(1), kept2);
    EXPECT_EQ(owner->GetChild(2), orphan);
    EXPECT_EQ(orphan->GetParent(), owner);
    // Reports come in list order: the missing entry at index 1, the foreign child at 2, the orphan
    // at 4, the repeated entry at 5. Appending the unlisted child earlier made no report, although
    // the recorder was already running.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"CheckConsistency: Transform child can't be loaded", owner->GetInstanceID()},
        {"CheckConsistency: Transform child has another parent", foreign->GetInstanceID()},
        {"CheckConsistency: Transform child Transform has no parent. Making Transform its parent.",
         orphan->GetInstanceID()},
        {"CheckConsistency: Transform child is listed twice. Removing the second entry.", owner->GetInstanceID()},
    };
    std::vector<std::pair<std::string, int32_t>> got;
    for (const Report& report : reports.Get())
        got.push_back({report.message, report.instanceID});
    EXPECT_EQ(got, expected);
}

TEST_F(TransformLoading, AChildListedByTwoParentsStaysWithItsOwn)
{
    Transform* first = Make<Transform>(Transform::kClassID);
    Transform* second = Make<Transform>(Transform::kClassID);
    Transform* child = Make<Transform>(Transform::kClassID);
    // Both possible parents load the same list, while the child names the second.
    TransformBytes listing;
    listing.children = {child->GetInstanceID()};
    Read(*first, listing.Get());
    Read(*second, listing.Get());
    TransformBytes named;
    named.father = second->GetInstanceID();
    Read(*child, named.Get());

    ReportRecorder reports;
    // The wrong parent is checked first: it drops the entry, after which the other two agree and
    // have nothing to report.
    for (Transform* transform : {first, second, child})
        transform->CheckConsistency();
    EXPECT_EQ(first->GetChildrenCount(), 0);
    EXPECT_EQ(second->GetChildrenCount(), 1);
    EXPECT_EQ(child->GetParent(), second);
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_EQ(reports.Get()[0].instanceID, child->GetInstanceID());
}

TEST_F(TransformLoading, ALoopingFatherChainIsCut)
{
    // a -> b -> c -> b: the loop starts at b, which becomes a root.
    Transform* a = Make<Transform>(Transform::kClassID);
    Transform* b = Make<Transform>(Transform::kClassID);
    Transform* c = Make<Transform>(Transform::kClassID);
    auto load = [](Transform* transform, std::vector<int32_t> children, Transform* father) {
        TransformBytes bytes;
        bytes.children = std::move(children);
        bytes.father = father->GetInstanceID();
        Read(*transform, bytes.Get());
    };
    load(a, {}, b);
    load(b, {a->GetInstanceID(), c->GetInstanceID()}, c);
    load(c, {b->GetInstanceID()}, b);

    ReportRecorder reports;
    // One report for three checks: checking a already meets the loop above it, and the cut repairs
    // both halves of the link, so c no longer lists b.
    for (Transform* transform : {a, b, c})
        transform->CheckConsistency();
    ASSERT_EQ(reports.Get().size(), 1u);
    EXPECT_EQ(reports.Get()[0].instanceID, b->GetInstanceID());
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(a->GetParent(), b);
    EXPECT_EQ(c->GetChildrenCount(), 0);
    EXPECT_EQ(b->GetChildrenCount(), 2);
    // Walking up the fathers comes to an end again, one step above a. The position below needs the
    // same walk.
    EXPECT_EQ(a->GetDepth(), 1);
    EXPECT_EQ(a->GetPosition(), Vector3f(0, 0, 0));
}
}
