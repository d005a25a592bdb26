// The skinned mesh renderer on the OpenGL ES 2.0 device of a real context: placement by the root
// bone, the bones per vertex and the stored quality, bounds on and off screen, the temporary matrix
// arrays, the bind-pose and submesh faults, and the skinned vertices read back from the device
// buffer against numpy's skinning of the same pose.

#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <EGL/egl.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "MeshOracle.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20Setup.h"
#include "Runtime/GfxDevice/opengles20/VBOGLES20.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/ConsoleCapture.h"
#include "support/EngineClasses.h"
#include "tests/Runtime/GfxDevice/GLES20Context.h"

namespace
{
// The log hook is a lambda without captures, so the messages it receives are kept at file level,
// each with its mode. SetUp empties the list for each test.
std::vector<std::pair<std::string, int32_t>> s_Reports;

// The axis must have unit length, or the result is not a unit quaternion. A quarter turn about z
// gives roughly (0, 0, 0.7071, 0.7071).
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// The device buffer keeps its vertices after this many leading bytes, interleaved in channel
// order as the mesh's single stream is.
constexpr size_t kDeviceVertexOffset = 32;

// Builds the classes, device and quality settings that a skinned renderer needs, and tears them
// down in dependency order. The helpers record what they create in m_GameObjects and m_Meshes, so
// a test never destroys its own objects.
class SkinnedMeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZENTRO_REQUIRE_GLES20_CONTEXT();
        s_Reports.clear();
        // The hook is installed before the classes start, so reports made during start-up are
        // collected too.
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t mode,
                             int32_t) { s_Reports.emplace_back(message, mode); });
        StartClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {QualitySettings::kClassID, &QualitySettings::RegisterClassInfo, nullptr, nullptr},
            {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
            {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
            {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
            {SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClassInfo, &SkinnedMeshRenderer::InitializeClass,
             nullptr},
        });
        {
            // The inner block limits the capture to the creation of the device.
            ConsoleCapture quiet;
            m_Device.reset(CreateGLES20Device());
        }
        ASSERT_NE(nullptr, m_Device);
        // The global device is a plain pointer; m_Device keeps the ownership.
        SetGfxDevice(m_Device.get());
        m_Quality = static_cast<QualitySettings*>(Object::Produce(QualitySettings::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        ASSERT_NE(m_Quality, nullptr);
        m_Quality->Reset();
        // The test reads the quality level from this same object, so the expected bone count
        // follows whatever level Reset leaves current.
        SetManagerSlot(kQualitySettingsSlot, m_Quality);
    }

    void TearDown() override
    {
        // Game objects go first, while the meshes, the quality settings and the device their
        // renderers use still exist. The meshes follow, and the classes are cleaned up only after
        // all the objects are gone.
        for (Zentro::GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
        for (Mesh* mesh : m_Meshes)
            Object::DestroyObject(mesh);
        m_Meshes.clear();
        // The slot is emptied before its object is destroyed, so that it never holds a dangling
        // pointer.
        SetManagerSlot(kQualitySettingsSlot, nullptr);
        // Still null when SetUp stopped early, since TearDown runs in that case as well.
        if (m_Quality != nullptr)
            Object::DestroyObject(m_Quality);
        // The global pointer is cleared before the device it refers to is deleted.
        SetGfxDevice(nullptr);
        m_Device.reset();
        Object::CleanupAllClasses();
        SetLogMessageHook(nullptr);
    }

    // Creates a T by its class ID, resets it and attaches it to the game object. The cast is
    // unchecked, so T::kClassID must belong to T itself.
    template <class T>
    T* Add(Zentro::GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }

    // Makes an active game object with a Transform. Only an object without a parent is recorded
    // for TearDown, so a child depends on its parent's destruction to be removed.
    Transform* MakeTransform(const char* name, const Vector3f& position, Transform* parent = nullptr)
    {
        auto* gameObject = static_cast<Zentro::GameObject*>(
            Object::Produce(Zentro::GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = Add<Transform>(gameObject);
        if (parent != nullptr)
            transform->SetParent(parent, 0);
        else
            m_GameObjects.push_back(gameObject);
        // Set after the parent, so that the position is applied with the final parent in place.
        transform->SetPosition(position);
        gameObject->Activate();
        return transform;
    }

    // A strip of quads along x, vertex i skinned to bone i / 2 (of boneCount) with weight w and to
    // the next bone with 1 - w; bind poses the inverse of bone i at (i, 0, 0).
    Mesh* MakeSkinnedMesh(int32_t boneCount, int32_t vertices, int32_t maxBone = -1, bool submeshes = true)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        std::vector<Vector3f> positions, normals;
        std::vector<BoneInfluence> skin;
        for (int32_t i = 0; i < vertices; ++i)
        {
            positions.emplace_back(0.5f * static_cast<float>(i), i % 2 ? 1.0f : 0.0f, 0.0f);
            // The normal has unit length (0.36 + 0.64 = 1) and lies on no axis, so a turn about x
            // or z changes it.
            normals.emplace_back(0.0f, 0.6f, 0.8f);
            // Both indices are clamped to the last bone. With 3 bones, vertex 2 gets bones 1 and
            // 2, while vertex 5 gets bone 2 twice and so follows it with the full weight.
            const int32_t b = std::min(i / 2, boneCount - 1);
            const int32_t next = std::min(b + 1, boneCount - 1);
            skin.push_back(BoneInfluence{{0.75f, 0.25f, 0, 0}, {b, next, 0, 0}});
        }
        // Overrides the first bone of the last vertex, which lets a test point the skin past the
        // bone list; the default of -1 leaves the skin valid.
        if (maxBone >= 0)
            skin.back().boneIndex[0] = maxBone;
        EXPECT_TRUE(mesh->SetVertices(positions.data(), positions.size()));
        EXPECT_TRUE(mesh->SetNormals(normals.data(), normals.size()));
        EXPECT_TRUE(mesh->SetBoneWeights(skin.data(), skin.size()));
        std::vector<Matrix4x4f> poses(static_cast<size_t>(boneCount));
        for (int32_t b = 0; b < boneCount; ++b)
        {
            poses[static_cast<size_t>(b)].SetIdentity();
            // Element 12 is the x translation, as the matrices are stored by columns. Bone b
            // stands at x = b, so -b undoes it and the unposed mesh keeps its shape.
            poses[static_cast<size_t>(b)].m_Data[12] = -static_cast<float>(b);
        }
        mesh->SetBindposes(poses.data(), poses.size());
        if (submeshes)
        {
            std::vector<uint32_t> triangles;
            // Each step adds one quad as two triangles: 6 vertices give (0, 1, 2), (2, 1, 3), (2,
            // 3, 4) and (4, 3, 5). The vertex count must be even, because with an odd count i + 3
            // would pass the last vertex.
            for (int32_t i = 0; i + 2 < vertices; i += 2)
                triangles.insert(triangles.end(), {uint32_t(i), uint32_t(i + 1), uint32_t(i + 2), uint32_t(i + 2),
                                                   uint32_t(i + 1), uint32_t(i + 3)});
            EXPECT_TRUE(mesh->SetIndices(triangles.data(), static_cast<int64_t>(triangles.size()), 0, 0));
        }
        m_Meshes.push_back(mesh);
        return mesh;
    }

    // A renderer on its own game object with bones 0 .. n-1 at (i, 0, 0) in a chain of roots.
    SkinnedMeshRenderer* MakeRenderer(Mesh* mesh, int32_t boneCount, std::vector<Transform*>* bonesOut = nullptr)
    {
        // The owner gets its own transform apart from the bones, so moving a bone does not move
        // the renderer's object.
        Transform* owner = MakeTransform("Skinned", Vector3f(0, 0, 0));
        std::vector<PPtr<Transform>> bones;
        for (int32_t b = 0; b < boneCount; ++b)
        {
            Transform* bone = MakeTransform("Bone", Vector3f(static_cast<float>(b), 0, 0));
            bones.emplace_back(bone);
            if (bonesOut != nullptr)
                bonesOut->push_back(bone);
        }
        auto* renderer = Add<SkinnedMeshRenderer>(owner->GetGameObject());
        renderer->SetBones(bones);
        renderer->SetMesh(PPtr<Mesh>(mesh));
        // Called last, once the bones and the mesh are in place.
        renderer->OnLoadedOrCreated(0);
        return renderer;
    }

    // Counts the messages that contain the text since SetUp. The count adds up over a test, so a
    // second identical report makes it 2.
    size_t CountReports(const std::string& text) const
    {
        size_t n = 0;
        for (const auto& r : s_Reports)
            n += r.first.find(text) != std::string::npos;
        return n;
    }

    // Owns the device; it has to outlive the renderers, which TearDown destroys first.
    std::unique_ptr<GfxDevice> m_Device;
    QualitySettings* m_Quality = nullptr;
    // Holds the objects without a parent, including the bones, which MakeRenderer creates as
    // roots.
    std::vector<Zentro::GameObject*> m_GameObjects;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(SkinnedMeshRendererTest, TheRootBonePlacesTheRendererWithoutScale)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeSkinnedMesh(2, 4), 2);
    // Without a root bone the renderer's own transform places it.
    EXPECT_NEAR(renderer->GetWorldMatrix().m_Data[12], 0.0f, 1e-6f);
    Transform* root = MakeTransform("Root", Vector3f(5, 1, 0));
    // The scale of 3 would show up as a column of length 3 if it reached the renderer's matrix.
    // The quarter turn about z takes the x axis to (0, 1, 0).
    root->SetLocalScale(Vector3f(3, 3, 3));
    root->SetRotation(AxisAngle(Vector3f(0, 0, 1), 1.5707964f));
    renderer->SetRootBone(PPtr<Transform>(root));
    // The root has changed, so the renderer is told before its matrix is read again.
    renderer->TransformChanged();
    const Matrix4x4f& world = renderer->GetWorldMatrix();
    EXPECT_NEAR(world.m_Data[12], 5.0f, 1e-5f);
    EXPECT_NEAR(world.m_Data[13], 1.0f, 1e-5f);
    // Column 0 is the rotated x axis, unit length: the root's scale is left out.
    EXPECT_NEAR(world.m_Data[0], 0.0f, 1e-5f);
    EXPECT_NEAR(world.m_Data[1], 1.0f, 1e-5f);
}

TEST_F(SkinnedMeshRendererTest, BonesPerVertexFollowTheQualityLevelAndMarkTheTransformType)
{
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeSkinnedMesh(2, 4), 2);
    const int32_t level = m_Quality->GetCurrent().blendWeights;
    // A stored 0 means that the quality level decides, so a level of 0 would leave the first case
    // without a bone count to expect.
    ASSERT_NE(level, 0);
    struct Case
    {
        int32_t stored;
        int32_t used;
        bool normalised;
    };
    // The transform flag is expected whenever more than one bone moves a vertex, so the first case
    // depends on the current level and the case of one bone leaves it clear.
    for (const Case& c : {Case{0, level, level != 1}, Case{1, 1, false}, Case{2, 2, true}, Case{4, 4, true}})
    {
        SCOPED_TRACE(c.stored);
        renderer->SetQuality(c.stored);
        renderer->TransformChanged();
        EXPECT_EQ(renderer->GetQuality(), c.used);
        EXPECT_EQ((renderer->GetTransformInfo().transformType & kNonUniformScaleTransform) != 0, c.normalised);
    }
}

TEST_F(SkinnedMeshRendererTest, AStoredQualityOutsideTheBoneCountsReadsAsZeroWithAWarning)
{
    SkinnedMeshRenderer* source = MakeRenderer(MakeSkinnedMesh(2, 4), 2);
    // The setter keeps the 3 as it is, which puts a bad value into the written bytes; the
    // correction belongs to reading.
    source->SetQuality(3);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(*source, bytes, 0);
    SkinnedMeshRenderer* target = MakeRenderer(MakeSkinnedMesh(2, 4), 2);
    ReadObjectFromBuffer(*target, bytes, 0);
    EXPECT_EQ(target->GetStoredQuality(), 0);
    // Exactly one report: neither setting nor writing the value warns.
    EXPECT_EQ(CountReports("m_Quality 3 is not 0, 1, 2 or 4"), 1u);
}

// Old files name the mesh m_LodMesh: the class registers the rename for readers that match fields
// by name.
TEST_F(SkinnedMeshRendererTest, OldFieldNamesAreRegisteredAsRenames)
{
    const FieldRenameTable& renames = GetFieldRenameTable();
    for (auto [field, old] : {std::pair{"m_Mesh", "m_LodMesh"}, std::pair{"m_DisableAnimationWhenOffscreen", "m_Animation"}})
    {
        // The table is keyed by class and current field name, and each entry holds the set of old
        // names.
        auto found = renames.find({"SkinnedMeshRenderer", field});
        ASSERT_NE(found, renames.end()) << field;
        EXPECT_EQ(found->second.count(old), 1u) << field;
    }
}

TEST_F(SkinnedMeshRendererTest, TemporaryBoneMatricesUseTheStackUpToTwoKilobytes)
{
    struct Case
    {
        int32_t bones;
        bool transformHeap;
        bool skinHeap;
    };
    // At 64 bytes a matrix, 2048 bytes hold 32. The transform array needs one per bone: 40 bones
    // take 2560 bytes and go to the heap, 31 take 1984 and fit. The skinning array needs a little
    // more than one per bone, so 31 bones already exceed the limit and 30, at 1920 bytes plus that
    // extra, still fit.
    for (const Case& c : {Case{40, true, true}, Case{31, false, true}, Case{30, false, false}})
    {
        SCOPED_TRACE(c.bones);
        SkinnedMeshRenderer* renderer = MakeRenderer(MakeSkinnedMesh(c.bones, 2 * c.bones), c.bones);
        // Updating off screen makes the bounds come from the bones, which is what brings the
        // temporary transform array into use.
        renderer->SetUpdateWhenOffscreen(true);
        renderer->TransformChanged();
        // Called for its effect: it runs the transform update that the next check asks about.
        renderer->GetTransformInfo();
        EXPECT_EQ(renderer->LastTransformUpdateUsedHeap(), c.transformHeap);
        SkinMeshInfo job;
        // Opens the device's skinning for one job; preparing and dispatching take place before
        // EndSkinning closes it.
        m_Device->BeginSkinning(1);
        ASSERT_TRUE(renderer->PrepareSkin(job, 0));
        renderer->DispatchSkinJob(job);
        m_Device->EndSkinning();
        EXPECT_EQ(renderer->LastSkinMatricesUsedHeap(), c.skinHeap);
    }
}

TEST_F(SkinnedMeshRendererTest, ASkinReferencingABoneBeyondTheListIsReportedAndNotDrawn)
{
    // Twelve bones have indices 0 to 11, and the last vertex refers to 12, one past the end.
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeSkinnedMesh(12, 24, 12), 12);
    SkinMeshInfo job;
    EXPECT_FALSE(renderer->PrepareSkin(job, 0));
    EXPECT_EQ(CountReports("Number of bind poses doesn't match number of bones in skinned mesh."), 1u);
    ChannelBindings channels;
    channels.sourceMap = kVertexMaskVertex;
    renderer->Render(0, channels);
    // Render tries to prepare the skin again and fails in the same way, so the total rises from
    // one report to two.
    EXPECT_EQ(CountReports("Number of bind poses"), 2u);
    EXPECT_EQ(renderer->GetSkinnedVBO(), nullptr) << "nothing was prepared, so nothing is drawn";
}

