// Parenting, child lists, finding by path, destruction and the hierarchy walks.

#include <gtest/gtest.h>

#include "TransformTestSupport.h"

namespace
{
using TransformHierarchy = TransformFixture;

TEST_F(TransformHierarchy, SetParentAppendsAndKeepsTheOtherChildrenInOrder)
{
    Transform* root = MakeObject("Root");
    Transform* a = MakeObject("A", root);
    Transform* b = MakeObject("B", root);
    Transform* c = MakeObject("C", root);
    Transform* other = MakeObject("Other");
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"A", "B", "C"}));

    ASSERT_TRUE(b->SetParent(other, Transform::kWorldPositionStays));
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(Names(*other), (std::vector<std::string>{"B"}));
    EXPECT_EQ(b->GetParent(), other);

    // Back to the old father: at the end now.
    ASSERT_TRUE(b->SetParent(root, Transform::kWorldPositionStays));
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(other->GetChildrenCount(), 0);
    // The same father again moves it to the end as well.
    ASSERT_TRUE(a->SetParent(root, Transform::kWorldPositionStays));
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"C", "B", "A"}));

    ASSERT_TRUE(c->SetParent(nullptr, Transform::kWorldPositionStays));
    EXPECT_EQ(c->GetParent(), nullptr);
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(root->GetChild(2), nullptr);
    EXPECT_EQ(root->GetChild(-1), nullptr);
}

TEST_F(TransformHierarchy, CyclesAndDyingGameObjectsAreRefused)
{
    Transform* root = MakeObject("Root");
    Transform* child = MakeObject("Child", root);
    Transform* grand = MakeObject("Grand", child);
    Transform* other = MakeObject("Other");
    child->SetLocalPosition(Vector3f(1, 2, 3));
    Journal().clear();

    struct Case
    {
        const char* name;
        Transform* moved;
        Transform* parent;
    };
    const Case cases[] = {
        {"itself", child, child},
        {"its child", child, grand},
        {"its grandchild", root, grand},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform* fatherBefore = c.moved->GetParent();
        const Vector3f positionBefore = c.moved->GetPosition();
        EXPECT_FALSE(c.moved->SetParent(c.parent, Transform::kWorldPositionStays));
        EXPECT_FALSE(c.moved->SetParent(c.parent, 0));
        EXPECT_EQ(c.moved->GetParent(), fatherBefore);
        EXPECT_EQ(c.moved->GetPosition(), positionBefore);
    }
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"Child"}));
    EXPECT_EQ(Names(*child), (std::vector<std::string>{"Grand"}));
    EXPECT_TRUE(Journal().empty());

    // A game object being destroyed neither moves nor takes children.
    other->GetGameObject()->WillDestroyGameObject();
    EXPECT_FALSE(other->SetParent(root, Transform::kWorldPositionStays));
    EXPECT_FALSE(grand->SetParent(other, Transform::kWorldPositionStays));
    EXPECT_EQ(grand->GetParent(), child);
    EXPECT_EQ(other->GetParent(), nullptr);
}

TEST_F(TransformHierarchy, AncestryQueries)
{
    Transform* root = MakeObject("Root");
    Transform* child = MakeObject("Child", root);
    Transform* grand = MakeObject("Grand", child);
    Transform* other = MakeObject("Other");
    const struct
    {
        Transform* transform;
        Transform* root;
        int32_t depth;
    } cases[] = {{root, root, 0}, {child, root, 1}, {grand, root, 2}, {other, other, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.transform->GetRoot(), c.root) << c.transform->GetName();
        EXPECT_EQ(c.transform->GetDepth(), c.depth) << c.transform->GetName();
    }
    EXPECT_TRUE(grand->IsChildOf(*grand));
    EXPECT_TRUE(grand->IsChildOf(*child));
    EXPECT_TRUE(grand->IsChildOf(*root));
    EXPECT_FALSE(root->IsChildOf(*grand));
    EXPECT_FALSE(grand->IsChildOf(*other));
}

