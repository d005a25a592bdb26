// The physics manager, colliders and bodies in the engine: settings through the transfer passes,
// shapes from components, and the fixed step run by the player loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Math/Ray.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Dynamics/PhysicsTestSupport.h"
#include "support/ConsoleCapture.h"

namespace physicstest
{
namespace
{
using PhysicsManagerTest = PhysicsFixture;

// Asks the kit directly, past the manager's getters, so a test can tell a value stored in the kit
// from one the manager merely remembers.
float Parameter(int32_t parameter)
{
    return GetPhysicsSDK()->GetParameter(parameter);
}

TEST_F(PhysicsManagerTest, KitSettingsAreStoredInTheKitAndReadBack)
{
    using Setter = void (*)(PhysicsManager&, float);
    using Getter = float (*)(const PhysicsManager&);
    // One setting: how to set and read it through the manager, and which kit parameter should then
    // hold which number. The lambdas capture nothing, so they convert to plain function pointers.
    struct Case
    {
        Setter set;
        Getter get;
        float value;
        int32_t parameter;
        // What the kit should hold, which may differ from the value set: the bounce threshold 2 is
        // stored as -2, and the sleep velocity 0.15 as its square, 0.0225.
        float kitValue;
    };
    const Case cases[] = {
        {[](PhysicsManager& m, float v) { m.SetBounceThreshold(v); },
         [](const PhysicsManager& m) { return m.GetBounceThreshold(); }, 2.0f, kPhysicsKitBounceThreshold, -2.0f},
        {[](PhysicsManager& m, float v) { m.SetSleepVelocity(v); },
         [](const PhysicsManager& m) { return m.GetSleepVelocity(); }, 0.15f, kPhysicsKitSleepLinearVelocitySquared, 0.0225f},
        {[](PhysicsManager& m, float v) { m.SetSleepAngularVelocity(v); },
         [](const PhysicsManager& m) { return m.GetSleepAngularVelocity(); }, 0.14f,
         kPhysicsKitSleepAngularVelocitySquared, 0.0196f},
        {[](PhysicsManager& m, float v) { m.SetMaxAngularVelocity(v); },
         [](const PhysicsManager& m) { return m.GetMaxAngularVelocity(); }, 7.0f, kPhysicsKitMaxAngularVelocity, 7.0f},
        {[](PhysicsManager& m, float v) { m.SetMinPenetrationForPenalty(v); },
         [](const PhysicsManager& m) { return m.GetMinPenetrationForPenalty(); }, 0.02f, kPhysicsKitSkinWidth, 0.02f},
    };
    // The getter has to undo the conversion, so the sleep velocity must come back as 0.15 and not
    // as 0.0225.
    for (const Case& c : cases)
    {
        c.set(*m_Physics, c.value);
        EXPECT_NEAR(Parameter(c.parameter), c.kitValue, 1e-6f) << c.parameter;
        EXPECT_NEAR(c.get(*m_Physics), c.value, 1e-6f) << c.parameter;
    }

    // The write pass reads the kit back; a read pass of that data gives the kit the same values.
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*m_Physics, buffer, kNoTransferOptions);
    // Two settings are moved away from the written values, so that the read pass has something to
    // restore.
    m_Physics->SetBounceThreshold(9.0f);
    m_Physics->SetSleepVelocity(1.0f);
    ConsoleCapture capture;
    ReadObjectFromBuffer(*m_Physics, buffer, kNoTransferOptions);
    // A read pass of data the manager wrote itself must not print anything.
    EXPECT_EQ(capture.Take(), "");
    EXPECT_NEAR(Parameter(kPhysicsKitBounceThreshold), -2.0f, 1e-6f);
    EXPECT_NEAR(Parameter(kPhysicsKitSleepLinearVelocitySquared), 0.0225f, 1e-6f);
}

TEST_F(PhysicsManagerTest, TheMisspeltBounceFieldIsRegisteredAsARename)
{
    // The table is keyed by class and current field name, and gives the set of older names under
    // which stored data may hold that field. Here the current spelling leads to the one with the
    // missing letter.
    const FieldRenameTable& renames = GetFieldRenameTable();
    auto found = renames.find({"PhysicsManager", "m_BounceThreshold"});
    ASSERT_NE(found, renames.end());
    EXPECT_EQ(found->second.count("m_BounceTreshold"), 1u);
}

TEST_F(PhysicsManagerTest, SolverIterationsAreClamped)
{
    // The accepted range is 1 to 100, both ends included: 0 and -5 become 1, 250 becomes 100, and
    // 6 and 100 pass unchanged.
    for (auto [value, expected] : {std::pair{0, 1}, {-5, 1}, {250, 100}, {6, 6}, {100, 100}})
    {
        m_Physics->SetSolverIterationCount(value);
        EXPECT_EQ(m_Physics->GetSolverIterationCount(), expected) << value;
    }
}

TEST_F(PhysicsManagerTest, LayerMatrixReadsOnlyTheUpperTriangle)
{
    // One word for each of the 32 layers, one bit for each partner; all ones lets every pair
    // collide.
    std::vector<uint32_t> matrix(32, 0xFFFFFFFFu);
    // Word 3, bit 5 lies in the upper triangle, where the bit number is not below the word number.
    // Clearing it switches the pair off whichever layer is asked about first.
    matrix[3] &= ~(1u << 5);
    m_Physics->SetLayerCollisionMatrix(matrix);
    EXPECT_FALSE(GetPhysicsScene()->GetGroupCollisionFlag(3, 5));
    EXPECT_FALSE(GetPhysicsScene()->GetGroupCollisionFlag(5, 3));

    matrix.assign(32, 0xFFFFFFFFu);
    // The mirrored bit alone is cleared this time, with word 3 left at all ones, so the pair must
    // go on colliding.
    matrix[5] &= ~(1u << 3);
    m_Physics->SetLayerCollisionMatrix(matrix);
    EXPECT_TRUE(GetPhysicsScene()->GetGroupCollisionFlag(3, 5)) << "bit 3 of word 5 has no effect";
}

TEST_F(PhysicsManagerTest, AStoredMatrixOfAnotherLengthIsResizedWithAWarning)
{
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*m_Physics, buffer, kNoTransferOptions);
    // The matrix is the last field: its count, then 32 words. Keep five words, the fifth cleared.
    const size_t countOffset = buffer.size() - 4 - 32 * 4;
    const int32_t five = 5;
    // Only the stored count is changed here; the words behind it are cut to match further down.
    std::memcpy(buffer.data() + countOffset, &five, 4);
    const uint32_t cleared = 0xFFFFFFFEu;
    // Skips the 4 bytes of the count and four words of 4 bytes, which lands on the word with index
    // 4.
    std::memcpy(buffer.data() + countOffset + 4 + 4 * 4, &cleared, 4);
    // The count and five words remain, 24 bytes from countOffset on, so that the data ends exactly
    // where its own count says.
    buffer.resize(countOffset + 4 + 5 * 4);
    ConsoleCapture capture;
    ReadObjectFromBuffer(*m_Physics, buffer, kNoTransferOptions);
    EXPECT_NE(capture.Take().find("the layer collision matrix has 5 words instead of 32"), std::string::npos);
    ASSERT_EQ(m_Physics->GetLayerCollisionMatrix().size(), 32u);
    // The stored words keep their places, and those that were missing, up to index 31, come back
    // as all ones, so that layers absent from the data still collide.
    EXPECT_EQ(m_Physics->GetLayerCollisionMatrix()[4], 0xFFFFFFFEu);
    EXPECT_EQ(m_Physics->GetLayerCollisionMatrix()[31], 0xFFFFFFFFu);
}

