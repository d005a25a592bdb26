// The kit's cooking, mesh shapes, character controllers and hinge joints: against SciPy and
// closed forms (physics_oracle.py), plane equations and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "Platform/PhysicsKit/PhysicsKit.h"

#ifndef ZENTRO_SOURCE_DIR
#error "the test needs the source directory for its Python oracle"
#endif

namespace
{
// Takes the physics kit from cooking to simulation: meshes are cooked into a VectorStream and read
// back through the SDK, character controllers are moved among static shapes, and hinge joints are
// stepped and measured. KitTest makes an SDK and a scene for each test; ControllerTest and
// HingeTest build on it. Expected values come from geometry worked out in place or from a Python
// script run as a child process. After adding static shapes the tests call Simulate before casting
// rays or moving controllers. Allocate, the SDK's memory hook, rounds the size up to a multiple of
// the alignment, as std::aligned_alloc asks.
void* Allocate(size_t size, size_t alignment)
{
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// A plain growing stream for the kit's own tests.
class VectorStream final : public PhysicsKitStream
{
public:
    // Reads all n bytes or none. With 10 bytes stored and position 8, a read of 4 fails and leaves
    // the position at 8.
    bool ReadBuffer(void* dest, size_t n) override
    {
        if (position + n > bytes.size())
        {
            // Zeroed so that a reader which looks at the failure later does not work on
            // uninitialised values meanwhile.
            std::memset(dest, 0, n);
            m_ReadFailed = true;
            return false;
        }
        std::memcpy(dest, bytes.data() + position, n);
        position += n;
        return true;
    }
    // Appends without touching position, so a stream that was just cooked into can be read from
    // its start with no rewind.
    void StoreBuffer(const void* source, size_t n) override
    {
        const auto* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + n);
    }
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// Runs the Python script with the given arguments, feeds it input through a file on its standard
// input and returns what it prints on its standard output. A failure to start or a non-zero exit
// fails the test, but the text is still returned, and callers pass it to std::stod.
std::string RunOracle(const std::string& arguments, const std::string& input = "")
{
    // One file per process and call: the suites of this program run side by side under CTest.
    static int calls = 0;
    // The process id separates programs that run at once, the counter separates calls within one
    // program.
    const std::string inputPath =
        testing::TempDir() + "physics_oracle_" + std::to_string(getpid()) + "_" + std::to_string(++calls) + ".txt";
    if (FILE* file = std::fopen(inputPath.c_str(), "w"))
    {
        std::fputs(input.c_str(), file);
        std::fclose(file);
    }
    // -B keeps Python from writing bytecode files into the source directory.
    const std::string command = std::string("/usr/bin/python3 -B ") + ZENTRO_SOURCE_DIR +
                                "/tests/Platform/PhysicsKit/physics_oracle.py " + arguments + " < " + inputPath;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    std::string output;
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    // pclose waits for the script to end. Without a pipe the status is -1, so the check below
    // fails as well.
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    // Only after pclose, as the shell opens the file and the script reads it until then.
    std::remove(inputPath.c_str());
    EXPECT_EQ(status, 0) << "the oracle failed: " << command << "\n" << output;
    return output;
}

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PhysicsKitHooks hooks;
        hooks.allocate = &Allocate;
        hooks.deallocate = &std::free;
        sdk = PhysicsKitSDK::Create(hooks);
        ASSERT_NE(sdk, nullptr);
        scene = sdk->CreateScene();
        scene->SetMaterial(0, {0.6f, 0.6f, 0.0f});
    }
    // The tests release no scene, mesh, actor or joint themselves; everything is left to the
    // release of the SDK.
    void TearDown() override { PhysicsKitSDK::Release(sdk); }

    // Cooks and loads in one go, from flat lists with three numbers to a point and three indices
    // to a triangle. The descriptor only points into the vectors; temporaries passed by a caller
    // live until the call returns, which is long enough. Callers check the result for null.
    PhysicsKitTriangleMesh* Triangles(const std::vector<float>& points, const std::vector<uint16_t>& triangles, bool flip = false)
    {
        PhysicsKitMeshDesc desc;
        desc.points = points.data();
        desc.pointCount = static_cast<uint32_t>(points.size() / 3);
        desc.triangles = triangles.data();
        desc.triangleCount = static_cast<uint32_t>(triangles.size() / 3);
        desc.flipNormals = flip;
        VectorStream stream;
        std::string error;
        EXPECT_TRUE(PhysicsKitCookTriangleMesh(desc, stream, &error)) << error;
        return sdk->CreateTriangleMesh(stream, &error);
    }

