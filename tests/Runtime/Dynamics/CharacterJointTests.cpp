// Mesh colliders and the collision data of meshes, the memory stream, character controllers,
// hinge joints and constant forces in the engine, with frames run by the player loop.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Dynamics/CollisionMeshData.h"
#include "Runtime/Dynamics/MemoryStream.h"
#include "Runtime/Dynamics/PhysicsTestSupport.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Threads/Thread.h"
#include "support/ConsoleCapture.h"

namespace physicstest
{
namespace
{
// --- memory stream -------------------------------------------------------------------------------

TEST(MemoryStreamTest, GrowsWhenAStoreWouldReachTheCapacity)
{
    // One store into a fresh stream: the capacity it was made with, the bytes stored, and the
    // capacity expected afterwards. Growth adds at least 4096 bytes: a store of 16 into 16 gives
    // 16 + 4096. The doubled store takes over above 4096, so 10000 bytes into an empty stream give
    // 20000, while a store of exactly 4096 still adds 4096 and gives 8192.
    struct Row
    {
        size_t capacity;
        size_t store;
        size_t expected;
    };
    // Exactly the remaining capacity grows it too; large stores grow by twice the store.
    for (const Row& row : {Row{16, 16, 16 + 4096}, Row{16, 15, 16}, Row{0, 10000, 20000}, Row{4096, 4096, 8192}})
    {
        MemoryStream stream(nullptr, row.capacity);
        std::vector<uint8_t> data(row.store, 7);
        stream.StoreBuffer(data.data(), data.size());
        EXPECT_EQ(stream.GetCapacity(), row.expected) << row.capacity << " + " << row.store;
        EXPECT_EQ(stream.GetWritePosition(), row.store);
        // Growing must carry the stored bytes along, so the contents are compared after the
        // capacity has been checked.
        EXPECT_EQ(std::memcmp(stream.GetBuffer(), data.data(), data.size()), 0);
    }
}

TEST(MemoryStreamTest, ReadsStopAtTheWrittenBytesAndZeroTheirDestination)
{
    MemoryStream owned(nullptr, 64);
    owned.StoreDword(0xA1B2C3D4u);
    owned.StoreFloat(2.5f);
    EXPECT_EQ(owned.ReadDword(), 0xA1B2C3D4u);
    uint8_t tail[8];
    // A non-zero fill lets the zeros checked after the failed read prove that the read itself
    // wrote them.
    std::memset(tail, 0xEE, sizeof(tail));
    // 4 bytes are left of the 8 written, though 64 were allocated: nothing is handed out.
    EXPECT_FALSE(owned.ReadBuffer(tail, sizeof(tail)));
    // The OR is zero only when both the first and the last byte are, so the clearing covers the
    // whole destination and not just the 4 bytes that were left.
    EXPECT_EQ(tail[0] | tail[7], 0);
    // The failed read consumes nothing. The position stays behind the first dword, which is why
    // the smaller ReadFloat below still gets its 2.5 although Good() is already false.
    EXPECT_EQ(owned.GetReadPosition(), 4u);
    EXPECT_TRUE(owned.Good() == false);
    EXPECT_EQ(owned.ReadFloat(), 2.5f);

    // A wrapped buffer is readable whole; it is not owned until a store outgrows it.
    uint8_t buffer[6] = {1, 2, 3, 4, 5, 6};
    MemoryStream wrapped(buffer, sizeof(buffer));
    EXPECT_FALSE(wrapped.OwnsBuffer());
    // Words are read low byte first: bytes 1, 2 give 0x0201, and the next four, 3 to 6, give
    // 0x06050403. That uses up all six bytes, so the ReadByte after them runs past the end,
    // returns 0 and clears Good().
    EXPECT_EQ(wrapped.ReadWord(), 0x0201);
    EXPECT_EQ(wrapped.ReadDword(), 0x06050403u);
    EXPECT_EQ(wrapped.ReadByte(), 0);
    EXPECT_FALSE(wrapped.Good());
    // Six bytes cannot go into this six-byte buffer even from its start, because a store that
    // exactly fills the capacity also grows it. The stream therefore has to move to memory of its
    // own and leave the caller's stack array alone.
    wrapped.StoreBuffer(buffer, 6);
    EXPECT_TRUE(wrapped.OwnsBuffer());
}

// --- meshes for colliders -----------------------------------------------------------------------

class MeshColliderTest : public PhysicsFixture
{
protected:
    // The meshes a test made and did not destroy go before the fixture's own clean-up.
    void TearDown() override
    {
        for (int32_t id : m_Meshes)
        {
            // Meshes are looked up by instance ID, since a test may have destroyed one already. A
            // kept pointer would dangle there, while the lookup finds nothing and the entry is
            // skipped.
            if (Object* mesh = Object::FindByInstanceIDLocked(id))
                DestroyObjectImmediately(mesh);
        }
        PhysicsFixture::TearDown();
    }
    // Instance IDs of the meshes made by NewMesh. Meshes loaded from a file are not in it, so a
    // test that loads one destroys it itself.
    std::vector<int32_t> m_Meshes;

    // Builds a mesh as one created at run time and records its ID straight away, so that TearDown
    // destroys it even if the test stops early at a failed ASSERT. Positions go in before the
    // indices that refer to them.
    Mesh* NewMesh(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices, const char* name = "mesh")
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_Meshes.push_back(mesh->GetInstanceID());
        mesh->Reset();
        mesh->OnLoadedOrCreated(kCreatedAtRuntime);
        mesh->SetName(name);
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetIndices(indices.data(), indices.size(), 0, 0);
        return mesh;
    }
    // A unit cube's 8 corners, each three times (as a renderer's cube has them, one per face normal).
    Mesh* Cube(const char* name = "cube")
    {
        // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z, so corner 5 is
        // (0.5, -0.5, 0.5). Vertex n is corner n % 8 of copy n / 8.
        std::vector<Vector3f> positions;
        for (int copy = 0; copy < 3; ++copy)
            for (int i = 0; i < 8; ++i)
                positions.push_back(Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f));
        // Each copy of the corners serves one pair of opposite faces: vertices 0 to 7 the z faces,
        // 8 to 15 the y faces, 16 to 23 the x faces. For example 8, 9, 12 are corners 0, 1 and 4,
        // which all have y = -0.5.
        const std::vector<uint16_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 8, 9, 12, 9, 13, 12,
                                               10, 14, 11, 11, 14, 15, 16, 20, 18, 18, 20, 22, 17, 19, 21, 19, 23, 21};
        return NewMesh(positions, indices, name);
    }
    // A ramp rising 1 in 2 along +x over x 0..4, z -2..2.
    Mesh* Ramp()
    {
        // The two triangles share the diagonal from (0, 0, -2) to (4, 2, 2). Triangle 0 is the
        // half with the corner at x 4, z -2, triangle 1 the half with the corner at x 0, z 2; the
        // face index test relies on this order.
        return NewMesh({Vector3f(0, 0, -2), Vector3f(4, 2, -2), Vector3f(4, 2, 2), Vector3f(0, 0, 2)}, {0, 2, 1, 0, 3, 2}, "ramp");
    }
    MeshCollider* Collider(GameObject& gameObject)
    {
        return Get<MeshCollider>(gameObject);
    }
    // Makes a game object whose MeshCollider uses the mesh. The convex flag is set while the
    // collider still has no mesh, so the kind of shape is already chosen when the mesh arrives.
    GameObject* WithMesh(const char* name, Mesh* mesh, bool convex, const Vector3f& position = Vector3f())
    {
        GameObject* gameObject = Make(name, position, {"MeshCollider"});
        Collider(*gameObject)->SetConvex(convex);
        Collider(*gameObject)->SetSharedMesh(PPtr<Mesh>(mesh));
        return gameObject;
    }
};