// --- colliders ---------------------------------------------------------------------------------

using ColliderTest = PhysicsFixture;

// The expected half sizes are size / 2 times the scale without its sign: 2 / 2 * 1 = 1, 4 / 2 *
// 0.5 = 1 and 6 / 2 * 1 = 3. A sphere cannot be stretched, so its radius takes the largest scale:
// 1 * 3 = 3.
TEST_F(ColliderTest, ScaleIsBakedIntoTheShapesDimensions)
{
    GameObject* box = Make("box", Vector3f(), {"BoxCollider"});
    TransformOf(*box).SetLocalScale(Vector3f(1.0f, 0.5f, -1.0f));
    Get<BoxCollider>(*box)->SetSize(Vector3f(2, 4, 6));
    const PhysicsKitVec3 half = Get<BoxCollider>(*box)->GetShape()->GetDimensions();
    EXPECT_FLOAT_EQ(half.x, 1.0f);
    EXPECT_FLOAT_EQ(half.y, 1.0f);
    EXPECT_FLOAT_EQ(half.z, 3.0f);

    GameObject* sphere = Make("sphere", Vector3f(10, 0, 0), {"SphereCollider"});
    Get<SphereCollider>(*sphere)->SetRadius(1.0f);
    // The scale comes after the radius here and before the size for the box above, so both orders
    // of setting are covered.
    TransformOf(*sphere).SetLocalScale(Vector3f(1.0f, 3.0f, 2.0f));
    EXPECT_FLOAT_EQ(Get<SphereCollider>(*sphere)->GetShape()->GetRadius(), 3.0f);
}

TEST_F(ColliderTest, IllegalSizesAreReportedAndGiveNoShape)
{
    GameObject* box = Make("box", Vector3f(), {"BoxCollider"});
    ConsoleCapture capture;
    auto* collider = Get<BoxCollider>(*box);
    collider->SetSize(Vector3f(-1, 1, 1));
    // Switching the collider off and on asks for the shape anew while the size is still negative;
    // that must not bring one back either.
    collider->SetEnabled(false);
    collider->SetEnabled(true);
    EXPECT_NE(capture.Take().find("This collider has some illegal parameters."), std::string::npos);
    EXPECT_EQ(collider->GetShape(), nullptr);
}

TEST_F(ColliderTest, AChildColliderJoinsItsParentsBodyAndLeavesOnReparenting)
{
    GameObject* parent = Make("parent", Vector3f(0, 5, 0), {"Rigidbody"});
    GameObject* child = Make("child", Vector3f(2, 5, 0), {"BoxCollider"});
    GameObject* elsewhere = Make("elsewhere", Vector3f(), {});
    // Parenting alone has to attach the collider, with no call on the collider or the body.
    TransformOf(*child).SetParent(&TransformOf(*parent), 0);
    EXPECT_EQ(Get<BoxCollider>(*child)->GetAttachedRigidbody(), Get<Rigidbody>(*parent));
    // The body's centre of mass moved to the child's box.
    EXPECT_NEAR(Get<Rigidbody>(*parent)->GetActor()->GetCenterOfMassLocal().x, 2.0f, 1e-4f);

    // The new parent has no body, so the collider must keep a shape but hang it on a static actor.
    TransformOf(*child).SetParent(&TransformOf(*elsewhere), 0);
    EXPECT_EQ(Get<BoxCollider>(*child)->GetAttachedRigidbody(), nullptr);
    ASSERT_NE(Get<BoxCollider>(*child)->GetShape(), nullptr);
    EXPECT_FALSE(Get<BoxCollider>(*child)->GetShape()->GetActor().IsDynamic());
}