    // No body is set in the descriptor, which makes the actor static.
    PhysicsKitActor* StaticShape(const PhysicsKitShapeDesc& shape, PhysicsKitVec3 position = {}, void* userData = nullptr)
    {
        PhysicsKitActorDesc desc;
        desc.globalPose.position = position;
        desc.shapes.push_back(shape);
        // Set on the descriptor's copy, so the caller's shape can be used again unchanged.
        desc.shapes.back().userData = userData;
        return scene->CreateActor(desc);
    }

    // Takes half sizes: {50, 0.5, 50} is a box 100 by 1 by 100 around its position.
    PhysicsKitShapeDesc Box(PhysicsKitVec3 halfExtents, PhysicsKitVec3 position = {})
    {
        PhysicsKitShapeDesc desc;
        desc.type = kPhysicsKitBoxShape;
        desc.halfExtents = halfExtents;
        desc.localPose.position = position;
        return desc;
    }

    PhysicsKitSDK* sdk = nullptr;
    PhysicsKitScene* scene = nullptr;
};

// --- cooking -------------------------------------------------------------------------------------

TEST_F(KitTest, HostileMeshesFailToCookWithTheReason)
{
    const float nan = std::nanf("");
    // reason is a piece of the expected error text, and convex picks the cooker that the row goes
    // to.
    struct Row
    {
        const char* name;
        bool convex;
        std::vector<float> points;
        std::vector<uint16_t> triangles;
        const char* reason;
    };
    // In the coplanar row every y is 0. The degenerate row has one triangle on a line and one that
    // repeats an index. The last row uses index 3 with three points, where 2 is the highest
    // allowed.
    const Row rows[] = {
        {"collinear", true, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}, {}, "do not lie in one plane"},
        {"coplanar", true, {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0.5f, 0, 2}, {}, "do not lie in one plane"},
        {"three points", true, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, "do not lie in one plane"},
        {"NaN convex", true, {0, 0, 0, 1, 0, 0, 0, 1, 0, nan, 0, 1}, {}, "not finite"},
        {"degenerate only", false, {0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2, 0, 0, 1}, "only degenerate"},
        {"NaN triangles", false, {0, 0, 0, 1, nan, 0, 0, 0, 1}, {0, 1, 2}, "not finite"},
        {"index past the points", false, {0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 3}, "is not below the point count"},
    };
    for (const Row& row : rows)
    {
        PhysicsKitMeshDesc desc;
        desc.points = row.points.data();
        desc.pointCount = static_cast<uint32_t>(row.points.size() / 3);
        desc.triangles = row.triangles.data();
        desc.triangleCount = static_cast<uint32_t>(row.triangles.size() / 3);
        VectorStream stream;
        std::string error;
        const bool cooked = row.convex ? PhysicsKitCookConvexMesh(desc, stream, &error) : PhysicsKitCookTriangleMesh(desc, stream, &error);
        EXPECT_FALSE(cooked) << row.name;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.name << ": " << error;
        // A refused mesh must leave no half-written stream behind.
        EXPECT_TRUE(stream.bytes.empty()) << row.name;
    }
}

TEST_F(KitTest, TruncatedOrCorruptStreamsAreRefusedWithoutCrashing)
{
    const std::vector<float> points = {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0};
    const std::vector<uint16_t> triangles = {0, 1, 2, 0, 2, 3};
    PhysicsKitMeshDesc desc{points.data(), 4, triangles.data(), 2, false};
    VectorStream cooked;
    ASSERT_TRUE(PhysicsKitCookTriangleMesh(desc, cooked, nullptr));
    // Every truncation fails, and so does each corrupted header word and an index past the points.
    for (size_t length = 0; length < cooked.bytes.size(); ++length)
    {
        // Each proper prefix is tried, from the empty stream to the one that lacks just its last
        // byte.
        VectorStream stream;
        stream.bytes.assign(cooked.bytes.begin(), cooked.bytes.begin() + static_cast<long>(length));
        std::string error;
        EXPECT_EQ(sdk->CreateTriangleMesh(stream, &error), nullptr) << length;
        EXPECT_FALSE(error.empty()) << length;
    }
    // The first five offsets are the starts of the first five four-byte words, the last one is two
    // bytes from the end. XOR with 0x5A changes four bits, so the byte is sure to differ.
    for (size_t byte : {0u, 4u, 8u, 12u, 16u, static_cast<unsigned>(cooked.bytes.size() - 2)})
    {
        VectorStream stream;
        stream.bytes = cooked.bytes;
        stream.bytes[byte] ^= 0x5A;
        std::string error;
        EXPECT_EQ(sdk->CreateTriangleMesh(stream, &error), nullptr) << byte;
        EXPECT_FALSE(error.empty()) << byte;
    }
    // An intact triangle mesh stream given to the convex loader: the kind stored in it must be
    // what refuses it.
    VectorStream wrongKind;
    wrongKind.bytes = cooked.bytes;
    std::string error;
    EXPECT_EQ(sdk->CreateConvexMesh(wrongKind, &error), nullptr);
    EXPECT_NE(error.find("kind"), std::string::npos) << error;
    // None of the refused loads above may leave a mesh registered in the SDK.
    EXPECT_EQ(sdk->GetMeshCount(), 0u);
}