TEST_F(MeshColliderTest, UnscaledCollidersShareOneKitMeshAndScaledOnesCookTheirOwn)
{
    Mesh* cube = Cube();
    GameObject* a = WithMesh("a", cube, true);
    GameObject* b = WithMesh("b", cube, true, Vector3f(5, 0, 0));
    ASSERT_NE(Collider(*a)->GetShape(), nullptr);
    ASSERT_NE(Collider(*b)->GetShape(), nullptr);
    EXPECT_TRUE(Collider(*a)->IsShared());
    EXPECT_EQ(Collider(*a)->GetShape()->GetConvexMesh(), Collider(*b)->GetShape()->GetConvexMesh());
    // The shared kit mesh is kept in the mesh's own collision data, not in either collider. This
    // is why it outlives the destruction of a further down.
    EXPECT_EQ(Collider(*a)->GetShape()->GetConvexMesh(), cube->GetCollisionMesh().convex);
    EXPECT_EQ(GetPhysicsSDK()->GetMeshCount(), 1u);

    // Scaled: an own kit mesh with the scale baked in; a ray meets the doubled face.
    TransformOf(*b).SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_FALSE(Collider(*b)->IsShared());
    // The shared kit mesh, still used by a, plus the scaled one that belongs to b alone.
    EXPECT_EQ(GetPhysicsSDK()->GetMeshCount(), 2u);
    Frames(1);
    RaycastHit hit;
    ASSERT_TRUE(m_Physics->RaycastClosest(Ray(Vector3f(5, 10, 0), Vector3f(0, -1, 0)), 100, hit, 0xFFFFFFFFu));
    // The cube's half height of 0.5 times the scale of 2 puts the top face at y = 1. The unscaled
    // shape would be met at 0.5, as the later ray shows.
    EXPECT_NEAR(hit.point.y, 1.0f, 0.01f);
    EXPECT_EQ(hit.collider, Collider(*b));
    TransformOf(*b).SetLocalScale(Vector3f(1, 1, 1));
    // Going back to a scale of 1 returns the collider to the shared kit mesh and releases its own,
    // which brings the count down to 1 again.
    EXPECT_TRUE(Collider(*b)->IsShared());
    EXPECT_EQ(GetPhysicsSDK()->GetMeshCount(), 1u);

    // Destroying one leaves the other's shape, on the shared mesh.
    DestroyObjectImmediately(a);
    ASSERT_NE(Collider(*b)->GetShape(), nullptr);
    EXPECT_EQ(Collider(*b)->GetShape()->GetConvexMesh(), cube->GetCollisionMesh().convex);
    Frames(1);
    ASSERT_TRUE(m_Physics->RaycastClosest(Ray(Vector3f(5, 10, 0), Vector3f(0, -1, 0)), 100, hit, 0xFFFFFFFFu));
    EXPECT_NEAR(hit.point.y, 0.5f, 0.01f);

    // Destroying the mesh releases every shape that used it; the game objects stay.
    GameObject* c = WithMesh("c", cube, false, Vector3f(0, 0, 5));
    ASSERT_NE(Collider(*c)->GetShape(), nullptr);
    DestroyObjectImmediately(cube);
    EXPECT_EQ(Collider(*b)->GetShape(), nullptr);
    EXPECT_EQ(Collider(*c)->GetShape(), nullptr);
    // b used the convex kit mesh and c the triangle one, so a count of 0 shows that the mesh gave
    // up both kinds.
    EXPECT_EQ(GetPhysicsSDK()->GetMeshCount(), 0u);
    EXPECT_EQ(Collider(*c)->GetGameObject(), c);
}

TEST_F(MeshColliderTest, GeometryIsWeldedAndALoneTriangleCooksTwice)
{
    // Two corners repeated with other normals and uvs: one collision point each.
    Mesh* cube = Cube();
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    ASSERT_TRUE(CollisionMesh::ExtractGeometry(*cube, positions, indices));
    // The 24 vertices weld to 8 points of three floats each. All 12 triangles remain, so there are
    // still 36 indices, but they must be renumbered to the welded points: an index such as 23
    // would now lie outside the array.
    EXPECT_EQ(positions.size(), 8u * 3u);
    EXPECT_EQ(indices.size(), 36u);
    for (uint16_t index : indices)
        EXPECT_LT(index, 8u);

    Mesh* single = NewMesh({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)}, {0, 2, 1}, "single");
    PhysicsKitTriangleMesh* mesh = CollisionMesh::GetSharedTriangleMesh(*single);
    ASSERT_NE(mesh, nullptr);
    // The single triangle is stored twice with the same winding, giving the kit mesh two
    // triangles.
    EXPECT_EQ(mesh->GetTriangles(), (std::vector<uint16_t>{0, 2, 1, 0, 2, 1}));

    // Editing positions after the shared data exist marks them stale; the shared mesh stays.
    PhysicsKitConvexMesh* convex = CollisionMesh::GetSharedConvexMesh(*cube);
    EXPECT_FALSE(cube->GetCollisionMesh().stale);
    std::vector<Vector3f> moved(24, Vector3f(1, 1, 1));
    // Doubles each of the 24 vertices from the mesh's present positions, so the cube keeps its
    // shape and only its size no longer matches the cooked data.
    for (int i = 0; i < 24; ++i)
        moved[i] = cube->GetPosition(i) * 2.0f;
    cube->SetVertices(moved.data(), moved.size());
    EXPECT_TRUE(cube->GetCollisionMesh().stale);
    EXPECT_EQ(cube->GetCollisionMesh().convex, convex);
    GameObject* own = WithMesh("own", cube, true);
    // This collider has no scale, yet it does not share: stale shared data are a second reason to
    // cook an own kit mesh, because the shared one still has the old positions.
    EXPECT_FALSE(Collider(*own)->IsShared());
    EXPECT_NE(Collider(*own)->GetShape()->GetConvexMesh(), convex);
}