// The raycast setting is applied to a shape when its trigger flag is set, not when a ray is cast.
// That is why the order of the calls on m_Physics and on the zone matters here.
TEST_F(ColliderTest, TriggersStayOutsideTheMassAndByTheSettingOutOfRayCasts)
{
    GameObject* body = Make("body", Vector3f(0, 0, 0), {"BoxCollider", "Rigidbody"});
    GameObject* zone = Make("zone", Vector3f(0, 0, 4), {"BoxCollider"});
    TransformOf(*zone).SetParent(&TransformOf(*body), 0);
    m_Physics->SetRaycastsHitTriggers(false);
    // The zone becomes a trigger while the setting is off; the setting is turned on again only
    // afterwards, which must not reach the shape.
    Get<BoxCollider>(*zone)->SetIsTrigger(true);
    m_Physics->SetRaycastsHitTriggers(true);
    // A solid box 4 ahead of the body would pull the centre of mass along z; a trigger must leave
    // it at 0.
    EXPECT_NEAR(Get<Rigidbody>(*body)->GetActor()->GetCenterOfMassLocal().z, 0.0f, 1e-5f);

    RaycastHit hit;
    // Coming from z = 10, the ray meets the zone, which spans 3.5 to 4.5, before it meets the body
    // at 0.5. The collider it reports therefore tells whether the zone can be seen.
    const Ray ray(Vector3f(0, 0, 10), Vector3f(0, 0, -1));
    ASSERT_TRUE(m_Physics->RaycastClosest(ray, 100.0f, hit, ~0u));
    EXPECT_EQ(hit.collider, Get<BoxCollider>(*body)) << "the trigger set while the setting was off stays invisible";
    // Setting the flag to the value it already has still applies the current setting to the shape.
    Get<BoxCollider>(*zone)->SetIsTrigger(true);
    ASSERT_TRUE(m_Physics->RaycastClosest(ray, 100.0f, hit, ~0u));
    EXPECT_EQ(hit.collider, Get<BoxCollider>(*zone));
}

TEST_F(ColliderTest, ALayerChangeRegroupsTheShape)
{
    GameObject* box = Make("box", Vector3f(), {"BoxCollider"});
    box->SetLayer(7);
    // The layer number is used as the shape's group number, which is what the ray masks below are
    // matched against.
    EXPECT_EQ(Get<BoxCollider>(*box)->GetShape()->GetGroup(), 7);
    RaycastHit hit;
    // The first mask leaves out layer 7 alone and the second names layer 7 alone, so the same ray
    // misses and then hits.
    EXPECT_FALSE(m_Physics->RaycastClosest(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, 1)), 10.0f, hit, ~(1u << 7)));
    EXPECT_TRUE(m_Physics->RaycastClosest(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, 1)), 10.0f, hit, 1u << 7));
}