// The first index stays and the other two change places. The mesh holds the same triangle in both
// windings, so flipping turns each into the other; cooking must keep both, in their order.
TEST_F(KitTest, FlippingSwapsTwoIndicesOfEveryTriangle)
{
    PhysicsKitTriangleMesh* plain = Triangles({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2, 0, 2, 1});
    PhysicsKitTriangleMesh* flipped = Triangles({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2, 0, 2, 1}, true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(flipped, nullptr);
    EXPECT_EQ(plain->GetTriangles(), (std::vector<uint16_t>{0, 1, 2, 0, 2, 1}));
    EXPECT_EQ(flipped->GetTriangles(), (std::vector<uint16_t>{0, 2, 1, 0, 1, 2}));
}

TEST_F(KitTest, TheCookedHullHasTheVolumeOfSciPysConvexHull)
{
    // The fixed seed gives the same points on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 3; ++trial)
    {
        std::vector<float> points;
        std::string text;
        // 60, 100 and 140 points, while the spread in z grows from 1 to 3.
        for (int i = 0; i < 60 + 40 * trial; ++i)
        {
            // A squashed, shifted ball: points inside and on the hull.
            const float x = unit(random) * 2.0f + 3.0f, y = unit(random) * 0.5f, z = unit(random) * (1.0f + trial);
            points.insert(points.end(), {x, y, z});
            text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
        }
        // The oracle reads the points at the printed precision; the kit gets the same values.
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = std::stof(std::to_string(points[i]));
        PhysicsKitMeshDesc desc{points.data(), static_cast<uint32_t>(points.size() / 3), nullptr, 0, false};
        VectorStream stream;
        std::string error;
        ASSERT_TRUE(PhysicsKitCookConvexMesh(desc, stream, &error)) << error;
        PhysicsKitConvexMesh* mesh = sdk->CreateConvexMesh(stream, &error);
        ASSERT_NE(mesh, nullptr) << error;
        const double expected = std::stod(RunOracle("hull-volume", text));
        // The tolerance is relative, as the volume grows from trial to trial.
        EXPECT_NEAR(mesh->GetVolume(), expected, expected * 1e-4) << trial;
        // Inner points may be dropped from the hull, but none may be added.
        EXPECT_LE(mesh->GetPoints().size(), points.size());
    }
}

TEST_F(KitTest, RaysHitACookedRampOnItsPlaneWithTheFaceIndex)
{
    // A ramp rising 1 in 2 along +x, two triangles, 4 wide.
    PhysicsKitTriangleMesh* mesh = Triangles({0, 0, -2, 4, 2, -2, 4, 2, 2, 0, 0, 2}, {0, 2, 1, 0, 3, 2});
    ASSERT_NE(mesh, nullptr);
    PhysicsKitShapeDesc shape;
    shape.type = kPhysicsKitTriangleMeshShape;
    shape.triangleMesh = mesh;
    ASSERT_NE(StaticShape(shape, {10, 0, 0}), nullptr);
    scene->Simulate(0.0f);
    // In the mesh's own coordinates the two triangles meet on the line z = x - 2. The first ray is
    // at x = 1, where the line is at -1, and z = -1.5 lies on the side of face 0; the other two
    // lie beyond the line, on face 1.
    for (auto [x, z, face] : {std::tuple{11.0f, -1.5f, 0u}, std::tuple{13.0f, 1.5f, 1u}, std::tuple{12.0f, 1.5f, 1u}})
    {
        PhysicsKitRaycastHit hit;
        ASSERT_TRUE(scene->RaycastClosestShape({x, 10, z}, {0, -1, 0}, 100, 0xFFFFFFFFu, hit)) << x;
        // The actor stands at x = 10 and the ramp rises 1 in 2, so x = 13 must give a height of
        // 1.5.
        EXPECT_NEAR(hit.worldImpact.y, (x - 10.0f) * 0.5f, 1e-4f) << x;
        EXPECT_EQ(hit.faceID, face) << x << " " << z;
        // The plane's normal is (-1, 2, 0) divided by its length, the root of 5.
        EXPECT_NEAR(hit.worldNormal.y, 2.0f / std::sqrt(5.0f), 1e-4f);
        // u and v are weights within the triangle: neither is negative and their sum is at most 1,
        // apart from rounding.
        EXPECT_GE(hit.u, -1e-5f);
        EXPECT_GE(hit.v, -1e-5f);
        EXPECT_LE(hit.u + hit.v, 1.0f + 1e-5f);
    }
    // A triangle mesh has no inside: a simulated body may not carry one.
    PhysicsKitBodyDesc body;
    PhysicsKitActorDesc desc;
    desc.body = &body;
    PhysicsKitActor* dynamic = scene->CreateActor(desc);
    EXPECT_EQ(dynamic->CreateShape(shape), nullptr);
}

// --- character controllers ----------------------------------------------------------------------

struct HitLog final : PhysicsKitControllerHitReport
{
    // Make gives all controllers of a test this one report, so a test that counts hits clears the
    // list before its move.
    int32_t OnShapeHit(const PhysicsKitControllerHit& hit) override
    {
        hits.push_back(hit);
        return 0;
    }
    std::vector<PhysicsKitControllerHit> hits;
};

class ControllerTest : public KitTest
{
protected:
    void SetUp() override
    {
        // Must come first, as it makes the scene that the ground goes into. The ground box is 1
        // high and centred at -0.5, so its top lies at y = 0.
        KitTest::SetUp();
        int ground = 0;
        StaticShape(Box({50, 0.5f, 50}), {0, -0.5f, 0}, &ground);
        scene->Simulate(0.0f);
    }
    // The default slope limit, 0.7071, is the cosine of 45 degrees, between the 20 and 60 degree
    // ramps used below. Position is the capsule's centre.
    PhysicsKitController* Make(double x, double z, float slope = 0.7071f)
    {
        PhysicsKitControllerDesc desc;
        desc.radius = 0.5f;
        desc.height = 1.0f;
        desc.skinWidth = 0.08f;
        desc.stepOffset = 0.3f;
        desc.slopeLimit = slope;
        desc.hitReport = &log;
        // Standing on the ground: the grown capsule touches it.
        desc.position[0] = x;
        // Half the height, the radius, the skin and a gap of 0.001: the centre starts at 1.081 and
        // rests at about 1.08, the figure the tests compare with.
        desc.position[1] = 0.5 + 0.5 + 0.08 + 0.001;
        desc.position[2] = z;
        return scene->CreateController(desc, 0);
    }
    double Y(PhysicsKitController& controller)
    {
        double p[3];
        controller.GetPosition(p);
        return p[1];
    }
    double X(PhysicsKitController& controller)
    {
        double p[3];
        controller.GetPosition(p);
        return p[0];
    }
    HitLog log;
};

TEST_F(ControllerTest, FlagsComeFromWhereTheCapsuleTouches)
{
    // Centred at x = 3 and half a unit thick each way, so the near face is at 2.5.
    StaticShape(Box({0.5f, 3, 5}), {3, 3, 0});
    scene->Simulate(0.0f);
    PhysicsKitController* controller = Make(0, 0);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->Move({0, -0.1f, 0}, 0xFFFFFFFFu, 0), kPhysicsKitCollisionDown);
    EXPECT_NEAR(Y(*controller), 1.08, 0.005);
    // Into the wall at x = 2.5: stopped a skin away from it.
    EXPECT_EQ(controller->Move({3, 0, 0}, 0xFFFFFFFFu, 0) & kPhysicsKitCollisionSides, kPhysicsKitCollisionSides);
    EXPECT_NEAR(X(*controller), 2.5 - 0.5 - 0.08, 0.01);
    // Under a ceiling: up.
    StaticShape(Box({2, 0.5f, 2}), {-6, 2.6f, 0});
    scene->Simulate(0.0f);
    // The ceiling's underside is at 2.6 - 0.5 = 2.1 and the capsule's top, without its skin, at
    // 1.081 + 1 = 2.081, so the move of 1 upwards is stopped almost at once.
    PhysicsKitController* under = Make(-6, 0);
    EXPECT_EQ(under->Move({0, 1, 0}, 0xFFFFFFFFu, 0) & kPhysicsKitCollisionUp, kPhysicsKitCollisionUp);
    // Hits name the touched shapes once per move.
    log.hits.clear();
    // Slides against the wall and the ground in one move, so two shapes are reported, each once,
    // even if the move is solved in several steps.
    controller->Move({0.5f, -0.1f, 0}, 0xFFFFFFFFu, 0);
    ASSERT_EQ(log.hits.size(), 2u);
    EXPECT_NE(log.hits[0].shape, log.hits[1].shape);
}