TEST_F(MeshColliderTest, HostileMeshesFailOnlyTheirOwnColliderNamingTheMesh)
{
    const float nan = std::nanf("");
    struct Row
    {
        const char* name;
        std::vector<Vector3f> positions;
        std::vector<uint16_t> indices;
        bool convex;
        const char* reason;
    };
    // The first two rows ask for a convex hull of points that enclose no volume. The last two ask
    // for a triangle mesh, one whose triangles have no area and one with a NaN coordinate. Each
    // row carries a piece of the reason expected in the log.
    const Row rows[] = {
        {"collinear", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)}, {0, 1, 2, 1, 2, 3}, true,
         "do not lie in one plane"},
        {"coplanar", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)}, {0, 1, 2, 1, 3, 2}, true,
         "do not lie in one plane"},
        {"degenerate", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)}, {0, 1, 2, 2, 1, 0}, false, "only degenerate"},
        {"not a number", {Vector3f(0, 0, 0), Vector3f(nan, 0, 0), Vector3f(0, 0, 1)}, {0, 1, 2}, false, "not finite"},
    };
    Mesh* good = Cube("good");
    // Made before the bad meshes, so that the check after the loop shows their failures left an
    // existing collider's shape in place.
    GameObject* healthy = WithMesh("healthy", good, true);
    for (const Row& row : rows)
    {
        Mesh* mesh = NewMesh(row.positions, row.indices, row.name);
        // Capturing starts after the mesh is made and just before the collider is, so the output
        // belongs to the cooking.
        ConsoleCapture capture;
        GameObject* gameObject = WithMesh(row.name, mesh, row.convex);
        const std::string output = capture.Take();
        EXPECT_EQ(Collider(*gameObject)->GetShape(), nullptr) << row.name;
        EXPECT_NE(output.find(std::string("collision mesh of the mesh '") + row.name + "' failed: "), std::string::npos) << output;
        EXPECT_NE(output.find(row.reason), std::string::npos) << output;
    }
    EXPECT_NE(Collider(*healthy)->GetShape(), nullptr);
}

TEST_F(MeshColliderTest, RaysMeetTheCookedRampWithTheHitTrianglesFaceIndex)
{
    Mesh* ramp = Ramp();
    GameObject* gameObject = WithMesh("ramp", ramp, false, Vector3f(10, 0, 0));
    Frames(1);
    // With the ramp moved to x = 10, the first ray lands at local x 1, z -1.5, on the z -2 side of
    // the diagonal, hence face 0. The second lands at local x 2, z 1.5, on the other side, hence
    // face 1. The slope of 1 in 2 puts the hits at heights 0.5 and 1.
    for (auto [x, z, face] : {std::tuple{11.0f, -1.5f, 0u}, std::tuple{12.0f, 1.5f, 1u}})
    {
        RaycastHit hit;
        ASSERT_TRUE(m_Physics->RaycastClosest(Ray(Vector3f(x, 10, z), Vector3f(0, -1, 0)), 100, hit, 0xFFFFFFFFu));
        EXPECT_EQ(hit.collider, Collider(*gameObject));
        EXPECT_NEAR(hit.point.y, (x - 10.0f) * 0.5f, 1e-4f);
        EXPECT_EQ(hit.faceID, face);
    }
}

// A cooked stream the loading thread left that the main thread cannot read fails with the reader's
// reason, names the mesh, and leaves no kit mesh; a collider then cooks afresh.
TEST_F(MeshColliderTest, ATruncatedCookedStreamIsReportedAndLeavesNoKitMesh)
{
    Mesh* ramp = Ramp();
    MemoryStream cooked(nullptr, 0);
    ASSERT_TRUE(CollisionMesh::Cook(*ramp, false, Matrix4x4f::identity, kCookDefault, cooked, true));
    // Allocated with new because the mesh's collision data takes the stream over: the test does
    // not delete it, and the pointer is expected to be null once the mesh is integrated.
    auto* truncated = new MemoryStream(nullptr, 0);
    // Leaves out the last five bytes, so the stream starts like a valid one and the reader only
    // fails on reaching the end.
    truncated->StoreBuffer(cooked.GetBuffer(), cooked.GetWritePosition() - 5);
    ramp->GetCollisionMesh().triangleStream = truncated;
    {
        ConsoleCapture capture;
        ramp->OnLoadedOrCreated(kLoadedAndIntegrated);
        const std::string output = capture.Take();
        EXPECT_NE(output.find("Cooking the triangle collision mesh of the mesh 'ramp' failed: the cooked stream ends before its"),
                  std::string::npos)
            << output;
    }
    EXPECT_EQ(ramp->GetCollisionMesh().triangles, nullptr);
    EXPECT_EQ(ramp->GetCollisionMesh().triangleStream, nullptr);
    GameObject* gameObject = WithMesh("ramp", ramp, false);
    EXPECT_NE(Collider(*gameObject)->GetShape(), nullptr);
}

// Data that says convex, read over a live triangle-mesh collider, rebuild its shape at load.
TEST_F(MeshColliderTest, LoadedDataSwitchTheShapesKind)
{
    Mesh* cube = Cube();
    GameObject* convex = WithMesh("convex", cube, true);
    GameObject* triangles = WithMesh("triangles", cube, false, Vector3f(5, 0, 0));
    // Makes sure the collider really starts with a triangle-mesh shape; otherwise the check for a
    // convex one at the end would prove nothing.
    ASSERT_EQ(Collider(*triangles)->GetShape()->GetType(), kPhysicsKitTriangleMeshShape);
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(*Collider(*convex), buffer, kNoTransferOptions);
    ReadObjectFromBuffer(*Collider(*triangles), buffer, kNoTransferOptions);
    // The read from the buffer is done by hand here, so the call that tells an object it was
    // loaded has to be made by hand too.
    Collider(*triangles)->OnLoadedOrCreated(kLoadedFromFile);
    ASSERT_NE(Collider(*triangles)->GetShape(), nullptr);
    EXPECT_EQ(Collider(*triangles)->GetShape()->GetType(), kPhysicsKitConvexShape);
    // The rebuilt shape uses the kit mesh already cooked for the first collider instead of cooking
    // another.
    EXPECT_EQ(Collider(*triangles)->GetShape()->GetConvexMesh(), cube->GetCollisionMesh().convex);
}