TEST_F(ColliderTest, RaysWithoutAUsableDirectionOrDistanceFindNothing)
{
    Make("box", Vector3f(), {"BoxCollider"});
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RaycastHit hit;
    // An infinite distance is allowed. From z = -5 to the near face at -0.5 makes 4.5.
    EXPECT_TRUE(m_Physics->RaycastClosest(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, 1)), inf, hit, ~0u));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    struct Case
    {
        Vector3f origin, direction;
        float distance;
    };
    // The rows spoil one input at a time: a zero, a NaN and an infinite direction, an infinite
    // origin, then a NaN and a zero distance. Apart from that the ray is one that would hit the
    // box.
    const Case cases[] = {
        {Vector3f(0, 0, -5), Vector3f(0, 0, 0), 10.0f}, {Vector3f(0, 0, -5), Vector3f(0, nan, 1), 10.0f},
        {Vector3f(0, 0, -5), Vector3f(0, 0, inf), 10.0f}, {Vector3f(0, inf, -5), Vector3f(0, 0, 1), 10.0f},
        {Vector3f(0, 0, -5), Vector3f(0, 0, 1), nan},     {Vector3f(0, 0, -5), Vector3f(0, 0, 1), 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(m_Physics->RaycastClosest(Ray(c.origin, c.direction), c.distance, hit, ~0u));
    // A good ray with an empty layer mask has nothing it may hit.
    EXPECT_FALSE(m_Physics->RaycastClosest(Ray(Vector3f(0, 0, -5), Vector3f(0, 0, 1)), 10.0f, hit, 0));
}

TEST_F(ColliderTest, ScriptMadePrimitivesGetTheirCollidersAtTheUnitSize)
{
    ConsoleCapture capture;
    // The fixture registers box and sphere colliders but no capsule collider, so the third
    // primitive shows what happens when a collider's class is absent.
    GameObject* cube = CreatePrimitive(kPrimitiveCube);
    GameObject* sphere = CreatePrimitive(kPrimitiveSphere);
    GameObject* capsule = CreatePrimitive(kPrimitiveCapsule);
    const std::string output = capture.Take();
    ASSERT_NE(Get<BoxCollider>(*cube), nullptr);
    ASSERT_NE(Get<BoxCollider>(*cube)->GetShape(), nullptr);
    // The kit keeps half sizes, so a cube of side 1 reads 0.5, as does the radius of a sphere of
    // diameter 1.
    EXPECT_FLOAT_EQ(Get<BoxCollider>(*cube)->GetShape()->GetDimensions().x, 0.5f);
    ASSERT_NE(Get<SphereCollider>(*sphere), nullptr);
    EXPECT_FLOAT_EQ(Get<SphereCollider>(*sphere)->GetShape()->GetRadius(), 0.5f);
    EXPECT_EQ(output.find("BoxCollider is not available"), std::string::npos);
    EXPECT_EQ(output.find("SphereCollider is not available"), std::string::npos);
    EXPECT_NE(output.find("CapsuleCollider is not available in this build: the primitive Capsule is made without it."),
              std::string::npos);
    (void)capsule;
}

TEST_F(ColliderTest, ContinuousCollisionRecreatesTheShapesWithAHalfSizeSkeleton)
{
    GameObject* body = Make("body", Vector3f(0, 10, 0), {"BoxCollider", "Rigidbody"});
    auto* box = Get<BoxCollider>(*body);
    box->SetSize(Vector3f(2, 4, 6));
    box->SetCenter(Vector3f(1, 0, 0));
    // The mode has not been changed yet, so there is no skeleton to start with.
    EXPECT_TRUE(box->GetCCDSkeleton().points.empty());
    // The mode is set on the body, yet it is the collider's shape that has to be made again with
    // the flag and a skeleton.
    Get<Rigidbody>(*body)->SetCollisionDetectionMode(2);
    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_NE(box->GetShape()->GetFlags() & kPhysicsKitDynamicContinuousCollision, 0u);
    const Collider::CCDSkeleton& skeleton = box->GetCCDSkeleton();
    // A box has eight corners and six faces of two triangles, which gives 12 * 3 = 36 indices.
    ASSERT_EQ(skeleton.points.size(), 8u);
    EXPECT_EQ(skeleton.triangles.size(), 36u);
    // Half the box (0.5 of the half size), around the centre.
    EXPECT_FLOAT_EQ(skeleton.points[0].x, 1.5f);
    // From size (2, 4, 6) the half size is (1, 2, 3), and the skeleton takes half of that, (0.5,
    // 1, 1.5). Around the centre at x = 1, the x values are 1.5 and 0.5.
    EXPECT_FLOAT_EQ(skeleton.points[3].y, 1.0f);
    EXPECT_FLOAT_EQ(skeleton.points[7].z, 1.5f);
    EXPECT_FLOAT_EQ(skeleton.points[4].x, 0.5f);
    // Going back must drop both the skeleton and the flag, which again means a new shape; the
    // shape is therefore fetched afresh below.
    Get<Rigidbody>(*body)->SetCollisionDetectionMode(0);
    EXPECT_TRUE(box->GetCCDSkeleton().points.empty());
    EXPECT_EQ(box->GetShape()->GetFlags() & kPhysicsKitDynamicContinuousCollision, 0u);
}

// --- bodies ------------------------------------------------------------------------------------

using RigidbodyTest = PhysicsFixture;

TEST_F(RigidbodyTest, ConstraintsKeepOnlyTheFreezeBits)
{
    GameObject* body = Make("body", Vector3f(), {"SphereCollider", "Rigidbody"});
    // 0x83 has bits 0, 1 and 7 set. Only bit 1 is a freeze bit, so 2 is left, both in the
    // component and in the actor's flags.
    Get<Rigidbody>(*body)->SetConstraints(0x83);
    EXPECT_EQ(Get<Rigidbody>(*body)->GetConstraints(), 2);
    EXPECT_EQ(Get<Rigidbody>(*body)->GetActor()->GetBodyFlags() & kPhysicsKitFreezeFlags, 2u);
}

TEST_F(RigidbodyTest, KinematicBodiesTakeNoForceAndAreNotWrittenBackWhenTheTransformDrivesThem)
{
    GameObject* body = Make("body", Vector3f(0, 10, 0), {"SphereCollider", "Rigidbody"});
    auto* rigidbody = Get<Rigidbody>(*body);
    // From here on the Transform moves the body, and forces have no effect on it.
    rigidbody->SetIsKinematic(true);
    rigidbody->AddForce(Vector3f(100, 0, 0), kPhysicsKitImpulse);
    // Moved after the force was added, so that a write-back of an old pose would show as 10 in
    // place of 20.
    TransformOf(*body).SetPosition(Vector3f(0, 20, 0));
    Frames(3);
    EXPECT_EQ(rigidbody->GetVelocity().x, 0.0f);
    EXPECT_NEAR(TransformOf(*body).GetPosition().y, 20.0f, 1e-5f);
    EXPECT_NEAR(rigidbody->GetPosition().y, 20.0f, 1e-4f);
}

TEST_F(RigidbodyTest, GravityOnWakesTheBodyAndForceModesMatchTheAnalyticChange)
{
    GameObject* body = Make("body", Vector3f(0, 10, 0), {"SphereCollider", "Rigidbody"});
    auto* rigidbody = Get<Rigidbody>(*body);
    rigidbody->SetUseGravity(false);
    rigidbody->SetMass(2.0f);
    // The body must really be asleep first, or the check after gravity is turned on would prove
    // nothing.
    rigidbody->Sleep();
    EXPECT_TRUE(rigidbody->IsSleeping());
    rigidbody->SetUseGravity(true);
    EXPECT_FALSE(rigidbody->IsSleeping());
    // Gravity goes off again so that the impulse is the one thing acting in the step.
    rigidbody->SetUseGravity(false);
    rigidbody->AddForce(Vector3f(10, 0, 0), kPhysicsKitImpulse);
    Frames(1);
    // An impulse changes velocity by impulse / mass: 10 / 2 = 5.
    EXPECT_NEAR(rigidbody->GetVelocity().x, 5.0f, 1e-4f);
    EXPECT_NEAR(rigidbody->GetVelocity().y, 0.0f, 1e-5f);
}

TEST_F(RigidbodyTest, DisablingAndReEnablingTheGameObjectKeepsTheVelocity)
{
    GameObject* body = Make("body", Vector3f(0, 100, 0), {"SphereCollider", "Rigidbody"});
    // Ten steps make 0.2 s of falling, enough for a speed clearly different from zero.
    Frames(10);
    const float before = Get<Rigidbody>(*body)->GetVelocity().y;
    ASSERT_LT(before, -1.0f);
    // Switching the game object off takes the body out of the main scene. Its velocity has to be
    // held somewhere meanwhile, as it must return unchanged on Activate.
    body->MakeInactive(Zentro::kDeactivateByRequest);
    EXPECT_FALSE(Get<Rigidbody>(*body)->IsInMainScene());
    body->Activate();
    EXPECT_TRUE(Get<Rigidbody>(*body)->IsInMainScene());
    EXPECT_NEAR(Get<Rigidbody>(*body)->GetVelocity().y, before, 1e-5f);
    // The collider has to find its body again too, not just the body its scene.
    EXPECT_EQ(Get<SphereCollider>(*body)->GetAttachedRigidbody(), Get<Rigidbody>(*body));
}

TEST_F(RigidbodyTest, DeepHierarchiesShareTheLastDepthListAndAreReported)
{
    ConsoleCapture capture;
    GameObject* parent = nullptr;
    for (int i = 0; i < 70; ++i)
    {
        GameObject* body = Make("nested", Vector3f(0, static_cast<float>(i), 0), {});
        if (parent != nullptr)
            TransformOf(*body).SetParent(&TransformOf(*parent), 0);
        // The body is added after the parenting, so its full depth is already known when it is put
        // in a depth list.
        AddComponentByName(*body, "Rigidbody", nullptr);
        parent = body;
    }
    const std::string output = capture.Take();
    size_t reports = 0;
    // Searching on from one past the last match counts the occurrences in the captured text.
    for (size_t at = output.find("Too deep hierarchy"); at != std::string::npos; at = output.find("Too deep hierarchy", at + 1))
        ++reports;
    // The seven below depth 62, each at both wake-ups of an added component.
    EXPECT_EQ(reports, 2u * (70u - 63u));
}

TEST_F(RigidbodyTest, WriteBackGoesParentsBeforeChildrenSoEachBodyShowsItsOwnPose)
{
    // Three nested bodies, each moving its own way; their bodies are added deepest first, so an
    // order by arrival would write the child before the parents that then carry it off.
    GameObject* root = Make("root", Vector3f(0, 0, 0), {});
    GameObject* middle = Make("middle", Vector3f(0, 5, 0), {});
    GameObject* leaf = Make("leaf", Vector3f(0, 10, 0), {});
    // The parenting is done before any body exists, so the depths are settled when the bodies
    // arrive.
    TransformOf(*middle).SetParent(&TransformOf(*root), 0);
    TransformOf(*leaf).SetParent(&TransformOf(*middle), 0);
    // Deepest first on purpose. The root also turns about y, so a child written before it would be
    // both shifted and swung away from its simulated place.
    const struct
    {
        GameObject* body;
        Vector3f velocity, angular;
    } bodies[] = {{leaf, Vector3f(0, 0, 3), Vector3f()},
                  {middle, Vector3f(0, 2, 0), Vector3f()},
                  {root, Vector3f(10, 0, 0), Vector3f(0, 1, 0)}};
    for (const auto& row : bodies)
    {
        AddComponentByName(*row.body, "SphereCollider", nullptr);
        AddComponentByName(*row.body, "Rigidbody", nullptr);
        Rigidbody* rigidbody = Get<Rigidbody>(*row.body);
        ASSERT_NE(rigidbody, nullptr);
        rigidbody->SetUseGravity(false);
        rigidbody->SetVelocity(row.velocity);
        rigidbody->SetAngularVelocity(row.angular);
    }
    // Five steps make 0.1 s: the root gets about 1 along x, the middle 0.2 up and the leaf 0.3
    // along z.
    Frames(5);
    for (const auto& row : bodies)
    {
        // Compares the pose on the Transform with the one in the simulation, for each axis. They
        // agree only if no parent moved after its child had been written.
        const Vector3f shown = TransformOf(*row.body).GetPosition();
        const Vector3f simulated = Get<Rigidbody>(*row.body)->GetPosition();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(shown[axis], simulated[axis], 1e-4f) << row.body->GetName() << " axis " << axis;
    }
    // The leaf kept to its own path: the root's motion along x did not carry it.
    EXPECT_NEAR(TransformOf(*leaf).GetPosition().x, 0.0f, 1e-4f);
    // Makes sure that the root did travel, as the leaf's check above would pass trivially with a
    // root at rest.
    EXPECT_GT(TransformOf(*root).GetPosition().x, 0.5f);
}

TEST_F(RigidbodyTest, WrittenBackPosesReachTheBodysOtherComponentsAndItsChildrenButNotASleepingBody)
{
    // The listener sits between the body's collider and its rigidbody, which both ignore the
    // write-back; the child's collider joins the body.
    GameObject* body = Make("body", Vector3f(0, 10, 0), {"BoxCollider", "AudioListener", "Rigidbody"});
    // Parented keeping its local position: 2 above the body.
    GameObject* child = Make("child", Vector3f(0, 2, 0), {"SphereCollider", "AudioListener"});
    // The child has no body of its own, so its collider belongs to the parent's body and its
    // Transform moves just because the parent's does.
    TransformOf(*child).SetParent(&TransformOf(*body), 0);
    GameObject* sleeper = Make("sleeper", Vector3f(5, 10, 0), {"AudioListener", "Rigidbody"});
    ASSERT_EQ(Get<SphereCollider>(*child)->GetAttachedRigidbody(), Get<Rigidbody>(*body));
    // A sleeping body is not written back, so its listener should stay silent and its Transform
    // stay at 10.
    Get<Rigidbody>(*sleeper)->Sleep();
    // Making, placing and parenting may already have sent messages; the log and the lists start
    // empty so that they hold the two steps alone.
    Log().clear();
    for (GameObject* gameObject : {body, child, sleeper})
        Get<TransformListener>(*gameObject)->positions.clear();

    Frames(2);
    const std::string written = ".OnTransformChanged " + std::to_string(kPositionChanged | kRotationChanged);
    // Two steps with two listeners each: the body hears first, then the child. The sleeper adds no
    // line.
    EXPECT_EQ(Log(), (Strings{"body" + written, "child" + written, "body" + written, "child" + written}));
    // Each heard the pose of the step that was just written.
    const Vector3f simulated = Get<Rigidbody>(*body)->GetPosition();
    for (GameObject* gameObject : {body, child})
    {
        const std::vector<Vector3f>& heard = Get<TransformListener>(*gameObject)->positions;
        ASSERT_EQ(heard.size(), 2u) << gameObject->GetName();
        // The body falls, so the second height must be lower than the first. Equal values would
        // mean that a listener was told before the new pose was in place.
        EXPECT_LT(heard[1].y, heard[0].y) << gameObject->GetName();
        EXPECT_NEAR(heard[1].y, TransformOf(*gameObject).GetPosition().y, 1e-6f) << gameObject->GetName();
    }
    EXPECT_NEAR(Get<TransformListener>(*body)->positions[1].y, simulated.y, 1e-5f);
    // The child keeps its 2 units above the body, so its height follows from the simulated one.
    EXPECT_NEAR(Get<TransformListener>(*child)->positions[1].y, simulated.y + 2.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(*sleeper).GetPosition().y, 10.0f, 1e-6f);
}

TEST_F(RigidbodyTest, AListenerAddedToABodyWhoseWriteBackToldNobodyHearsTheNextStep)
{
    GameObject* body = Make("body", Vector3f(0, 10, 0), {"BoxCollider", "Rigidbody"});
    // These steps are written back while nothing on the body listens for the message. Whatever was
    // found out about listeners then must not hold after one is added.
    Frames(2);
    Log().clear();
    AddComponentByName(*body, "AudioListener", nullptr);
    Frames(1);
    EXPECT_EQ(Log(), (Strings{"body.OnTransformChanged " + std::to_string(kPositionChanged | kRotationChanged)}));
}

// --- the fixed step ----------------------------------------------------------------------------

using FixedStepTest = PhysicsFixture;

TEST_F(FixedStepTest, BodiesFallCollideAndSendEnterBeforeStayToBothSides)
{
    // The centre at -0.5 and a height of 1 put the top of the ground at y = 0.
    GameObject* ground = Make("ground", Vector3f(0, -0.5f, 0), {"BoxCollider", "NetworkView"});
    Get<BoxCollider>(*ground)->SetSize(Vector3f(20, 1, 20));
    GameObject* box = Make("box", Vector3f(0, 2, 0), {"BoxCollider", "Rigidbody", "NetworkView"});
    // Runs until the first message or gives up after 200 steps, so the exact step of the landing
    // does not matter.
    for (int frame = 0; frame < 200 && Log().empty(); ++frame)
        Frames(1);
    ASSERT_GE(Log().size(), 4u);
    // The loop stops at the frame that logged first, so Enter and Stay for both sides came within
    // that one frame, in this order.
    EXPECT_EQ(Strings(Log().begin(), Log().begin() + 4),
              (Strings{"box.OnCollisionEnter", "ground.OnCollisionEnter flipped", "box.OnCollisionStay",
                       "ground.OnCollisionStay flipped"}));
    const CollisionData& record = Get<PhysicsListener>(*box)->collisions.front();
    EXPECT_EQ(record.bodyA, Get<Rigidbody>(*box));
    // The ground has no rigidbody, so that side of the record is null and is known by its collider
    // alone.
    EXPECT_EQ(record.bodyB, nullptr);
    EXPECT_EQ(record.colliderB, Get<BoxCollider>(*ground));
    ASSERT_FALSE(record.contacts.empty());
    // The normal points up, from the ground towards the box.
    EXPECT_NEAR(record.contacts[0].normal.y, 1.0f, 1e-3f);

    // The box comes to rest and stays put.
    Frames(300);
    EXPECT_TRUE(Get<Rigidbody>(*box)->IsSleeping());
    const Vector3f rest = TransformOf(*box).GetPosition();
    // Half the box's height above the ground's top, with some room for the overlap in which the
    // solver lets it settle.
    EXPECT_NEAR(rest.y, 0.5f, 0.05f);
    Frames(20);
    // Compared exactly: a sleeping body's pose is not written any more, so not even the last digit
    // may change.
    EXPECT_EQ(TransformOf(*box).GetPosition().y, rest.y);
}

TEST_F(FixedStepTest, TriggersTellBothSides)
{
    GameObject* zone = Make("zone", Vector3f(0, 0, 0), {"BoxCollider", "NetworkView"});
    Get<BoxCollider>(*zone)->SetIsTrigger(true);
    // The zone spans -2 to 2 in height, while the underside of the ball starts at 2.5, so the ball
    // has to fall in first.
    Get<BoxCollider>(*zone)->SetSize(Vector3f(4, 4, 4));
    GameObject* ball = Make("ball", Vector3f(0, 3, 0), {"SphereCollider", "Rigidbody", "NetworkView"});
    for (int frame = 0; frame < 100 && Log().size() < 2; ++frame)
        Frames(1);
    ASSERT_GE(Log().size(), 2u);
    // The trigger's own side is told first, then the collider that entered it.
    EXPECT_EQ(Strings(Log().begin(), Log().begin() + 2), (Strings{"zone.OnTriggerEnter ball", "ball.OnTriggerEnter zone"}));
    Frames(100);
    EXPECT_NE(std::find(Log().begin(), Log().end(), "ball.OnTriggerExit zone"), Log().end());
    (void)ball;
}

// A shot with two triggers (a sphere and a box reaching ahead) lands with both inside a soldier in one
// step and switches itself off in its first OnTriggerEnter, as the game's shots do: the second
// trigger's records of that step reach neither side, so the soldier is hit once.
TEST_F(FixedStepTest, AGameObjectSwitchedOffByAnEarlierMessageOfTheStepHearsNoMore)
{
    // Both objects stand at the origin, so the overlaps of both triggers are found in the same
    // step.
    GameObject* soldier = Make("soldier", Vector3f(0, 0, 0), {"BoxCollider", "NetworkView"});
    Get<BoxCollider>(*soldier)->SetSize(Vector3f(1, 2, 1));
    GameObject* shot = Make("shot", Vector3f(0, 0, 0), {"SphereCollider", "BoxCollider", "Rigidbody", "NetworkView"});
    Get<SphereCollider>(*shot)->SetIsTrigger(true);
    Get<BoxCollider>(*shot)->SetIsTrigger(true);
    // Kinematic, so that the shot stays inside the soldier and does not fall out of it before the
    // count is taken.
    Get<Rigidbody>(*shot)->SetIsKinematic(true);
    // Acts on the shot's own message only. When the soldier hears its Enter from the first
    // trigger, the shot is already off, and that message must still get through.
    Reaction() = [shot](Zentro::Component& listener, const std::string& message) {
        if (message == "OnTriggerEnter" && listener.GetGameObject() == shot)
            shot->MakeInactive(Zentro::kDeactivateByRequest);
    };
    for (int frame = 0; frame < 20 && Log().empty(); ++frame)
        Frames(1);
    // Two further steps, to show that nothing arrives late from the second trigger.
    Frames(2);
    const auto count = [](const std::string& prefix) {
        // A match at position 0 means that the line starts with the prefix; the name of the other
        // object behind it does not matter.
        return std::count_if(Log().begin(), Log().end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("shot.OnTriggerEnter"), 1) << testing::PrintToString(Log());
    EXPECT_EQ(count("soldier.OnTriggerEnter"), 1) << testing::PrintToString(Log());
}

// A body lifted off what it rests on stops touching once it is more than the contact distance
// (a couple of centimetres) away: Stay until then, one Exit on each side, nothing after.
TEST_F(FixedStepTest, ABodyLiftedOffTheGroundHearsExitOnceItIsAContactDistanceAway)
{
    GameObject* ground = Make("ground", Vector3f(0, -0.5f, 0), {"BoxCollider", "NetworkView"});
    Get<BoxCollider>(*ground)->SetSize(Vector3f(20, 1, 20));
    // Placed exactly on the ground, as half its height is 0.5, and then left until it sleeps, so
    // the lift starts from a settled contact.
    GameObject* box = Make("box", Vector3f(0, 0.5f, 0), {"BoxCollider", "Rigidbody", "NetworkView"});
    auto* body = Get<Rigidbody>(*box);
    for (int frame = 0; frame < 400 && !body->IsSleeping(); ++frame)
        Frames(1);
    ASSERT_TRUE(body->IsSleeping());
    ASSERT_EQ(std::count(Log().begin(), Log().end(), "box.OnCollisionEnter"), 1);
    Log().clear();

    // Without gravity the box keeps its slow, even speed, so the gap grows by 0.25 * 0.02 = 0.005
    // a step.
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f(0, 0.25f, 0)); // 5 mm a step
    // Stays at -1 if no Exit is heard, which fails the lower limit below.
    float gapAtExit = -1.0f;
    // Forty steps lift the box by about 0.2, far beyond the contact distance, so a second Exit or
    // a late Stay would be seen.
    for (int frame = 0; frame < 40; ++frame)
    {
        // Marks where this step's lines begin, so that an Exit is matched with the gap of its own
        // step.
        const size_t before = Log().size();
        Frames(1);
        // The box's underside above the ground's top: its centre less half its height.
        const float gap = TransformOf(*box).GetPosition().y - 0.5f;
        if (std::find(Log().begin() + static_cast<std::ptrdiff_t>(before), Log().end(), "box.OnCollisionExit") != Log().end())
            gapAtExit = gap;
    }
    EXPECT_GT(gapAtExit, 0.005f);
    EXPECT_LT(gapAtExit, 0.05f);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "box.OnCollisionExit"), 1);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "ground.OnCollisionExit flipped"), 1);
    // The Exit is the last the pair says.
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), "ground.OnCollisionExit flipped");
}