TEST_F(ControllerTest, StepsUpToTheOffsetAndNotHigher)
{
    // With a step offset of 0.3 the first box can be climbed and the second cannot. They stand in
    // separate lanes, at z = 0 and z = 10, both with their near face at x = 1.
    StaticShape(Box({1, 0.125f, 5}), {2, 0.125f, 0});  // 0.25 high
    StaticShape(Box({1, 0.25f, 5}), {2, 0.25f, 10});   // 0.5 high
    scene->Simulate(0.0f);
    PhysicsKitController* low = Make(0, 0);
    PhysicsKitController* high = Make(0, 10);
    for (int i = 0; i < 20; ++i)
    {
        // 20 moves of 0.1 cover 2 units, enough to stand well on the low box. The small downward
        // part keeps the capsule on the surface.
        low->Move({0.1f, -0.05f, 0}, 0xFFFFFFFFu, 0);
        high->Move({0.1f, -0.05f, 0}, 0xFFFFFFFFu, 0);
    }
    EXPECT_NEAR(Y(*low), 1.08 + 0.25, 0.01);
    EXPECT_GT(X(*low), 1.5);
    EXPECT_NEAR(Y(*high), 1.08, 0.01);
    // Stopped at the face, less the radius and the skin: 1.0 - 0.58 = 0.42.
    EXPECT_NEAR(X(*high), 1.0 - 0.58, 0.02);
}