TEST_F(TransformHierarchy, RemoveFromParentLeavesTheFatherReference)
{
    Transform* root = MakeObject("Root");
    Transform* a = MakeObject("A", root);
    Transform* b = MakeObject("B", root);
    Transform* c = MakeObject("C", root);
    // The last child: the last entry goes.
    c->RemoveFromParent();
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(c->GetParent(), root);
    // A child in the front: the order of the others stays.
    a->RemoveFromParent();
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"B"}));
    EXPECT_EQ(a->GetParent(), root);
    // Removing again finds nothing to remove.
    a->RemoveFromParent();
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"B"}));
    EXPECT_EQ(b->GetParent(), root);
    // As immediate destruction does next: the removed transforms go while their father lives.
    Destroy(a);
    Destroy(c);
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"B"}));
}

TEST_F(TransformHierarchy, DetachChildrenKeepsWorldPosesAndPassesOverDyingChildren)
{
    Transform* root = MakeObject("Root");
    root->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf::NormalizeSafe(Quaternionf(0.3f, 0, 0.2f, 1)),
                      Vector3f(2, 2, 2));
    Transform* a = MakeObject("A", root);
    Transform* dying = MakeObject("Dying", root);
    Transform* b = MakeObject("B", root);
    a->SetLocalPosition(Vector3f(1, 0, 0));
    b->SetLocalPosition(Vector3f(0, 0, 1));
    const Vector3f aWorld = a->GetPosition();
    const Vector3f bWorld = b->GetPosition();
    dying->GetGameObject()->WillDestroyGameObject();

    root->DetachChildren();
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"Dying"}));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_TRUE(CompareApproximately(a->GetPosition(), aWorld, 1e-5f));
    EXPECT_TRUE(CompareApproximately(b->GetPosition(), bWorld, 1e-5f));
}

TEST_F(TransformHierarchy, DeletingAFatherOrAChildLeavesNoDanglingReference)
{
    Transform* root = MakeObject("Root");
    Transform* a = MakeObject("A", root);
    Transform* b = MakeObject("B", root);
    Transform* grand = MakeObject("Grand", a);

    // A child deleted on its own (as the unused-asset collection may) leaves its father's list.
    Destroy(b);
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"A"}));
    // A father deleted before its child leaves the child a root.
    Destroy(a);
    EXPECT_EQ(grand->GetParent(), nullptr);
    EXPECT_EQ(root->GetChildrenCount(), 0);
    grand->SetLocalPosition(Vector3f(1, 1, 1));
    EXPECT_EQ(grand->GetPosition(), Vector3f(1, 1, 1));
}

TEST_F(TransformHierarchy, FindFollowsNamesAndTwoDots)
{
    Transform* root = MakeObject("Root");
    Transform* a = MakeObject("A", root);
    Transform* b = MakeObject("B", root);
    Transform* bChild = MakeObject("BChild", b);
    Transform* twin1 = MakeObject("Twin", a);
    MakeObject("Twin", a);
    Transform* twinChild = MakeObject("Deep", twin1);
    // Listed after Root: "/Roots" must not stop at Root, whose name starts it.
    Transform* roots = MakeObject("Roots");

    const struct
    {
        Transform* from;
        const char* path;
        Transform* found;
    } cases[] = {
        {root, "A", a},
        {root, "B/BChild", bChild},
        {a, "../B/BChild", bChild},
        {a, "..", root},
        {root, "..", nullptr},
        {root, "../A", nullptr},
        {bChild, "../../A/Twin/Deep", twinChild},
        // The first child of a name is taken, with no second try.
        {a, "Twin", twin1},
        {root, "A/Twin/Deep", twinChild},
        {root, "Missing", nullptr},
        {root, "A/Missing", nullptr},
        {root, "Tw", nullptr},
        // A leading "/" searches from the top.
        {bChild, "/Root/A", a},
        {bChild, "/A", nullptr},
        {bChild, "/Root", root},
        {bChild, "/Ro", nullptr},
        {bChild, "/Roots", roots},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from->GetName() << " " << c.path);
        EXPECT_EQ(c.from->Find(c.path), c.found);
    }
}