// A body falling through a trigger leaves it in the step after the one that took its bounds past
// the trigger's (a step finds contacts where the bodies stood at its start), not when the contact
// that the overlap left behind is dropped later.
TEST_F(FixedStepTest, ABodyFallingThroughATriggerLeavesItAsSoonAsItIsOut)
{
    // The zone spans 3.2 to 3.6. The ball's underside starts at 3.8, just above it, and the ball
    // is out once its top is below 3.2.
    GameObject* zone = Make("zone", Vector3f(0, 3.4f, 0), {"BoxCollider", "NetworkView"});
    Get<BoxCollider>(*zone)->SetIsTrigger(true);
    Get<BoxCollider>(*zone)->SetSize(Vector3f(2, 0.4f, 2));
    GameObject* ball = Make("ball", Vector3f(0, 4.3f, 0), {"SphereCollider", "Rigidbody", "NetworkView"});
    std::vector<float> tops; // the ball's top after each step
    Strings events;
    // Ends in the frame that brings the ball's Exit, so the last entry of tops belongs to that
    // step.
    for (int frame = 0; frame < 100 && std::find(events.begin(), events.end(), "ball.OnTriggerExit zone") == events.end(); ++frame)
    {
        // The log is emptied before each step, so that the lines copied below are not taken twice.
        Log().clear();
        Frames(1);
        tops.push_back(TransformOf(*ball).GetPosition().y + 0.5f);
        // Leaves out the Stay messages, whose number depends on how long the fall through the zone
        // takes.
        std::copy_if(Log().begin(), Log().end(), std::back_inserter(events),
                     [](const std::string& line) { return line.find("Stay") == std::string::npos; });
    }
    EXPECT_EQ(events, (Strings{"zone.OnTriggerEnter ball", "ball.OnTriggerEnter zone", "zone.OnTriggerExit ball",
                               "ball.OnTriggerExit zone"}));
    ASSERT_GE(tops.size(), 3u);
    // The step before the Exit is the first to end with the ball outside, and the one before that
    // still ended with it inside. The Exit thus comes exactly one step after leaving.
    EXPECT_LT(tops[tops.size() - 2], 3.2f);
    EXPECT_GE(tops[tops.size() - 3], 3.2f);
}