TEST_F(ControllerTest, WalksUpAGentleRampOnItsPlaneAndNotUpASteepOne)
{
    // Ramps rising along +x from x = 1: 20 degrees at z = 0, 60 degrees at z = 10.
    const float gentle = std::tan(20.0f * 3.14159265f / 180.0f), steep = std::tan(60.0f * 3.14159265f / 180.0f);
    for (auto [z, slope] : {std::pair{0.0f, gentle}, std::pair{10.0f, steep}})
    {
        // Each ramp runs from height 0 at x = 1 to 10 * slope at x = 11, and is 6 wide around its
        // lane.
        PhysicsKitTriangleMesh* mesh = Triangles({1, 0, z - 3, 11, 10 * slope, z - 3, 11, 10 * slope, z + 3, 1, 0, z + 3},
                                                 {0, 2, 1, 0, 3, 2});
        PhysicsKitShapeDesc shape;
        shape.type = kPhysicsKitTriangleMeshShape;
        shape.triangleMesh = mesh;
        StaticShape(shape);
    }
    scene->Simulate(0.0f);
    PhysicsKitController* walker = Make(0, 0);
    PhysicsKitController* climber = Make(0, 10);
    // Turns a distance at right angles to the ramp into a vertical one: 0.58 / cos 20 degrees is
    // about 0.617.
    const float cosine = std::cos(20.0f * 3.14159265f / 180.0f);
    for (int i = 0; i < 40; ++i)
    {
        walker->Move({0.1f, -0.1f, 0}, 0xFFFFFFFFu, 0);
        climber->Move({0.1f, -0.1f, 0}, 0xFFFFFFFFu, 0);
        const double x = X(*walker);
        // Before this the capsule may still rest on the ground at the foot of the ramp, where the
        // plane equation does not hold.
        if (x > 2.0)
        {
            // On the plane: the lower cap's centre a grown radius off the surface.
            const double surface = (x - 1.0) * gentle;
            // Half the height below the centre is the middle of the lower cap, which is what keeps
            // its distance to the plane.
            EXPECT_NEAR(Y(*walker) - 0.5, surface + (0.5 + 0.08) / cosine, 0.02) << i;
        }
    }
    // 40 moves of 0.1 could reach 4 at most, so the ramp may cost the walker less than half a
    // unit.
    EXPECT_GT(X(*walker), 3.5);
    // The step offset of 0.3 may lift the climber a little at the foot of the ramp, but it must
    // not get further up.
    EXPECT_LT(Y(*climber), 1.08 + 0.35);
    EXPECT_LT(X(*climber), 1.6);
}