TEST_F(SkinnedMeshRendererTest, AMeshWithoutSubmeshesDrawsNothing)
{
    // The mesh has vertices and skin but no indices, so there is no submesh to draw.
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeSkinnedMesh(2, 4, -1, false), 2);
    ChannelBindings channels;
    channels.sourceMap = kVertexMaskVertex;
    renderer->Render(0, channels);
    // OpenGL keeps an error until it is queried, so one raised by the Render call would still be
    // found here.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), GLES2.GetError());
}

TEST_F(SkinnedMeshRendererTest, OffscreenBoundsComeFromTheBonesOrFromTheStoredBox)
{
    std::vector<Transform*> bones;
    SkinnedMeshRenderer* renderer = MakeRenderer(MakeSkinnedMesh(2, 4), 2, &bones);
    renderer->SetAABB(AABB(Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.25f)));
    // Bone 1 moves from x = 1 to x = 20, far outside the stored box, yet the first check expects
    // that box unchanged.
    bones[1]->SetPosition(Vector3f(20, 0, 0));
    renderer->TransformChanged();
    EXPECT_EQ(renderer->GetWorldAABB(), AABB(Vector3f(0, 0, 0), Vector3f(0.25f, 0.25f, 0.25f))) << "the stored box";
    renderer->SetUpdateWhenOffscreen(true);
    renderer->TransformChanged();
    const AABB world = renderer->GetWorldAABB();
    // Vertex 3 lies at x = 1.5 and hangs on bone 1 alone: the bind pose takes it to 0.5 and the
    // bone to 20.5. The limit of 19 leaves room for the way the bounds are computed.
    EXPECT_GT(world.GetMax().x, 19.0f) << "the moved bone's vertices";
}

