// Which operation announces which change mask to which game objects, in which order, and which
// cached matrices it clears.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Math/MatrixKernels.h"
#include "TransformTestSupport.h"

namespace
{
// Root
// +-- Child            (the transform each case changes)
// |   +-- Quiet        (no component takes "OnTransformChanged")
// |       +-- Grand
// +-- Sibling
class TransformChangeMask : public TransformFixture
{
public:
    void SetUp() override
    {
        // The base fixture has to be ready before BuildScene makes objects through it.
        TransformFixture::SetUp();
        BuildScene();
    }

    // A fresh scene (the objects of an earlier one stay until the end of the test).
    void BuildScene()
    {
        // New children go to the end of their father's list, so the order of these calls is the
        // order the journals expect: Child and all below it come before Sibling.
        root = MakeObject("Root");
        child = MakeObject("Child", root);
        // The false leaves out the recorder. Quiet therefore never shows up in a journal, yet a
        // walk has to pass through it to reach Grand.
        quiet = MakeObject("Quiet", child, false);
        grand = MakeObject("Grand", quiet);
        sibling = MakeObject("Sibling", root);
        // Root is moved, turned and scaled so that local and world values differ below it. Child's
        // uneven scale (1, 2, 1) is there for the non-uniform branch of CacheIsFresh.
        root->SetLocalTRS(Vector3f(1, 2, 3), Quaternionf::NormalizeSafe(Quaternionf(0.2f, 0.1f, 0, 1)),
                          Vector3f(2, 2, 2));
        child->SetLocalTRS(Vector3f(0, 1, 0), Quaternionf::NormalizeSafe(Quaternionf(0, 0.3f, 0, 1)),
                           Vector3f(1, 2, 1));
        grand->SetLocalPosition(Vector3f(0, 0, 1));
        // The setters above announce their changes too; a test should start with an empty journal.
        Journal().clear();
    }

    // Fills every cache of the scene.
    void Cache()
    {
        // The returned matrices are not needed. With an empty cache, a setter that forgot to clear
        // it would go unnoticed, because the next read would compute the right matrix anyway.
        for (Transform* transform : {root, child, quiet, grand, sibling})
            transform->GetLocalToWorldMatrix();
    }