TEST_F(ControllerTest, ExcludedGroupsPassAndOthersSeeTheCapsule)
{
    PhysicsKitShapeDesc wall = Box({0.5f, 3, 5});
    wall.group = 5;
    StaticShape(wall, {3, 3, 0});
    // A static trigger where the controller ends up.
    PhysicsKitShapeDesc trigger = Box({1, 1, 1});
    trigger.flags = kPhysicsKitTriggerFlags;
    trigger.group = 3;
    StaticShape(trigger, {5, 1, 0});
    struct Triggers final : PhysicsKitTriggerReport
    {
        void OnTrigger(PhysicsKitShape*, PhysicsKitShape* other, int32_t status) override
        {
            // Records entries alone, so the count below is not changed by other states that are
            // reported.
            if (status == kPhysicsKitTriggerEnter)
                entered.push_back(other);
        }
        std::vector<PhysicsKitShape*> entered;
    } triggers;
    scene->SetTriggerReport(&triggers);
    scene->Simulate(0.0f);
    PhysicsKitController* controller = Make(0, 0);
    // Bit n of the mask lets group n take part; clearing bit 5 leaves 0xFFFFFFDF.
    const uint32_t withoutGroup5 = 0xFFFFFFFFu & ~(1u << 5);
    // Passes the wall, which fills x from 2.5 to 3.5, and ends in the middle of the trigger box,
    // which reaches from 4 to 6.
    controller->Move({5, 0, 0}, withoutGroup5, 0);
    EXPECT_NEAR(X(*controller), 5.0, 1e-4);
    // The enter event is looked for after a simulation step, not straight after Move.
    scene->Simulate(0.02f);
    ASSERT_EQ(triggers.entered.size(), 1u);
    EXPECT_EQ(triggers.entered[0]->GetController(), controller);
    // Ray casts see it too.
    PhysicsKitRaycastHit hit;
    // Mask 1 lets group 0 alone through, so neither the trigger in group 3 nor the wall in group 5
    // can be the shape that is hit.
    ASSERT_TRUE(scene->RaycastClosestShape({5, 1, -10}, {0, 0, 1}, 100, 1u, hit));
    EXPECT_EQ(hit.shape->GetController(), controller);
    // The ray stops at the radius of 0.5, not at 0.58: the skin is no part of the shape that rays
    // see.
    EXPECT_NEAR(hit.worldImpact.z, -0.5f, 0.01f);
    // Moves shorter than the minimum are not performed.
    EXPECT_EQ(controller->Move({0.01f, 0, 0}, 0xFFFFFFFFu, 0.05f), 0u);
    EXPECT_NEAR(X(*controller), 5.0, 1e-4);
}

// --- hinge joints ---------------------------------------------------------------------------------

class HingeTest : public KitTest
{
protected:
    // Makes a dynamic box. The shape is added after the actor exists, so the mass has to be worked
    // out again from the shapes to give it the inertia of this box. Angular damping is 0, as it
    // would slow the swings and spins that the tests measure.
    PhysicsKitActor* Body(PhysicsKitVec3 position, PhysicsKitVec3 halfExtents, float mass)
    {
        PhysicsKitBodyDesc body;
        body.mass = mass;
        body.angularDamping = 0.0f;
        PhysicsKitActorDesc desc;
        desc.globalPose.position = position;
        desc.body = &body;
        PhysicsKitActor* actor = scene->CreateActor(desc);
        actor->CreateShape(Box(halfExtents));
        actor->UpdateMassFromShapes(mass);
        return actor;
    }
};

TEST_F(HingeTest, APendulumSwingsWithThePhysicalPendulumsPeriod)
{
    // A 0.2 x 1 x 0.2 bar hanging from a pivot 0.5 above its centre, hinge along z.
    const float mass = 2.0f, d = 0.5f;
    PhysicsKitActor* bar = Body({0, -d, 0}, {0.1f, 0.5f, 0.1f}, mass);
    // About the pivot, not the centre: 2 * 1.04 / 12 + 2 * 0.25 is about 0.673.
    const double inertia = mass * (0.2 * 0.2 + 1.0 * 1.0) / 12.0 + mass * d * d;
    PhysicsKitRevoluteJointDesc desc;
    // The second actor stays unset, which ties the bar to the world. The bar's anchor, d above its
    // centre, lies at the world origin.
    desc.actor[0] = bar;
    desc.localAnchor[0] = {0, d, 0};
    desc.localAxis[0] = desc.localAxis[1] = {0, 0, 1};
    PhysicsKitJoint* joint = scene->CreateJoint(desc);
    ASSERT_NE(joint, nullptr);
    const float amplitude = 0.3f;
    bar->SetAngularVelocity({0, 0, 0});
    // Start at the amplitude: rotate the bar about the pivot.
    PhysicsKitPose pose;
    // A turn by the amplitude about z, as a quaternion with w last. The joint was made with the
    // bar hanging straight, so its angle is 0 at the bottom of the swing.
    pose.rotation = {0, 0, std::sin(amplitude / 2), std::cos(amplitude / 2)};
    // Keeps the centre at distance d from the pivot, so the anchors still meet and the joint has
    // no error to pull in at the first step.
    pose.position = {d * std::sin(amplitude), -d * std::cos(amplitude), 0};
    bar->SetGlobalPose(pose);
    const float dt = 1.0f / 600.0f;
    std::vector<double> crossings;
    double previous = joint->GetAngle();
    // At most 6000 steps, which is 10 seconds; a bar that does not swing fails at the count below
    // instead of looping on.
    for (int i = 0; i < 6000 && crossings.size() < 5; ++i)
    {
        scene->Simulate(dt);
        const double angle = joint->GetAngle();
        // A change of sign is a pass through the bottom. The time between two steps is
        // interpolated: from 0.002 to -0.001 it is 0.002 / 0.003, or two thirds of a step.
        if ((previous > 0) != (angle > 0))
            crossings.push_back((i + previous / (previous - angle)) * dt);
        previous = angle;
    }
    ASSERT_EQ(crossings.size(), 5u);
    // Five passes enclose four half swings, which are two whole periods.
    const double measured = (crossings[4] - crossings[0]) / 2.0;
    // The oracle is given 9.81 as gravity; the test leaves the scene's own at its default, so the
    // two have to agree.
    const double expected = std::stod(RunOracle("pendulum-period " + std::to_string(inertia) + " " + std::to_string(mass) + " " +
                                                std::to_string(d) + " 9.81 " + std::to_string(amplitude)));
    EXPECT_NEAR(measured, expected, expected * 0.01);
}