TEST_F(FixedStepTest, ImmediateDestructionInsideACollisionMessageIsRefused)
{
    GameObject* ground = Make("ground", Vector3f(0, -0.5f, 0), {"BoxCollider"});
    Get<BoxCollider>(*ground)->SetSize(Vector3f(20, 1, 20));
    GameObject* box = Make("box", Vector3f(0, 1, 0), {"BoxCollider", "Rigidbody", "NetworkView"});
    // The ID is noted beforehand, as the pointer could not be used to ask whether the ground still
    // exists if it had been destroyed.
    const int32_t groundID = ground->GetInstanceID();
    // Tries to destroy one side of the contact while the collision messages are still being sent.
    Reaction() = [ground](Zentro::Component&, const std::string& message) {
        if (message == "OnCollisionEnter")
            DestroyObjectImmediately(ground);
    };
    ConsoleCapture capture;
    for (int frame = 0; frame < 100 && Log().empty(); ++frame)
        Frames(1);
    ASSERT_FALSE(Log().empty());
    // The attempt must be reported and have no effect: the ground is still found by its ID.
    EXPECT_NE(capture.Take().find("Destroying object immediately is not permitted during physics trigger and contact callbacks."),
              std::string::npos);
    EXPECT_NE(Object::FindByInstanceIDLocked(groundID), nullptr);
    (void)box;
}