    // Public: the cases' operations reach them.
    Transform* root = nullptr;
    Transform* child = nullptr;
    Transform* quiet = nullptr;
    Transform* grand = nullptr;
    Transform* sibling = nullptr;
};

// True when the cached matrix equals the uncached walk's.
testing::AssertionResult CacheIsFresh(const Transform& transform)
{
    Matrix4x4f walked, scale;
    float uniform;
    // Fills all three outputs and returns the flags that say how to combine them. uniform is only
    // there because the call asks for it.
    const int32_t type = transform.GetWorldMatrixAndScaleKind(walked, scale, uniform);
    Matrix4x4f full = walked;
    // With uneven scale the walk gives the scale as a matrix of its own, and the product of walked
    // and scale, in that order, is the full matrix. Otherwise walked is complete and scale is not
    // read.
    if (type & kNonUniformScaleTransform)
        MultiplyMatrices4x4(&walked, &scale, &full);
    // The two sides are computed in different ways and may round differently, hence the tolerance.
    // The read also fills an empty cache, so a cleared cache passes and only an outdated one that
    // was kept fails.
    if (CompareApproximately(transform.GetLocalToWorldMatrix(), full, 1e-5f))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << transform.GetName() << "'s cached matrix is stale";
}

// An entry is the name and the mask in decimal. In the table a move gives 1, a turn 2, a scale
// change 11 (1 + 2 + 8), kParentChanged is 32, and 43 is 32 + 11. Below the changed transform bit
// 1 is added, since turning or reparenting a father also moves its children: 2 becomes 3 and 32
// becomes 33, while 1, 11 and 43 have the bit already.
TEST_F(TransformChangeMask, EachOperationAnnouncesItsMaskToTheHierarchyBelow)
{
    // The lambdas below hold this by reference, so it has to outlive the table.
    const Quaternionf turn = Quaternionf::NormalizeSafe(Quaternionf(0, 0, 0.5f, 1));
    struct Case
    {
        const char* operation;
        // Takes the scene as an argument and reads its pointers when it runs, because BuildScene
        // replaces them before every case.
        std::function<void(TransformChangeMask&)> run;
        std::vector<std::string> heard;
    };
    // Root and Sibling are in no list: a change is announced downwards only. Reparenting with the
    // world pose kept makes four walks (turn, move, scale, new parent), while keeping the local
    // values makes a single one with 43. An empty list means the operation announces nothing, as
    // with a zero axis, a load from a file or a refused parent.
    const std::vector<Case> cases = {
        {"SetLocalPosition", [](auto& s) { s.child->SetLocalPosition(Vector3f(1, 0, 0)); }, {"Child:1", "Grand:1"}},
        {"SetPosition", [](auto& s) { s.child->SetPosition(Vector3f(1, 0, 0)); }, {"Child:1", "Grand:1"}},
        {"SetLocalRotation", [&](auto& s) { s.child->SetLocalRotation(turn); }, {"Child:2", "Grand:3"}},
        {"SetRotation", [&](auto& s) { s.child->SetRotation(turn); }, {"Child:2", "Grand:3"}},
        {"SetLocalRotationUnnormalized", [&](auto& s) { s.child->SetLocalRotationUnnormalized(turn); },
         {"Child:2", "Grand:3"}},
        {"SetRotationUnnormalized", [&](auto& s) { s.child->SetRotationUnnormalized(turn); }, {"Child:2", "Grand:3"}},
        {"SetLocalEulerAngles", [](auto& s) { s.child->SetLocalEulerAngles(Vector3f(10, 20, 30)); },
         {"Child:2", "Grand:3"}},
        {"RotateAroundLocal", [](auto& s) { s.child->RotateAroundLocal(Vector3f(0, 1, 0), 0.5f); },
         {"Child:2", "Grand:3"}},
        {"RotateAround", [](auto& s) { s.child->RotateAround(Vector3f(1, 0, 0), 0.5f); }, {"Child:2", "Grand:3"}},
        {"RotateAroundLocal with a zero axis", [](auto& s) { s.child->RotateAroundLocal(Vector3f(0, 0, 0), 0.5f); },
         {}},
        {"SetPositionAndRotation", [&](auto& s) { s.child->SetPositionAndRotation(Vector3f(1, 1, 1), turn); },
         {"Child:3", "Grand:3"}},
        {"SetLocalScale", [](auto& s) { s.child->SetLocalScale(Vector3f(3, 3, 3)); }, {"Child:11", "Grand:11"}},
        {"SetLocalTRS", [&](auto& s) { s.child->SetLocalTRS(Vector3f(1, 1, 1), turn, Vector3f(1, 1, 1)); },
         {"Child:11", "Grand:11"}},
        {"SetWorldRotationAndScale",
         [](auto& s) {
             // A plain scale without any turn; the expected mask is still the full 11.
             Matrix3x3f m;
             m.SetScale(Vector3f(4, 4, 4));
             s.child->SetWorldRotationAndScale(m);
         },
         {"Child:11", "Grand:11"}},
        {"Reset", [](auto& s) { s.child->Reset(); }, {"Child:43", "Grand:43"}},
        {"OnLoadedOrCreated created at run time", [](auto& s) { s.child->OnLoadedOrCreated(kCreatedAtRuntime); },
         {"Child:11", "Grand:11"}},
        {"OnLoadedOrCreated game object activated", [](auto& s) { s.child->OnLoadedOrCreated(kGameObjectActivated); },
         {"Child:11", "Grand:11"}},
        {"OnLoadedOrCreated loaded from a file", [](auto& s) { s.child->OnLoadedOrCreated(kLoadedFromFile); }, {}},
        {"OnLoadedOrCreated integrated", [](auto& s) { s.child->OnLoadedOrCreated(kLoadedAndIntegrated); }, {}},
        {"SendTransformChanged", [](auto& s) { s.child->SendTransformChanged(kParentChanged); },
         {"Child:32", "Grand:33"}},
        {"SetParent keeping the world pose",
         [](auto& s) { EXPECT_TRUE(s.child->SetParent(s.sibling, Transform::kWorldPositionStays)); },
         {"Child:2", "Grand:3", "Child:1", "Grand:1", "Child:11", "Grand:11", "Child:32", "Grand:33"}},
        {"SetParent keeping the local values", [](auto& s) { EXPECT_TRUE(s.child->SetParent(s.sibling, 0)); },
         {"Child:43", "Grand:43"}},
        {"SetParent to null", [](auto& s) { EXPECT_TRUE(s.child->SetParent(nullptr, 0)); }, {"Child:43", "Grand:43"}},
        {"SetParent to a descendant is refused",
         [](auto& s) { EXPECT_FALSE(s.child->SetParent(s.grand, Transform::kWorldPositionStays)); },
         {}},
        {"SetParent to itself is refused",
         [](auto& s) { EXPECT_FALSE(s.child->SetParent(s.child, Transform::kWorldPositionStays)); },
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.operation);
        // The cases move and reparent transforms, so each one gets a scene of its own and their
        // order does not matter.
        BuildScene();
        Cache();
        Journal().clear();
        c.run(*this);
        // Compares the whole list, so an extra, repeated or reordered message fails as well.
        EXPECT_EQ(Journal(), c.heard);
        // Whatever was announced, no cached matrix is left stale.
        for (Transform* transform : {root, child, quiet, grand, sibling})
            EXPECT_TRUE(CacheIsFresh(*transform));
    }
}

TEST_F(TransformChangeMask, SilentSettersKeepTheCacheAndAnnounceNothing)
{
    struct Case
    {
        const char* operation;
        std::function<void(Transform&)> run;
    };
    const Case cases[] = {
        {"SetPositionSilently", [](Transform& t) { t.SetPositionSilently(Vector3f(7, 8, 9)); }},
        {"SetPositionAndRotationSilently",
         [](Transform& t) { t.SetPositionAndRotationSilently(Vector3f(7, 8, 9), Quaternionf::identity); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.operation);
        BuildScene();
        Cache();
        // These have to be copies. GetLocalToWorldMatrix gives a reference, and a kept reference
        // would later be compared with itself.
        const Matrix4x4f before = child->GetLocalToWorldMatrix();
        const Matrix4x4f grandBefore = grand->GetLocalToWorldMatrix();
        Journal().clear();
        c.run(*child);
        EXPECT_TRUE(Journal().empty());
        // The world values moved, the cached matrices did not (the caller invalidates later).
        EXPECT_TRUE(CompareApproximately(child->GetPosition(), Vector3f(7, 8, 9), 1e-4f));
        // Compared byte by byte, since the cached matrix must be the very same one and not a new
        // one that comes out close.
        EXPECT_EQ(memcmp(&before, &child->GetLocalToWorldMatrix(), sizeof(before)), 0);
        EXPECT_EQ(memcmp(&grandBefore, &grand->GetLocalToWorldMatrix(), sizeof(grandBefore)), 0);
        // Called on Child alone, it has to clear Grand's matrix below as well, and still without a
        // message.
        child->InvalidateTransformCache();
        EXPECT_TRUE(Journal().empty());
        EXPECT_TRUE(CacheIsFresh(*child));
        EXPECT_TRUE(CacheIsFresh(*grand));
    }
}

TEST_F(TransformChangeMask, OnlyGameObjectsThatTakeTheMessageAreAsked)
{
    // The recorder is what puts the bit into the mask; without one the mask is 0. A bare transform
    // has no game object to ask and gives 0 too.
    EXPECT_EQ(child->GetSupportedMessages(), Zentro::kSupportsTransformChanged);
    EXPECT_EQ(quiet->GetSupportedMessages(), 0);
    EXPECT_EQ(MakeTransform()->GetSupportedMessages(), 0);
    // An inactive game object's mask is computed on the way: its receiver still hears.
    Transform* sleeper = MakeObject("Sleeper", child, true, false);
    // Makes sure the case is what it claims to be before the journal is judged.
    ASSERT_FALSE(sleeper->GetGameObject()->IsActive());
    root->SetLocalPosition(Vector3f(0, 0, 0));
    // Sleeper was added to Child after Quiet, so it hears after Grand and before Sibling.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Root:1", "Child:1", "Grand:1", "Sleeper:1", "Sibling:1"}));
}

TEST_F(TransformChangeMask, ReceiversMayDestroyWhatIsStillToBeVisited)
{
    // Child's receiver destroys Child's whole hierarchy, itself included: the walk ends there and
    // goes on with Sibling.
    Reaction() = [this](ChangeRecorder& receiver, int32_t) {
        // The reaction runs for every receiver. Root hears first and is passed over.
        if (std::string(receiver.GetName()) == "Child")
        {
            Reaction() = nullptr;
            // Quiet and Grand go before the walk gets to them, which is why Grand:1 is missing
            // below. The walk must not touch Child's children after the message returns.
            DestroyHierarchy(child);
        }
    };
    root->SetLocalPosition(Vector3f(5, 0, 0));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Root:1", "Child:1", "Sibling:1"}));
    // Child also has to be gone from Root's list, or the walk would meet a destroyed transform
    // there.
    EXPECT_EQ(Names(*root), (std::vector<std::string>{"Sibling"}));

    // Root's receiver destroys the root itself: nothing else hears.
    Journal().clear();
    // From here on child, quiet and grand point to destroyed objects and must not be used. After
    // the next walk the same goes for root and sibling.
    Reaction() = [this](ChangeRecorder& receiver, int32_t) {
        if (std::string(receiver.GetName()) == "Root")
        {
            Reaction() = nullptr;
            DestroyHierarchy(root);
        }
    };
    root->SetLocalPosition(Vector3f(6, 0, 0));
    // Sibling is destroyed along with Root, so the walk has to end without looking at Root's child
    // list again.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Root:1"}));
}

TEST_F(TransformChangeMask, ReceiversMayReparentTheTransformBeingVisited)
{
    // Child's receiver moves Child away from Root: Sibling slides into its place and still hears.
    Transform* elsewhere = MakeObject("Elsewhere", nullptr, false);
    Reaction() = [this, elsewhere](ChangeRecorder& receiver, int32_t) {
        if (std::string(receiver.GetName()) == "Child")
        {
            // Cleared before SetParent, which announces to Child itself and would otherwise set
            // off the same reaction again.
            Reaction() = nullptr;
            child->SetParent(elsewhere, 0);
        }
    };
    // When Child leaves, Sibling moves from index 1 to index 0. A walk that simply stepped on to
    // index 1 would miss it.
    root->SetLocalPosition(Vector3f(5, 0, 0));
    const std::vector<std::string> heard(Journal().begin(), Journal().end());
    // Only the two ends are fixed. In between come Child's own message and those that SetParent
    // sends from inside the walk.
    EXPECT_EQ(heard.front(), "Root:1");
    EXPECT_EQ(heard.back(), "Sibling:1");
    EXPECT_EQ(child->GetParent(), elsewhere);
}

// Receivers at several depths with quiet transforms between them, and a run of changes that make
// quiet subtrees listen, stop listening and gain receivers, some from inside a walk. The same run
// is made twice: with every cache filled and checked around each step (every walk goes down), and
// without reading any matrix until the end (walks meet subtrees whose caches are already clear and
// that an earlier walk found quiet).
//
// Root
// +-- A               (quiet)
// |   +-- B           (quiet)
// |       +-- C
// |       +-- D       (quiet)
// |           +-- E   (quiet)
// |               +-- F
// +-- Q               (quiet)
// |   +-- Q2          (quiet until it starts listening)
// +-- R               (quiet)
//     +-- R2          (quiet)
//     +-- R3          (quiet)
//         +-- L       (a transform without a game object)
// and, as roots until they join: receivers X, Y and S (inactive), and the inactive game object Late
// with a receiver and no transform.
class TransformChangeReceivers : public TransformFixture
{
public:
    // There is no SetUp here that calls this. The test calls it once for each run, and every
    // pointer then refers to the new scene.
    void BuildScene()
    {
        root = MakeObject("Root");
        a = MakeObject("A", root, false);
        b = MakeObject("B", a, false);
        c = MakeObject("C", b);
        d = MakeObject("D", b, false);
        e = MakeObject("E", d, false);
        f = MakeObject("F", e);
        q = MakeObject("Q", root, false);
        q2 = MakeObject("Q2", q, false);
        r = MakeObject("R", root, false);
        r2 = MakeObject("R2", r, false);
        r3 = MakeObject("R3", r, false);
        // Without a game object it has no name and can take no recorder until it joins Late.
        l = MakeTransform();
        EXPECT_TRUE(l->SetParent(r3, Transform::kWorldPositionStays));
        x = MakeObject("X");
        y = MakeObject("Y");
        s = MakeObject("S", nullptr, true, false);
        // Put together by hand because MakeObject would give it a transform, and Late has to be
        // without one until a later step.
        late = Make<GameObject>(GameObject::kClassID);
        late->Reset();
        late->SetName("Late");
        late->AddComponentInternal(Make<ChangeRecorder>(ChangeRecorder::kClassID));
        float offset = 0.0f;
        for (Transform* transform : All())
        {
            // Every transform gets values of its own, from offset 0.5 for Root to 8 for S. Root
            // ends up at (0.5, 1, -0.5) with scale (1, 1.05, 1), so the scale is uneven all the
            // way down.
            offset += 0.5f;
            transform->SetLocalTRS(Vector3f(offset, 1, -offset),
                                   Quaternionf::NormalizeSafe(Quaternionf(0.1f * offset, 0, 0.2f, 1)),
                                   Vector3f(1, 1 + 0.1f * offset, 1));
        }
        Journal().clear();
    }

    void Listen(Transform* transform)
    {
        // The transform needs a game object. Adding the recorder has to undo what earlier walks
        // noted about a quiet subtree, or the new receiver would not be reached.
        transform->GetGameObject()->AddComponentInternal(Make<ChangeRecorder>(ChangeRecorder::kClassID));
    }

    void StopListening(Transform* transform)
    {
        GameObject& gameObject = *transform->GetGameObject();
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            if (gameObject.GetComponentClassIDAt(i) == ChangeRecorder::kClassID)
            {
                Component* recorder = gameObject.GetComponentAt(i);
                // The pointer is fetched before the removal, because afterwards the index no
                // longer refers to the recorder. The loop ends here for the same reason.
                gameObject.RemoveComponentAtIndex(i);
                Destroy(recorder);
                return;
            }
        ADD_FAILURE() << transform->GetName() << " has no recorder";
    }

    // Late is not in the list, being a game object, but its later transform L is. Transforms that
    // leave Root stay listed and go on being checked.
    std::vector<Transform*> All() const { return {root, a, b, c, d, e, f, q, q2, r, r2, r3, l, x, y, s}; }

    Transform *root = nullptr, *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr, *f = nullptr;
    Transform *q = nullptr, *q2 = nullptr, *r = nullptr, *r2 = nullptr, *r3 = nullptr, *l = nullptr;
    Transform *x = nullptr, *y = nullptr, *s = nullptr;
    GameObject* late = nullptr;
};

// The steps build on one another within a run: a receiver that joins or falls silent in one step
// stays so in the later ones. A step that is moved, added or removed changes the expected lists
// after it.
TEST_F(TransformChangeReceivers, EveryReceiverHearsWhateverTheCachesAndEarlierWalksFound)
{
    using Heard = std::vector<std::string>;
    struct Step
    {
        const char* what;
        std::function<void(TransformChangeReceivers&)> run;
        // Holds only this step's messages, as the journal is cleared before each step.
        Heard heard;
    };
    const Quaternionf turn = Quaternionf::NormalizeSafe(Quaternionf(0, 0, 0.5f, 1));
    const std::vector<Step> steps = {
        {"the root moves", [](auto& t) { t.root->SetLocalPosition(Vector3f(1, 0, 0)); },
         {"Root:1", "C:1", "F:1"}},
        {"the root moves again", [](auto& t) { t.root->SetLocalPosition(Vector3f(2, 0, 0)); },
         {"Root:1", "C:1", "F:1"}},
        {"a quiet transform turns", [&](auto& t) { t.a->SetLocalRotation(turn); }, {"C:3", "F:3"}},
        {"quiet transforms move, one above a receiver",
         [](auto& t) {
             // Of the four transforms changed here only E has a receiver below it, so F:1 is the
             // only message.
             t.q2->SetLocalPosition(Vector3f(0, 3, 0));
             t.q->SetLocalScale(Vector3f(2, 2, 2));
             t.r2->SetLocalPosition(Vector3f(0, 2, 0));
             t.e->SetLocalPosition(Vector3f(0, 0, 3));
         },
         {"F:1"}},
        {"a quiet leaf starts listening",
         [](auto& t) {
             // Earlier walks have already found Q2 quiet. The next one must go down there again.
             t.Listen(t.q2);
             t.root->SetLocalPosition(Vector3f(3, 0, 0));
         },
         {"Root:1", "C:1", "F:1", "Q2:1"}},
        {"a receiver stops listening",
         [](auto& t) {
             // This leaves D and E with no receiver below them, so from B's change only C hears.
             t.StopListening(t.f);
             t.b->SetLocalScale(Vector3f(1, 2, 1));
         },
         {"C:11"}},
        {"a receiver joins a quiet subtree",
         [](auto& t) {
             // Joining gives X the four messages of a kept world pose: 2, 1, 11 and 32. The last
             // X:1 comes from moving D and shows that the walk goes down there again.
             EXPECT_TRUE(t.x->SetParent(t.e, Transform::kWorldPositionStays));
             t.d->SetLocalPosition(Vector3f(0, 1, 1));
         },
         {"X:2", "X:1", "X:11", "X:32", "X:1"}},
        {"an inactive receiver joins a quiet subtree",
         [](auto& t) {
             // S hears although it is inactive. It comes last in Root's walk because R is Root's
             // last child.
             EXPECT_TRUE(t.s->SetParent(t.r2, Transform::kWorldPositionStays));
             t.root->SetLocalPosition(Vector3f(4, 0, 0));
         },
         {"S:2", "S:1", "S:11", "S:32", "Root:1", "C:1", "X:1", "Q2:1", "S:1"}},
        {"a receiver moves a receiver below a quiet transform during the walk",
         [](auto& t) {
             // Root hears first, so Y is below D before the walk gets there. Y's four joining
             // messages therefore stand between Root:1 and C:1, and Y:1 follows when the walk
             // reaches it. The reaction is cleared so that Root's later messages do not move Y
             // again.
             Reaction() = [&t](ChangeRecorder& receiver, int32_t) {
                 if (std::string(receiver.GetName()) != "Root")
                     return;
                 Reaction() = nullptr;
                 EXPECT_TRUE(t.y->SetParent(t.d, Transform::kWorldPositionStays));
             };
             t.root->SetLocalPosition(Vector3f(5, 0, 0));
         },
         {"Root:1", "Y:2", "Y:1", "Y:11", "Y:32", "C:1", "X:1", "Y:1", "Q2:1", "S:1"}},
        {"a quiet game object's mask is reset while it is inactive",
         [](auto& t) {
             GameObject& quiet = *t.r3->GetGameObject();
             quiet.MakeInactive(Zentro::kDeactivateByRequest);
             quiet.UpdateSupportedMessages();
             // Here -1 marks a mask that is not computed yet. A failing ASSERT leaves only this
             // lambda; the step's journal is still compared.
             ASSERT_EQ(quiet.GetSupportedMessages(), -1);
             t.root->SetLocalPosition(Vector3f(6, 0, 0));
             // The walk computed it on the way.
             EXPECT_EQ(quiet.GetSupportedMessages(), 0);
         },
         {"Root:1", "C:1", "X:1", "Y:1", "Q2:1", "S:1"}},
        {"a quiet transform without a game object joins an inactive receiver",
         [](auto& t) {
             // Adding the transform announces 11 to Late at once. Late then hears Root's move
             // after S, because L hangs below R3, the last child of R.
             t.late->AddComponentInternal(t.l);
             t.root->SetLocalPosition(Vector3f(7, 0, 0));
         },
         {"Late:11", "Root:1", "C:1", "X:1", "Y:1", "Q2:1", "S:1", "Late:1"}},
        {"a quiet transform with receivers below leaves",
         [&](auto& t) {
             // E has no recorder, so X hears as a descendant: 2 and 32 arrive as 3 and 33. Root's
             // turn then no longer reaches X, and the last X:1 comes from moving E itself.
             EXPECT_TRUE(t.e->SetParent(nullptr, Transform::kWorldPositionStays));
             t.root->SetLocalRotation(turn);
             t.e->SetLocalPosition(Vector3f(1, 1, 1));
         },
         {"X:3", "X:1", "X:11", "X:33", "Root:2", "C:3", "Y:3", "Q2:3", "S:3", "Late:3", "X:1"}},
    };
    // Both runs must give the same journals: who hears may not depend on whether a cache happens
    // to be filled.
    for (const bool fillCaches : {true, false})
    {
        SCOPED_TRACE(fillCaches ? "caches filled and checked around each step" : "no matrix read");
        BuildScene();
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.what);
            // Done before every step, because the step before has cleared some of the caches.
            if (fillCaches)
                for (Transform* transform : All())
                    transform->GetLocalToWorldMatrix();
            Journal().clear();
            step.run(*this);
            EXPECT_EQ(Journal(), step.heard);
            // Reading the matrices fills the caches: the other run reads them only at the end.
            if (fillCaches)
            {
                for (Transform* transform : All())
                    EXPECT_TRUE(CacheIsFresh(*transform));
            }
        }
        // For the run that reads no matrix between the steps, this is the only check of the
        // matrices.
        for (Transform* transform : All())
            EXPECT_TRUE(CacheIsFresh(*transform));
    }
}
}