TEST_F(HingeTest, LimitsHoldAndForcesBreakTheJoint)
{
    struct Breaks final : PhysicsKitJointBreakReport
    {
        void OnJointBreak(float impulse, PhysicsKitJoint& joint) override
        {
            // Keeps the user data and not the joint, as a broken joint leaves the scene: the joint
            // count below is 1 of 2.
            broken.push_back(joint.GetUserData());
            impulses.push_back(impulse);
        }
        std::vector<void*> broken;
        std::vector<float> impulses;
    } breaks;
    scene->SetJointBreakReport(&breaks);
    // A bar held out sideways, free to fall about z but limited to 0.4 rad.
    PhysicsKitActor* limited = Body({1, 0, 0}, {0.5f, 0.1f, 0.1f}, 1.0f);
    PhysicsKitRevoluteJointDesc desc;
    desc.actor[0] = limited;
    desc.localAnchor[0] = {-0.5f, 0, 0};
    // The bar's centre is at x = 1 and its near end at 1 - 0.5 = 0.5, so both anchors start at the
    // same point.
    desc.localAnchor[1] = {0.5f, 0, 0};
    desc.localAxis[0] = desc.localAxis[1] = {0, 0, 1};
    desc.flags = kPhysicsKitRevoluteLimitEnabled;
    desc.limit.low.value = -0.4f;
    desc.limit.high.value = 0.4f;
    PhysicsKitJoint* joint = scene->CreateJoint(desc);
    ASSERT_NE(joint, nullptr);
    // The same with a break force below its weight.
    PhysicsKitActor* fragile = Body({1, 0, 5}, {0.5f, 0.1f, 0.1f}, 1.0f);
    // Only its address matters: it tells which of the two joints broke.
    int tag = 0;
    desc.actor[0] = fragile;
    desc.localAnchor[1] = {0.5f, 0, 5};
    // A bar of mass 1 pulls with about 9.8, far more than 2, so it breaks off while the first
    // joint, made before this change, holds.
    desc.maxForce = 2.0f;
    desc.userData = &tag;
    ASSERT_NE(scene->CreateJoint(desc), nullptr);
    for (int i = 0; i < 100; ++i)
        scene->Simulate(0.02f);
    // The bar points along +x, so falling turns it the negative way about z, and it comes to rest
    // on the low limit.
    EXPECT_NEAR(joint->GetAngle(), -0.4f, 0.03f);
    EXPECT_EQ(breaks.broken, (std::vector<void*>{&tag}));
    EXPECT_GT(breaks.impulses[0], 2.0f);
    EXPECT_EQ(scene->GetJointCount(), 1u);
    // Two seconds of free fall are nearly 20 units, so -5 is passed even if the break comes late.
    EXPECT_LT(fragile->GetGlobalPose().position.y, -5.0f);
}