// The skinned positions and normals in the device's buffer equal numpy's skinning of the same
// matrices (bone world matrix times bind pose, in the renderer's space).
TEST_F(SkinnedMeshRendererTest, SkinnedVerticesInTheDeviceBufferMatchNumpy)
{
    std::vector<Transform*> bones;
    Mesh* mesh = MakeSkinnedMesh(3, 6);
    SkinnedMeshRenderer* renderer = MakeRenderer(mesh, 3, &bones);
    renderer->SetQuality(2);
    // Bone 0 stays at rest while the others turn about different axes and bone 2 also moves, so
    // matrices multiplied in the wrong order or mixed up between bones give different vertices.
    bones[1]->SetRotation(AxisAngle(Vector3f(0, 0, 1), 0.5f));
    bones[2]->SetPosition(Vector3f(2, 1, -1));
    bones[2]->SetRotation(AxisAngle(Vector3f(1, 0, 0), -0.75f));
    // Puts the renderer on the visible list, from which UpdateAllSkinnedMeshes takes its work.
    renderer->OnBecameVisible();
    ASSERT_TRUE(renderer->IsInVisibleList());
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    auto* vbo = static_cast<GLES2VBO*>(renderer->GetSkinnedVBO());
    ASSERT_NE(vbo, nullptr);

    const int32_t stride = static_cast<int32_t>(mesh->GetVertexData().GetStrideSum());
    const size_t vertices = mesh->GetVertexCount();
    std::vector<uint8_t> readBack(static_cast<size_t>(stride) * vertices);
    // OpenGL ES 2.0 has no core call for reading a buffer back, so the mapping functions of ES 3.0
    // are looked up through EGL.
    auto map = reinterpret_cast<void* (*)(GLenum, GLintptr, GLsizeiptr, GLbitfield)>(eglGetProcAddress("glMapBufferRange"));
    auto unmap = reinterpret_cast<GLboolean (*)(GLenum)>(eglGetProcAddress("glUnmapBuffer"));
    ASSERT_TRUE(map != nullptr && unmap != nullptr);
    GLES2.BindBuffer(GL_ARRAY_BUFFER, vbo->GetCurrentBufferName());
    const auto* bytes = static_cast<const uint8_t*>(
        map(GL_ARRAY_BUFFER, static_cast<GLintptr>(kDeviceVertexOffset), static_cast<GLsizeiptr>(readBack.size()), GL_MAP_READ_BIT));
    ASSERT_NE(bytes, nullptr) << "glMapBufferRange failed: " << GLES2.GetError();
    // The mapped pointer is no longer valid after unmapping, so the bytes are copied out first.
    std::memcpy(readBack.data(), bytes, readBack.size());
    unmap(GL_ARRAY_BUFFER);
    GLES2.BindBuffer(GL_ARRAY_BUFFER, 0);

    std::ostringstream numbers;
    // The oracle's input starts with the bone and vertex counts, followed by three matrices per
    // bone and then one record per vertex.
    numbers << 3 << " " << vertices << " ";
    // numpy multiplies the root's world-to-local, each bone's world matrix and its bind pose.
    const Matrix4x4f base = renderer->GetActualRootBone().GetWorldToLocalMatrixNoScale();
    std::ostringstream matrices;
    for (int b = 0; b < 3; ++b)
    {
        const Matrix4x4f world = bones[static_cast<size_t>(b)]->GetLocalToWorldMatrix();
        // The order is that of the product: renderer space from world, world from bone, bone from
        // mesh. Each matrix is written as its 16 floats in storage order.
        for (const Matrix4x4f* m : {&base, &world, &mesh->GetBindPose()[static_cast<size_t>(b)]})
            for (float e : m->m_Data)
                matrices << FloatText(e) << " ";
    }
    numbers << matrices.str();
    const auto& skin = mesh->GetSkin();
    const VertexData& data = mesh->GetVertexData();
    for (size_t i = 0; i < vertices; ++i)
    {
        // Two bones per vertex: the mesh renormalises the first two weights.
        const float sum = skin[i].weight[0] + skin[i].weight[1];
        // The zeros pad the record to four weights and, on the next line, four bone indices. The
        // weights here, 0.75 and 0.25, already add up to 1, so the division leaves them unchanged.
        numbers << FloatText(skin[i].weight[0] / sum) << " " << FloatText(skin[i].weight[1] / sum) << " 0 0 ";
        numbers << skin[i].boneIndex[0] << " " << skin[i].boneIndex[1] << " 0 0 ";
        float pn[6];
        // The channels are interleaved, so vertex i is i strides after the channel's first item;
        // 12 bytes are the three floats of a position or a normal.
        std::memcpy(pn, static_cast<const uint8_t*>(data.GetChannelPointer(kVertexChannelVertex)) + i * stride, 12);
        std::memcpy(pn + 3, static_cast<const uint8_t*>(data.GetChannelPointer(kVertexChannelNormal)) + i * stride, 12);
        for (float x : pn)
            numbers << FloatText(x) << " ";
    }
    std::istringstream oracle(RunMeshOracle("skin-chain", numbers.str()));
    // The read-back copy has the same layout as the mesh's stream, so the mesh's own offset finds
    // the normal. The position is taken from the start of each vertex and must therefore be the
    // first channel.
    const size_t normalOffset = data.GetPlacement(kVertexChannelNormal).offset;
    for (size_t i = 0; i < vertices; ++i)
    {
        float got[6];
        std::memcpy(got, readBack.data() + i * stride, 12);
        std::memcpy(got + 3, readBack.data() + i * stride + normalOffset, 12);
        for (int k = 0; k < 6; ++k)
        {
            double expected = 0;
            // Stops at the first missing number, so a short answer from the oracle is not compared
            // as zeros.
            ASSERT_TRUE(oracle >> expected);
            EXPECT_NEAR(expected, got[k], 1e-4) << "vertex " << i << " value " << k;
        }
    }
}
} // namespace