TEST_F(TransformHierarchy, FindByAbsolutePathSearchesActiveGameObjects)
{
    Transform* root = MakeObject("Root");
    Transform* child = MakeObject("Child", root);
    Transform* hidden = MakeObject("Hidden", child, true, false);
    Transform* inactiveRoot = MakeObject("Asleep", nullptr, true, false);
    Transform* tagged = MakeObject("Tagged");
    tagged->GetGameObject()->SetTag(5);

    const struct
    {
        const char* path;
        Transform* found;
    } cases[] = {
        {"Root", root},
        {"/Root", root},
        {"Root/Child", child},
        {"/Root/Child", child},
        {"Root/", root},
        // A game object that is not active is not found, neither at the top nor below.
        {"Root/Child/Hidden", nullptr},
        {"Asleep", nullptr},
        {"Tagged", tagged},
        {"", nullptr},
        {"/", nullptr},
        // The path has to begin with the name: "Roo" does not, "RootChild" does and the search
        // goes on below "Root" with "Child".
        {"Roo", nullptr},
        {"RootChild", child},
        {"/RootChild", child},
        {"RootChildless", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FindTransformByAbsolutePath(c.path), c.found);
    }
    // A relative search finds a child at the top too; an absolute one refuses children.
    EXPECT_EQ(FindTransformByAbsolutePath("Child"), child);
    EXPECT_EQ(FindTransformByAbsolutePath("/Child"), nullptr);
    (void)hidden;
    (void)inactiveRoot;
}

TEST_F(TransformHierarchy, FindGivesUpBeyondTwoThousandNestedSteps)
{
    Transform* root = MakeObject("Root");
    MakeObject("A", root);
    // Every "A" and every ".." is one more nested call.
    auto path = [](int pairs) {
        std::string text;
        for (int i = 0; i < pairs; ++i)
            text += "A/../";
        return text + "A";
    };
    EXPECT_NE(root->Find(path(990).c_str()), nullptr);
    EXPECT_EQ(root->Find(path(1010).c_str()), nullptr);
    // The counter is back at zero afterwards.
    EXPECT_NE(root->Find(path(990).c_str()), nullptr);
}

TEST_F(TransformHierarchy, BroadcastVisitsTheHierarchyDepthFirstInChildOrder)
{
    Transform* root = MakeObject("Root");
    Transform* a = MakeObject("A", root);
    MakeObject("A1", a);
    MakeObject("Quiet", a, false);
    MakeObject("B", root);
    MakeObject("Outside");
    MessageData data;
    root->BroadcastMessageToHierarchy(kOnLayersChanged, data);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Root:layers", "A:layers", "A1:layers", "B:layers"}));
}

TEST_F(TransformHierarchy, GameObjectsActivateThroughTheTransformHierarchy)
{
    Transform* root = MakeObject("Root");
    Transform* a = MakeObject("A", root);
    Transform* a1 = MakeObject("A1", a);
    Transform* b = MakeObject("B", root);
    root->GetGameObject()->SetActiveRecursively(false);
    for (Transform* transform : {root, a, a1, b})
        EXPECT_FALSE(transform->GetGameObject()->IsActive()) << transform->GetName();
    a->GetGameObject()->SetActiveRecursively(true);
    EXPECT_FALSE(root->GetGameObject()->IsActive());
    EXPECT_TRUE(a->GetGameObject()->IsActive());
    EXPECT_TRUE(a1->GetGameObject()->IsActive());
    EXPECT_FALSE(b->GetGameObject()->IsActive());
}
}