// Usage flags 2 and 4 cook on the loading thread: a mesh read there has both kit meshes as soon as
// it is integrated, before any frame; read on the main thread it has none until asked.
TEST_F(MeshColliderTest, UsageSixCooksOnTheLoadingThread)
{
    Mesh* source = Cube("usage");
    source->SetMeshUsageFlags(kMeshUsageConvex | kMeshUsageTriangles);
    // An array and not a pointer to a literal, because mkdtemp writes the name it picks over the X
    // characters.
    char pattern[] = "/tmp/zentro-collision-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string path = folder + "/meshes.assets";
    {
        SerializedFileWriter writer;
        // The local ID 1 given here is the one both managers below use to find the mesh in the
        // file.
        ASSERT_TRUE(writer.AddObject(1, *source));
        ASSERT_TRUE(writer.WriteToFile(path));
    }
    {
        // Each half of the test has a persistent manager of its own in its own scope, so the
        // second load does not start from what the first one loaded.
        PathNamePersistentManager manager(0, 2);
        // Carries the arguments to the thread and its result back. The result starts at -1, so a
        // thread that stored nothing fails the check for 0.
        struct Context
        {
            PathNamePersistentManager* manager;
            std::string path;
            int result = -1;
        } context{&manager, path};
        Thread preload;
        preload.SetName("ZentroPreload");
        preload.Run(
            [](void* data) -> void* {
                auto* c = static_cast<Context*>(data);
                c->result = c->manager->LoadFileCompletelyThreaded(c->path, nullptr, nullptr, -1, false, nullptr);
                return nullptr;
            },
            &context);
        // The context lives on this stack and is shared without a lock, so the thread must have
        // ended before the result is read and the context goes out of scope.
        preload.WaitForExit(false);
        ASSERT_EQ(context.result, 0);
        // The threaded load leaves its objects waiting; this step finishes them on the main
        // thread. The cooked streams become kit meshes here, which is why the stream pointer is
        // null afterwards.
        manager.IntegrateAllThreadedObjects();
        auto* loaded = static_cast<Mesh*>(manager.LoadObject(manager.InstanceIDFromPathAndLocalID(path, 1)));
        ASSERT_NE(loaded, nullptr);
        EXPECT_NE(loaded->GetCollisionMesh().convex, nullptr);
        EXPECT_NE(loaded->GetCollisionMesh().triangles, nullptr);
        EXPECT_EQ(loaded->GetCollisionMesh().convexStream, nullptr);
        EXPECT_FALSE(loaded->GetCollisionMesh().stale);
        EXPECT_EQ(loaded->GetCollisionMesh().convex->GetPoints().size(), 8u * 3u);
        // This mesh did not come from NewMesh, so TearDown does not know it and the test has to
        // destroy it.
        DestroyObjectImmediately(loaded);
    }
    {
        PathNamePersistentManager manager(0, 2);
        auto* loaded = static_cast<Mesh*>(manager.LoadObject(manager.InstanceIDFromPathAndLocalID(path, 1)));
        ASSERT_NE(loaded, nullptr);
        // The usage flags in the file are the same as before. Only the thread that did the loading
        // differs, and here nothing is cooked in advance.
        EXPECT_FALSE(loaded->GetCollisionMesh().HasAny());
        DestroyObjectImmediately(loaded);
    }
    std::error_code error;
    // The error_code overload keeps a failed clean-up from throwing out of the test.
    std::filesystem::remove_all(folder, error);
}

// --- character controllers ------------------------------------------------------------------------

class CharacterControllerTest : public MeshColliderTest
{
protected:
    void SetUp() override
    {
        MeshColliderTest::SetUp();
        // The box is 1 high and centred at y = -0.5, so its top is at y = 0, the level from which
        // the walkers' heights are reckoned.
        GameObject* ground = Make("ground", Vector3f(0, -0.5f, 0), {"BoxCollider"});
        Get<BoxCollider>(*ground)->SetSize(Vector3f(100, 1, 100));
    }
    // A controller standing on the ground: added by code, so sized by the smart reset without
    // bounds (height 2, radius 0.5), skin 0.08.
    GameObject* Walker(const char* name, const Vector3f& where, bool listens = true)
    {
        // The tests read a PhysicsListener only from objects made with NetworkView in their list.
        // Leaving it out gives a controller with nobody to receive its hit messages.
        std::vector<const char*> components = {"CharacterController"};
        if (listens)
            components.push_back("NetworkView");
        // Half the height, 1, plus the skin of 0.08 puts the capsule just at rest on y = 0. The
        // extra 0.001 keeps it from touching at the start, so the first contact comes from a move.
        return Make(name, where + Vector3f(0, 1.08f + 0.001f, 0), components);
    }
    static CharacterController* Controller(GameObject& gameObject) { return Get<CharacterController>(gameObject); }
    static PhysicsListener* Listener(GameObject& gameObject) { return Get<PhysicsListener>(gameObject); }
};

TEST_F(CharacterControllerTest, SlopeScaleAndHeightReachTheKitAsTheirRulesSay)
{
    struct Row
    {
        float slope;
        Vector3f scale;
        float height, radius;
        float kitSlope, kitRadius, kitHeight;
    };
    // The kit gets the cosine of the slope limit: 0.7071 for 45 degrees, and 0 instead of a
    // negative value for 100. The radius is scaled by the larger horizontal scale, 0.5 * 3 = 1.5.
    // The height is the scaled height less two radii: 2 * 2 - 1 = 3 in the third row. Where that
    // would be negative, as in 0.5 - 1, a tiny positive height is used.
    const Row rows[] = {
        {45.0f, Vector3f(1, 1, 1), 2.0f, 0.3f, 0.70710677f, 0.3f, 1.4f},
        {100.0f, Vector3f(1, 1, 1), 2.0f, 0.3f, 0.0f, 0.3f, 1.4f},
        {45.0f, Vector3f(1, 2, 1), 2.0f, 0.5f, 0.70710677f, 0.5f, 3.0f},
        {45.0f, Vector3f(1, 1, 1), 0.5f, 0.5f, 0.70710677f, 0.5f, 0.00001f},
        {45.0f, Vector3f(3, 1, -2), 2.0f, 0.5f, 0.70710677f, 1.5f, 0.00001f},
    };
    for (const Row& row : rows)
    {
        GameObject* gameObject = Make("sized", Vector3f(0, 10, 0), {});
        TransformOf(*gameObject).SetLocalScale(row.scale);
        auto* controller = static_cast<CharacterController*>(AddComponent(*gameObject, CharacterController::kClassID, nullptr, nullptr));
        ASSERT_NE(controller, nullptr);
        controller->SetSlopeLimit(row.slope);
        controller->SetHeight(row.height);
        controller->SetRadius(row.radius);
        // Called after the three setters so that the kit controller checked below is built from
        // all the new values together.
        controller->Create(nullptr);
        ASSERT_NE(controller->GetController(), nullptr);
        EXPECT_NEAR(controller->GetController()->GetSlopeLimit(), row.kitSlope, 1e-6f) << row.slope;
        EXPECT_NEAR(controller->GetController()->GetRadius(), row.kitRadius, 1e-6f);
        EXPECT_NEAR(controller->GetController()->GetHeight(), row.kitHeight, 1e-6f) << row.height;
        DestroyObjectImmediately(gameObject);
    }
}