TEST_F(FixedStepTest, AReleasedShapeReachesTheReportsAsNoCollider)
{
    GameObject* ground = Make("ground", Vector3f(0, -0.5f, 0), {"BoxCollider"});
    Get<BoxCollider>(*ground)->SetSize(Vector3f(20, 1, 20));
    // A centre at 0.49 sinks the box 0.01 into the ground, so the two touch from the start.
    GameObject* box = Make("box", Vector3f(0, 0.49f, 0), {"BoxCollider", "Rigidbody", "NetworkView"});
    Frames(2);
    Log().clear();
    Get<PhysicsListener>(*box)->collisions.clear();
    // Disabling the collider releases its shape while the pair is still in contact, so the next
    // step has to end a contact with one side gone.
    Get<BoxCollider>(*ground)->SetEnabled(false);
    Frames(1);
    ASSERT_EQ(Log(), (Strings{"box.OnCollisionExit"}));
    // The Exit still arrives, with null in place of the collider whose shape was released. Whoever
    // handles it must allow for that.
    EXPECT_EQ(Get<PhysicsListener>(*box)->collisions[0].colliderB, nullptr);
}

TEST_F(FixedStepTest, InterpolationBlendsBetweenStepsAndAPlacedPoseShowsUntilTheNextStep)
{
    GameObject* body = Make("body", Vector3f(0, 100, 0), {"SphereCollider", "Rigidbody"});
    auto* rigidbody = Get<Rigidbody>(*body);
    rigidbody->SetUseGravity(false);
    // Mode 1 blends between the last two simulated poses, so what is shown lags behind the
    // simulation.
    rigidbody->SetInterpolation(1);
    rigidbody->SetVelocity(Vector3f(1, 0, 0));
    Frames(2);
    // Half a fixed step past the last step: halfway between the previous and current pose.
    m_Clock.now += 0.01;
    PlayerLoop();
    const float shown = TransformOf(*body).GetPosition().x;
    const float current = rigidbody->GetPosition().x;
    // A step covers 1 * 0.02 = 0.02. Half a step after the last one, the shown pose is half of
    // that, 0.01, behind the current one.
    EXPECT_NEAR(shown, current - 0.02f * (1.0f - 0.5f), 2e-3f);

    // Extrapolation runs ahead of the simulated pose by velocity × elapsed.
    rigidbody->SetInterpolation(2);
    rigidbody->SetPosition(Vector3f(50, 100, 0));
    // The Transform is placed along with the body, so the pose on show is the placed one.
    TransformOf(*body).SetPosition(Vector3f(50, 100, 0));
    // The clock is now 0.01 + 0.005 = 0.015 past the last step, short of the 0.02 that would start
    // a new one.
    m_Clock.now += 0.005;
    PlayerLoop();
    EXPECT_NEAR(TransformOf(*body).GetPosition().x, 50.0f, 1e-4f) << "teleported: shown as placed until the next step";
    // After the next step the pose runs ahead of the simulated one by velocity × elapsed.
    m_Clock.now += 0.01;
    // With 0.025 gone by, one step runs and about 0.005 is left over for the extrapolation.
    PlayerLoop();
    const double elapsed = m_Time->GetCurTime() - m_Time->GetFixedTime().curFrameTime;
    // The speed is 1, so the elapsed seconds can be added directly as a distance.
    EXPECT_NEAR(TransformOf(*body).GetPosition().x, rigidbody->GetPosition().x + elapsed, 1e-4f);
}