TEST_F(HingeTest, RefusedDescriptorsNameTheFieldAndValue)
{
    PhysicsKitActor* body = Body({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 1.0f);
    // change spoils one field of a default descriptor, so each message can come from that field
    // alone. Lambdas without captures convert to the plain function pointer.
    struct Row
    {
        void (*change)(PhysicsKitRevoluteJointDesc&);
        const char* message;
    };
    const Row rows[] = {
        {[](PhysicsKitRevoluteJointDesc& d) { d.spring.spring = -1; }, "spring: expected 0 or more, found -1"},
        {[](PhysicsKitRevoluteJointDesc& d) { d.spring.damper = -2; }, "damper: expected 0 or more, found -2"},
        {[](PhysicsKitRevoluteJointDesc& d) { d.motor.maxForce = -3; }, "motor force: expected 0 or more, found -3"},
        {[](PhysicsKitRevoluteJointDesc& d) { d.limit.low.restitution = 1.5f; }, "minBounce: expected 0 to 1, found 1.5"},
        {[](PhysicsKitRevoluteJointDesc& d) { d.limit.high.restitution = -0.5f; }, "maxBounce: expected 0 to 1, found -0.5"},
        {[](PhysicsKitRevoluteJointDesc& d) { d.maxForce = 0; }, "break force: expected more than 0, found 0"},
        {[](PhysicsKitRevoluteJointDesc& d) { d.maxTorque = -1; }, "break torque: expected more than 0, found -1"},
    };
    for (const Row& row : rows)
    {
        PhysicsKitRevoluteJointDesc desc;
        desc.actor[0] = body;
        row.change(desc);
        // rfind from position 0 can match only at the start, so 0 means that the text begins with
        // the expected message.
        EXPECT_EQ(PhysicsKitCheckJoint(desc).rfind(row.message, 0), 0u) << PhysicsKitCheckJoint(desc);
        // CreateJoint has to refuse the same descriptors that PhysicsKitCheckJoint reports.
        EXPECT_EQ(scene->CreateJoint(desc), nullptr) << row.message;
    }
    EXPECT_EQ(scene->GetJointCount(), 0u);
}
}

namespace
{
// A wheel on a horizontal axle: the motor drives it to its target speed; spun faster, a free-spinning
// motor lets it run on while a plain one brakes it to the target; a spring pulls it to its angle.
TEST_F(HingeTest, MotorsDriveToTheirTargetAndFreeSpinDoesNotBrake)
{
    // Without gravity just the joints' own torques change the spin.
    scene->SetGravity({0, 0, 0});
    // Builds a wheel hinged to the world at its own centre; z keeps the wheels apart. The starting
    // spin is set after the joint is made.
    auto wheel = [&](float z, int32_t freeSpin, float spin) {
        PhysicsKitActor* body = Body({0, 0, z}, {0.5f, 0.5f, 0.1f}, 1.0f);
        PhysicsKitRevoluteJointDesc desc;
        desc.actor[0] = body;
        desc.localAnchor[1] = {0, 0, z};
        desc.localAxis[0] = desc.localAxis[1] = {0, 0, 1};
        desc.flags = kPhysicsKitRevoluteMotorEnabled;
        // Target speed, greatest force, and whether the motor lets a faster wheel run on.
        desc.motor = {2.0f, 10.0f, freeSpin};
        PhysicsKitJoint* joint = scene->CreateJoint(desc);
        body->SetAngularVelocity({0, 0, spin});
        return joint;
    };
    PhysicsKitJoint* driven = wheel(0, 0, 0.0f);
    PhysicsKitJoint* braked = wheel(3, 0, 6.0f);
    PhysicsKitJoint* free = wheel(6, 1, 6.0f);
    // One second: the first wheel has to gain 2 and the second to lose 4, while the free one keeps
    // its 6.
    for (int i = 0; i < 50; ++i)
        scene->Simulate(0.02f);
    EXPECT_NEAR(driven->GetVelocity(), 2.0f, 0.05f);
    EXPECT_NEAR(braked->GetVelocity(), 2.0f, 0.05f);
    EXPECT_NEAR(free->GetVelocity(), 6.0f, 0.05f);

    PhysicsKitActor* sprung = Body({0, 0, 9}, {0.5f, 0.5f, 0.1f}, 1.0f);
    PhysicsKitRevoluteJointDesc desc;
    desc.actor[0] = sprung;
    desc.localAnchor[1] = {0, 0, 9};
    desc.localAxis[0] = desc.localAxis[1] = {0, 0, 1};
    desc.flags = kPhysicsKitRevoluteSpringEnabled;
    desc.spring = {20.0f, 2.0f, 0.5f};
    PhysicsKitJoint* spring = scene->CreateJoint(desc);
    // Six seconds, long enough for the damper to settle the swing around the spring's target of
    // 0.5.
    for (int i = 0; i < 300; ++i)
        scene->Simulate(0.02f);
    EXPECT_NEAR(spring->GetAngle(), 0.5f, 0.01f);
}
}