// Kept as the sizing rule gives it: centre plus extent, so a mesh whose centre sits above the
// pivot gets a capsule taller than the mesh (here 4 for a mesh 2 high).
TEST_F(CharacterControllerTest, SmartResetSizesFromCentrePlusExtent)
{
    GameObject* gameObject = Walker("sized", Vector3f());
    CharacterController* controller = Controller(*gameObject);
    // The radius is the larger horizontal sum of centre and extent, here along z: 0.25 + 0.5 =
    // 0.75, against 0 + 0.5 along x. The height is twice the vertical sum, 2 * (1 + 1) = 4.
    controller->SmartReset(true, Vector3f(0, 1, 0.25f), Vector3f(0.5f, 1, 0.5f));
    EXPECT_FLOAT_EQ(controller->GetRadius(), 0.75f);
    EXPECT_FLOAT_EQ(controller->GetHeight(), 4.0f);
    // Without bounds the values go back to the defaults, whatever the earlier reset left, and the
    // vectors passed do not count.
    controller->SmartReset(false, Vector3f(), Vector3f());
    EXPECT_FLOAT_EQ(controller->GetRadius(), 0.5f);
    EXPECT_FLOAT_EQ(controller->GetHeight(), 2.0f);
}

TEST_F(CharacterControllerTest, MovesReturnTheirFlagsAndReportEveryTouchedShape)
{
    GameObject* wall = Make("wall", Vector3f(3, 2, 0), {"BoxCollider"});
    Get<BoxCollider>(*wall)->SetSize(Vector3f(1, 4, 10));
    GameObject* walker = Walker("walker", Vector3f());
    Frames(1);
    CharacterController* controller = Controller(*walker);
    // The walker starts 0.001 above its resting height, so moving down by 0.1 meets the ground. 4
    // is the flag for a touch below and stands alone here.
    EXPECT_EQ(controller->Move(Vector3f(0, -0.1f, 0)), 4);
    // 1 is the flag for a touch at the side. It is masked out because the result may hold other
    // flags as well.
    EXPECT_EQ(controller->Move(Vector3f(5, 0, 0)) & 1, 1);
    // The wall's near face is at 3 - 0.5 = 2.5. The capsule stops one radius and one skin width
    // short of it, at 1.92.
    EXPECT_NEAR(TransformOf(*walker).GetPosition().x, 2.5f - 0.5f - 0.08f, 0.01f);
    const std::vector<ControllerHitData>& hits = Listener(*walker)->controllerHits;
    ASSERT_GE(hits.size(), 2u);
    // The list collects the hits of both moves in order: the ground from the downward move comes
    // first and the wall from the sideways one last.
    EXPECT_EQ(hits[0].collider->GetGameObject()->GetName(), std::string("ground"));
    EXPECT_EQ(hits.back().collider, Get<BoxCollider>(*wall));
    // The normal points from the wall back towards the walker, against the direction of the move.
    EXPECT_NEAR(hits.back().normal.x, -1.0f, 0.01f);
    EXPECT_NEAR(hits.back().moveDirection.x, 1.0f, 0.01f);
}

TEST_F(CharacterControllerTest, LayersTheMatrixExcludesArePassedThrough)
{
    GameObject* wall = Make("wall", Vector3f(3, 2, 0), {"BoxCollider"});
    Get<BoxCollider>(*wall)->SetSize(Vector3f(1, 4, 10));
    wall->SetLayer(9);
    GameObject* walker = Walker("walker", Vector3f());
    walker->SetLayer(8);
    std::vector<uint32_t> matrix(32, 0xFFFFFFFFu);
    // Layer 8 loses its bit for layer 9 and layer 9 its bit for layer 8, so the matrix stays
    // symmetric and the pair is excluded whichever row is looked up.
    matrix[8] &= ~(1u << 9);
    matrix[9] &= ~(1u << 8);
    m_Physics->SetLayerCollisionMatrix(matrix);
    Frames(1);
    Controller(*walker)->Move(Vector3f(5, 0, 0));
    // The full 5 units are covered, although the same wall stopped the walker at 1.92 in the test
    // before.
    EXPECT_NEAR(TransformOf(*walker).GetPosition().x, 5.0f, 1e-4f);
}

// A static trigger hears the controller walk in, and the controller's game object hears the trigger.
TEST_F(CharacterControllerTest, StaticTriggersSeeTheController)
{
    GameObject* trigger = Make("gate", Vector3f(3, 1, 0), {"BoxCollider", "NetworkView"});
    Get<BoxCollider>(*trigger)->SetIsTrigger(true);
    GameObject* walker = Walker("walker", Vector3f());
    Frames(1);
    // Drops whatever the first frame logged, so the messages looked for come from the walk into
    // the trigger.
    Log().clear();
    Controller(*walker)->Move(Vector3f(3, -0.01f, 0));
    // The move itself does not have to deliver the trigger messages; the frames run after it give
    // the physics step time to report them.
    Frames(2);
    const Strings& log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "gate.OnTriggerEnter walker"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "walker.OnTriggerEnter gate"), log.end());
    // No collision messages come from the controller's capsule against static colliders.
    for (const std::string& line : log)
        EXPECT_EQ(line.find("OnCollision"), std::string::npos) << line;
}

TEST_F(CharacterControllerTest, WithoutAHitMethodNothingIsRecorded)
{
    // The hit maker has no captures, so its counter must be static. It is set to 0 on each run
    // because a static keeps its value when the test is repeated in one process.
    static int made = 0;
    made = 0;
    CharacterController::SetHitMaker([](CharacterController&, const ControllerHitData& hit) -> void* {
        ++made;
        return const_cast<ControllerHitData*>(&hit);
    });
    GameObject* silent = Walker("silent", Vector3f(), false);
    GameObject* listening = Walker("listening", Vector3f(5, 0, 0));
    Controller(*silent)->Move(Vector3f(0, -0.1f, 0));
    EXPECT_EQ(made, 0);
    Controller(*listening)->Move(Vector3f(0, -0.1f, 0));
    EXPECT_EQ(made, 1);
    // The maker is set for the class and not for one controller, so it would stay in place for the
    // tests that follow.
    CharacterController::SetHitMaker(nullptr);
}