TEST_F(FixedStepTest, TimeScaleZeroStillUpdatesRayCasts)
{
    GameObject* wall = Make("wall", Vector3f(0, 0, 10), {"BoxCollider"});
    // With time standing still no fixed step runs, so the move below has to reach the scene some
    // other way.
    m_Time->SetTimeScale(0.0f);
    TransformOf(*wall).SetPosition(Vector3f(0, 0, 20));
    Frames(1);
    RaycastHit hit;
    ASSERT_TRUE(m_Physics->RaycastClosest(Ray(Vector3f(), Vector3f(0, 0, 1)), 100.0f, hit, ~0u));
    // The wall's near face is at 20 - 0.5 = 19.5; the old place would have given 9.5.
    EXPECT_NEAR(hit.distance, 19.5f, 1e-4f);
    EXPECT_TRUE(m_Physics->RaycastTest(Ray(Vector3f(), Vector3f(0, 0, 1)), 100.0f, ~0u));
}

// --- no kit ------------------------------------------------------------------------------------

class NoKitTest : public PhysicsFixture
{
protected:
    // The flag must be set before the base SetUp reads it, and the capture must exist before the
    // classes start, or the report of the failed kit would be missed.
    void SetUp() override
    {
        m_KitFails = true;
        m_Capture = std::make_unique<ConsoleCapture>();
        PhysicsFixture::SetUp();
    }
    std::unique_ptr<ConsoleCapture> m_Capture;
};

TEST_F(NoKitTest, TheEngineRunsWithoutPhysicsAfterOneReport)
{
    GameObject* body = Make("body", Vector3f(0, 10, 0), {"SphereCollider", "Rigidbody"});
    Frames(10);
    // Compared exactly: without the kit nothing moves the body, gravity included.
    EXPECT_EQ(TransformOf(*body).GetPosition().y, 10.0f);
    RaycastHit hit;
    EXPECT_FALSE(m_Physics->RaycastClosest(Ray(Vector3f(0, 20, 0), Vector3f(0, -1, 0)), 100.0f, hit, ~0u));
    const std::string output = m_Capture->Take();
    EXPECT_NE(output.find("Couldn't load physics"), std::string::npos);
    // The first and the last match are the same one, so the report came once and was not repeated
    // by the ten frames or the ray.
    EXPECT_EQ(output.find("Couldn't load physics"), output.rfind("Couldn't load physics")) << output;
}

TEST_F(NoKitTest, ControllersJointsAndConstantForcesDoNothingWithoutTheKit)
{
    GameObject* walker = Make("walker", Vector3f(0, 1, 0), {"CharacterController"});
    GameObject* door = Make("door", Vector3f(5, 1, 0), {"BoxCollider", "HingeJoint", "ConstantForce"});
    // Move returns 0, which stands for no collision, and leaves the Transform where it was.
    EXPECT_EQ(Get<CharacterController>(*walker)->Move(Vector3f(1, 0, 0)), 0);
    EXPECT_EQ(TransformOf(*walker).GetPosition().x, 0.0f);
    // The joint component exists, but there is no kit object behind it, so code that asks for one
    // must accept null.
    EXPECT_EQ(Get<Zentro::HingeJoint>(*door)->GetKitJoint(), nullptr);
    Frames(5);
    EXPECT_EQ(TransformOf(*walker).GetPosition().x, 0.0f);
    EXPECT_EQ(TransformOf(*door).GetPosition().y, 1.0f);
    m_Capture->Take();
}
}
}