TEST_F(CharacterControllerTest, AScriptDisablingTheControllerInTheMessageEndsTheMove)
{
    GameObject* wall = Make("wall", Vector3f(3, 2, 0), {"BoxCollider"});
    Get<BoxCollider>(*wall)->SetSize(Vector3f(1, 4, 10));
    GameObject* walker = Walker("walker", Vector3f());
    const Vector3f before = TransformOf(*walker).GetPosition();
    Reaction() = [](Zentro::Component& self, const std::string& message) {
        if (message == "OnControllerColliderHit")
            Get<CharacterController>(*self.GetGameObject())->SetEnabled(false);
    };
    const int32_t flags = Controller(*walker)->Move(Vector3f(5, -0.1f, 0));
    // The move still reports both the side (1) and the ground (4), though the script disabled the
    // controller at the first hit. What the disabling stops is further messages and the update of
    // the transform, as the next checks show.
    EXPECT_EQ(flags & 5, 5);
    EXPECT_EQ(Listener(*walker)->controllerHits.size(), 1u);
    EXPECT_EQ(TransformOf(*walker).GetPosition().x, before.x);
    EXPECT_EQ(Controller(*walker)->GetController(), nullptr);
}

TEST_F(CharacterControllerTest, ImmediateDestructionInsideTheHitMessageIsRefused)
{
    GameObject* walker = Walker("walker", Vector3f());
    ConsoleCapture capture;
    Reaction() = [](Zentro::Component& self, const std::string&) { DestroyObjectImmediately(self.GetGameObject()); };
    Controller(*walker)->Move(Vector3f(0, -0.1f, 0));
    // Cleared as soon as the move is over: the refusal applies during the callback, and a later
    // message would otherwise destroy its object for real.
    Reaction() = nullptr;
    EXPECT_NE(capture.Take().find("Destroying object immediately is not permitted during physics trigger and contact callbacks."),
              std::string::npos);
    EXPECT_NE(Controller(*walker), nullptr);
}

TEST_F(CharacterControllerTest, TheTransformShowsTheUnfilteredPositionThenTheFilteredOne)
{
    GameObject* walker = Walker("walker", Vector3f());
    CharacterController* controller = Controller(*walker);
    // With a centre offset the kit's position and the transform's differ by 0.5 in y, so the
    // checks below would notice if the offset were left out in either update.
    controller->SetCenter(Vector3f(0, 0.5f, 0));
    controller->Create(nullptr);
    controller->Move(Vector3f(1, -0.2f, 0.5f));
    double unfiltered[3], filtered[3];
    controller->GetController()->GetPosition(unfiltered);
    controller->GetController()->GetFilteredPosition(filtered);
    const Vector3f position = TransformOf(*walker).GetPosition();
    EXPECT_FLOAT_EQ(position.x, static_cast<float>(unfiltered[0]));
    EXPECT_FLOAT_EQ(position.y, static_cast<float>(unfiltered[1]) - 0.5f);
    // Right after the move the filtered position still lags behind the one the transform shows.
    // Without this difference the test could not tell which of the two was used.
    EXPECT_NE(filtered[0], unfiltered[0]);
    // The frame's controller update puts the filtered position there.
    Frames(1);
    controller->GetController()->GetFilteredPosition(filtered);
    // The unfiltered value is the one read before the frame, so one update has been enough for the
    // filter to catch up with it.
    EXPECT_EQ(filtered[0], unfiltered[0]);
    EXPECT_FLOAT_EQ(TransformOf(*walker).GetPosition().z, static_cast<float>(filtered[2]));
    EXPECT_FLOAT_EQ(TransformOf(*walker).GetPosition().y, static_cast<float>(filtered[1]) - 0.5f);
}

TEST_F(CharacterControllerTest, AMeshRampIsWalkedOnItsPlane)
{
    WithMesh("ramp", Ramp(), false, Vector3f(1, 0, 0));
    GameObject* walker = Walker("walker", Vector3f());
    Frames(1);
    // A rise of 1 in 2 has the cosine 2 / sqrt(5), about 0.894.
    const float cosine = 2.0f / std::sqrt(5.0f);
    for (int i = 0; i < 30; ++i)
    {
        Controller(*walker)->Move(Vector3f(0.1f, -0.1f, 0));
        const Vector3f p = TransformOf(*walker).GetPosition();
        // Checks heights only well up the ramp and short of its top at x = 5, where the capsule
        // rests on the slope alone and not on the ground at its foot.
        if (p.x > 1.6f && p.x < 4.5f)
        {
            // With height 2 and radius 0.5, the centre of the capsule's lower sphere is 0.5 below
            // the position. It stays 0.58 from the plane, radius plus skin, which measured
            // vertically is 0.58 / 0.894, about 0.648. At x = 2 the plane is at 0.5, so the
            // position should be near 0.5 + 0.648 + 0.5 = 1.648.
            EXPECT_NEAR(p.y - 0.5f, (p.x - 1.0f) * 0.5f + (0.5f + 0.08f) / cosine, 0.005f) << i;
        }
    }
    // A walker stuck at the foot would skip every height check in the loop and still pass, so the
    // distance is checked as well.
    EXPECT_GT(TransformOf(*walker).GetPosition().x, 2.5f);
}

// --- joints ---------------------------------------------------------------------------------------

class JointTest : public PhysicsFixture
{
protected:
    GameObject* Hinged(const char* name, const Vector3f& where)
    {
        GameObject* gameObject = Make(name, where, {"BoxCollider", "Rigidbody", "HingeJoint", "NetworkView"});
        return gameObject;
    }
    static Zentro::HingeJoint* Hinge(GameObject& gameObject) { return Get<Zentro::HingeJoint>(gameObject); }
    // Reads the values back from the kit's joint, so the tests compare what the kit really holds
    // and not the component's fields. A missing joint fails the test but returns a default
    // description, as EXPECT does not stop and the pointer would otherwise be followed.
    static PhysicsKitRevoluteJointDesc Live(Zentro::HingeJoint& hinge)
    {
        PhysicsKitRevoluteJointDesc desc;
        EXPECT_NE(hinge.GetKitJoint(), nullptr);
        if (hinge.GetKitJoint() != nullptr)
            hinge.GetKitJoint()->SaveToDesc(desc);
        return desc;
    }
};

TEST_F(JointTest, ValuesReachTheKitConvertedAndInfinityAsTheLargestFloat)
{
    GameObject* door = Hinged("door", Vector3f(0, 5, 0));
    Zentro::HingeJoint* hinge = Hinge(*door);
    JointLimits limits;
    // The limits are given the wrong way round on purpose, min 30 and max -30. They reach the kit
    // in order and each bounce moves with its angle: low is -30 degrees with 0.5, high is 30
    // degrees with 0.25.
    limits.min = 30.0f;
    limits.minBounce = 0.25f;
    limits.max = -30.0f;
    limits.maxBounce = 0.5f;
    hinge->SetLimits(limits);
    hinge->SetUseLimits(true);
    JointMotor motor;
    motor.targetVelocity = 90.0f;
    motor.force = 3.0f;
    hinge->SetMotor(motor);
    hinge->SetUseMotor(true);
    hinge->Create();
    const PhysicsKitRevoluteJointDesc desc = Live(*hinge);
    // The same steps from degrees to radians, 30 / 360 * 2 * pi, about 0.5236. The motor's 90
    // degrees a second become pi / 2 in the same way.
    const float radians = 30.0f / 360.0f * 2.0f * 3.1415927f;
    EXPECT_FLOAT_EQ(desc.limit.low.value, -radians);
    EXPECT_FLOAT_EQ(desc.limit.low.restitution, 0.5f);
    EXPECT_FLOAT_EQ(desc.limit.high.value, radians);
    EXPECT_FLOAT_EQ(desc.limit.high.restitution, 0.25f);
    EXPECT_FLOAT_EQ(desc.motor.velTarget, 3.1415927f / 2.0f);
    EXPECT_EQ(desc.flags, kPhysicsKitRevoluteLimitEnabled | kPhysicsKitRevoluteMotorEnabled);
    EXPECT_EQ(desc.maxForce, FLT_MAX);
    EXPECT_EQ(desc.maxTorque, FLT_MAX);
    // With no connected body the second actor is null, which ties the hinge to the world.
    EXPECT_EQ(desc.actor[1], nullptr);

    // A zero-length axis acts as x.
    hinge->SetAxis(Vector3f());
    Vector3f anchor, axis, normal;
    hinge->CalculateGlobalHingeSpace(anchor, axis, normal);
    EXPECT_FLOAT_EQ(axis.x, 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(normal.x), 0.0f);
    // The new axis is in the live joint without another call to Create. Side 1 is the world here,
    // so its local axis can be compared with world x directly.
    EXPECT_NEAR(Live(*hinge).localAxis[1].x, 1.0f, 1e-6f);
}

TEST_F(JointTest, ConnectedBodiesBindByTheirStateAndTheOwnBodyIsCleared)
{
    GameObject* door = Hinged("door", Vector3f(0, 5, 0));
    GameObject* frame = Make("frame", Vector3f(0, 6, 0), {"BoxCollider", "Rigidbody"});
    Zentro::HingeJoint* hinge = Hinge(*door);
    // Its own body as the connection is dropped by the load-time check.
    hinge->SetConnectedBody(PPtr<Rigidbody>(Get<Rigidbody>(*door)));
    hinge->CheckConsistency();
    EXPECT_EQ(hinge->GetConnectedBody().GetInstanceID(), kNullInstanceID);

    hinge->SetConnectedBody(PPtr<Rigidbody>(Get<Rigidbody>(*frame)));
    hinge->Create();
    // The second actor is the kit actor of the connected Rigidbody; the first belongs to the
    // joint's own object.
    EXPECT_EQ(Live(*hinge).actor[1], Get<Rigidbody>(*frame)->GetActor());
    // An inactive connected body binds to the world, with world frames; active again, the next
    // Create re-binds it.
    frame->MakeInactive(Zentro::kDeactivateByRequest);
    hinge->Create();
    EXPECT_EQ(Live(*hinge).actor[1], nullptr);
    Vector3f anchor, axis, normal;
    hinge->CalculateGlobalHingeSpace(anchor, axis, normal);
    // With the world on side 1 its local frame is the world frame, so the anchor stored there must
    // equal the global one.
    EXPECT_FLOAT_EQ(Live(*hinge).localAnchor[1].y, anchor.y);
    frame->Activate();
    hinge->Create();
    EXPECT_EQ(Live(*hinge).actor[1], Get<Rigidbody>(*frame)->GetActor());
}

TEST_F(JointTest, FreeSpinIsAFourByteIntInTheTypeTree)
{
    GameObject* door = Hinged("door", Vector3f(0, 5, 0));
    TypeTree tree;
    BuildObjectTypeTree(*Hinge(*door), tree, kNoTransferOptions);
    EXPECT_EQ(tree.m_Type, "HingeJoint");
    std::vector<std::string> names;
    const TypeTree* motor = nullptr;
    for (const TypeTree& child : tree.m_Children)
    {
        names.push_back(child.m_Name);
        if (child.m_Name == "m_Motor")
            motor = &child;
    }
    // The comparison covers the order as well as the names, so a field that is added, dropped or
    // moved fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_ConnectedBody", "m_Anchor", "m_Axis", "m_UseSpring", "m_Spring",
                                               "m_UseMotor", "m_Motor", "m_UseLimits", "m_Limits", "m_BreakForce",
                                               "m_BreakTorque"}));
    ASSERT_NE(motor, nullptr);
    ASSERT_EQ(motor->m_Children.size(), 3u);
    const TypeTree& freeSpin = motor->m_Children.back();
    EXPECT_EQ(freeSpin.m_Name, "freeSpin");
    EXPECT_EQ(freeSpin.m_Type, "int");
    EXPECT_EQ(freeSpin.m_ByteSize, 4);
}

TEST_F(JointTest, RefusedValuesAndAMissingBodyAreReportedAndMakeNoKitJoint)
{
    GameObject* door = Hinged("door", Vector3f(0, 5, 0));
    Zentro::HingeJoint* hinge = Hinge(*door);
    JointSpring spring;
    spring.spring = -4.0f;
    hinge->SetSpring(spring);
    {
        ConsoleCapture capture;
        hinge->Create();
        EXPECT_NE(capture.Take().find("The hinge joint 'door' cannot be created: spring: expected 0 or more, found -4"),
                  std::string::npos);
    }
    EXPECT_EQ(hinge->GetKitJoint(), nullptr);
    // Puts the spring back to its default, so the next refusal can come only from the break force.
    hinge->SetSpring(JointSpring());
    hinge->SetBreakForce(0.0f);
    {
        ConsoleCapture capture;
        hinge->Create();
        EXPECT_NE(capture.Take().find("break force: expected more than 0, found 0"), std::string::npos);
    }
    EXPECT_EQ(hinge->GetKitJoint(), nullptr);

    // No Rigidbody: an error naming the joint, no kit joint.
    GameObject* loose = Make("loose", Vector3f(), {});
    Object* made = Object::Produce(Zentro::HingeJoint::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    auto* orphan = static_cast<Zentro::HingeJoint*>(made);
    orphan->Reset();
    // Attached directly, which leaves the object with a joint and no Rigidbody, the state under
    // test.
    loose->AddComponentInternal(orphan);
    {
        ConsoleCapture capture;
        orphan->Create();
        EXPECT_NE(capture.Take().find("The joint 'loose' has no Rigidbody on its game object"), std::string::npos);
    }
    EXPECT_EQ(orphan->GetKitJoint(), nullptr);
    // Counts the whole scene, so neither the two refused attempts on the door nor the orphan left
    // a joint behind.
    EXPECT_EQ(GetPhysicsScene()->GetJointCount(), 0u);
}

TEST_F(JointTest, ABreakableHingeIsReportedAndDestroyed)
{
    GameObject* weight = Hinged("weight", Vector3f(0, 5, 0));
    Get<Rigidbody>(*weight)->SetMass(10.0f);
    Zentro::HingeJoint* hinge = Hinge(*weight);
    // The body weighs 10 * 9.81, about 98 N, nearly twice this limit, so gravity alone breaks the
    // hinge within the few frames run below.
    hinge->SetBreakForce(50.0f);
    hinge->SetAnchor(Vector3f(0, 0.5f, 0));
    hinge->Create();
    ASSERT_NE(hinge->GetKitJoint(), nullptr);
    Frames(5);
    EXPECT_EQ(Log(), (Strings{"weight.OnJointBreak"}));
    ASSERT_EQ(Get<PhysicsListener>(*weight)->jointBreaks.size(), 1u);
    // The message carries the force that broke the joint, which must lie above the limit of 50.
    EXPECT_GT(Get<PhysicsListener>(*weight)->jointBreaks[0], 50.0f);
    // The component goes along with the kit joint, so pointers to it, such as hinge above, must
    // not be used after the break.
    EXPECT_EQ(Get<Zentro::HingeJoint>(*weight), nullptr);
    EXPECT_EQ(GetPhysicsScene()->GetJointCount(), 0u);
}

// The stored field orders of the new component classes (the controller leaves out the collider
// base's fields).
TEST_F(PhysicsFixture, TheNewComponentsStoreTheirFieldsInOrder)
{
    GameObject* gameObject = Make("fields", Vector3f(), {"CharacterController"});
    GameObject* other = Make("others", Vector3f(0, 5, 0), {"MeshCollider", "ConstantForce"});
    // The component to describe, the type name expected at the root of its tree, and its field
    // names in stored order.
    struct Row
    {
        Object* object;
        const char* root;
        Strings names;
    };
    const Row rows[] = {
        {Get<CharacterController>(*gameObject), "CharacterController",
         {"m_GameObject", "m_Height", "m_Radius", "m_SlopeLimit", "m_StepOffset", "m_SkinWidth", "m_MinMoveDistance", "m_Center"}},
        {Get<MeshCollider>(*other), "MeshCollider",
         {"m_GameObject", "m_Material", "m_IsTrigger", "m_Enabled", "m_SmoothSphereCollisions", "m_Convex", "m_Mesh"}},
        {Get<ConstantForce>(*other), "ConstantForce",
         {"m_GameObject", "m_Enabled", "m_Force", "m_RelativeForce", "m_Torque", "m_RelativeTorque"}},
    };
    for (const Row& row : rows)
    {
        TypeTree tree;
        BuildObjectTypeTree(*row.object, tree, kNoTransferOptions);
        EXPECT_EQ(tree.m_Type, row.root);
        Strings names;
        for (const TypeTree& child : tree.m_Children)
            names.push_back(child.m_Name);
        EXPECT_EQ(names, row.names) << row.root;
    }
}

// --- constant force -------------------------------------------------------------------------------

TEST_F(PhysicsFixture, AConstantForceCancelsGravityKeepsItsVelocityWhenDisabledAndLeavesKinematicBodies)
{
    GameObject* floating = Make("floating", Vector3f(0, 10, 0), {"SphereCollider", "Rigidbody", "ConstantForce"});
    Rigidbody* body = Get<Rigidbody>(*floating);
    body->SetMass(2.0f);
    // Mass times gravity, 2 * 9.81, directed upwards, so the forces add up to zero and the body
    // should hang still for the 50 frames.
    Get<ConstantForce>(*floating)->SetForce(Vector3f(0, 2.0f * 9.81f, 0));
    Frames(50);
    EXPECT_NEAR(body->GetVelocity().y, 0.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(*floating).GetPosition().y, 10.0f, 1e-3f);

    GameObject* pushed = Make("pushed", Vector3f(10, 10, 0), {"SphereCollider", "Rigidbody", "ConstantForce"});
    Get<Rigidbody>(*pushed)->SetUseGravity(false);
    Get<ConstantForce>(*pushed)->SetForce(Vector3f(1, 0, 0));
    Frames(10);
    const float speed = Get<Rigidbody>(*pushed)->GetVelocity().x;
    // A force of 1 on a body of mass 1 adds 0.02 of speed in each frame of 0.02 seconds, 0.2 after
    // ten. Gravity is off, so the body does not fall meanwhile.
    EXPECT_NEAR(speed, 10 * 0.02f, 1e-4f);
    Get<ConstantForce>(*pushed)->SetEnabled(false);
    Frames(10);
    // Disabling takes away the push but not the speed already gained; ten more frames leave it
    // unchanged.
    EXPECT_NEAR(Get<Rigidbody>(*pushed)->GetVelocity().x, speed, 1e-5f);

    GameObject* kinematic = Make("kinematic", Vector3f(20, 10, 0), {"SphereCollider", "Rigidbody", "ConstantForce"});
    Get<Rigidbody>(*kinematic)->SetIsKinematic(true);
    Get<ConstantForce>(*kinematic)->SetForce(Vector3f(100, 100, 0));
    Frames(10);
    // Compared exactly: a kinematic body takes no motion at all from the force or from gravity, so
    // not even a rounding difference is expected.
    EXPECT_EQ(TransformOf(*kinematic).GetPosition().x, 20.0f);
    EXPECT_EQ(TransformOf(*kinematic).GetPosition().y, 10.0f);
}
}
}
