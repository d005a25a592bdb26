// The Animation component and the skinned mesh renderer against plain baselines, in one run:
//   BlendCache   Animation::Sample of 50 characters of 30 bones, each bone with a rotation and a
//                position curve, two states blended half and half (the blend-state cache path);
//   PlainLoop    the same curves evaluated at the same times and the blended values written into
//                the same transforms with the transform's setters, in a plain loop;
//   SkinRenderer the skinning pass of one skinned mesh renderer (2,000 vertices, 30 bones, 4 bones
//                per vertex: skin matrices from the bones, the job, the device's mapped buffer);
//   SkinKernel   DeformSkinnedMesh on the same vertices and skin matrices into a plain buffer.
// The ratios are printed at the end.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Filters/Deformation/SkinJob.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/NotificationManager.h"
#include "support/BenchmarkRatios.h"

using Zentro::GameObject;

namespace
{
// Sets up a small engine world by hand and times two engine paths, clip blending and mesh
// skinning, each beside a simple loop over the same data. GetWorld registers the classes and
// creates the managers and the device; GetCharacters and GetSkin build their scenes on top of it.
// All three are function-local statics, so setup happens once, on first use, before the timed loop
// of whichever benchmark asks first. BlendCache and PlainLoop share the characters and write to
// the same bones, while SkinKernel runs on matrices taken once from the renderer that SkinRenderer
// updates.
constexpr int kCharacters = 50;
constexpr int kBones = 30;
constexpr int kVertices = 2000;

struct World
{
    World()
    {
        size_t count;
        const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
        // The native registrations come as a fixed array, so they are copied into a vector that
        // can take the extra classes this bench uses.
        std::vector<NativeClassRegistration> all(natives, natives + count);
        const NativeClassRegistration added[] = {
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
            {NotificationManager::kClassID, &NotificationManager::RegisterClassInfo, nullptr, nullptr},
            {AnimationClip::kClassID, &AnimationClip::RegisterClassInfo, &AnimationClip::InitializeClass, nullptr},
            {AnimationManager::kClassID, &AnimationManager::RegisterClassInfo, nullptr, nullptr},
            {Animation::kClassID, &Animation::RegisterClassInfo, &Animation::InitializeClass, nullptr},
            {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
            {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
            {SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClassInfo,
             &SkinnedMeshRenderer::InitializeClass, nullptr},
        };
        all.insert(all.end(), std::begin(added), std::end(added));
        // The start-up sequence depends on its order: the class table comes first, message IDs are
        // assigned before the class initialisers run, the dispatch tables are built after them,
        // and objects such as the managers are produced only at the end.
        RegisterClassTable(all.data(), all.size());
        Object::InitializeAllClasses();
        MessageHandler::Instance().AssignMessageIDs();
        Object::CallInitializeClass();
        MessageHandler::Instance().BuildDispatchTables();
        InitializeManagerClassIDs();
        SetManagerSlot(kNotificationManagerSlot, static_cast<GameManager*>(Object::Produce(
                                                     NotificationManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
        SetManagerSlot(kAnimationManagerSlot, static_cast<GameManager*>(Object::Produce(
                                                  AnimationManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
        // SetGfxDevice receives a bare pointer while this struct keeps ownership, so the device
        // lives as long as the static World.
        device = std::make_unique<GfxDeviceNull>();
        SetGfxDevice(device.get());
    }
    std::unique_ptr<GfxDeviceNull> device;
};

// Characters and Skin both call this first, so either can be built alone and the classes are still
// registered only once.
World& GetWorld()
{
    static World world;
    return world;
}

// Produces a component with instance ID 0, resets it to its defaults and only then attaches it. T
// has to be a registered component class with a kClassID.
template <class T>
T* Add(GameObject* gameObject)
{
    auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    component->Reset();
    gameObject->AddComponentInternal(component);
    return component;
}

// Every object gets a Transform, and a null parent leaves it at the root. The object is not
// activated here; callers do that on the owner once its components are set up.
GameObject* MakeGameObject(const std::string& name, Transform* parent)
{
    auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    Transform* transform = Add<Transform>(gameObject);
    if (parent != nullptr)
        transform->SetParent(parent, 0);
    return gameObject;
}

// A clip with a rotation and a position curve (three keys each) for every bone "b<i>".
AnimationClip* MakeClip(const char* name, float phase)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    clip->SetName(name);
    clip->m_WrapMode = kWrapModeLoop;
    for (int b = 0; b < kBones; ++b)
    {
        const std::string path = "b" + std::to_string(b);
        QuaternionCurve rotation;
        rotation.path = path;
        Vector3Curve position;
        position.path = path;
        for (int k = 0; k < 3; ++k)
        {
            // Sine and cosine of the same angle make a unit quaternion that turns by twice that
            // angle about y. Bone 2 at key 1 with phase 0 has angle 0.6, a turn of 1.2 radians.
            const float angle = 0.2f * static_cast<float>(k + b) + phase;
            rotation.curve.GetKeysForWriting().emplace_back(0.5f * k, Quaternionf(0, std::sin(angle), 0, std::cos(angle)));
            // Keys fall at 0, 0.5 and 1 second. The phase is stored in z, so the walk and run
            // clips differ in position as well as in rotation.
            position.curve.GetKeysForWriting().emplace_back(0.5f * k, Vector3f(0.1f * k, static_cast<float>(b), phase));
        }
        clip->m_RotationCurves.push_back(rotation);
        clip->m_PositionCurves.push_back(position);
    }
    clip->OnLoadedOrCreated(0);
    return clip;
}

struct Characters
{
    Characters()
    {
        // The classes have to be registered before MakeClip can produce anything.
        GetWorld();
        walk = MakeClip("walk", 0.0f);
        run = MakeClip("run", 0.7f);
        for (int c = 0; c < kCharacters; ++c)
        {
            GameObject* root = MakeGameObject("character", nullptr);
            std::vector<Transform*> boneList;
            // Bones are direct children of the root named b0 to b29, the paths the clip curves
            // use. The list keeps that order, so PlainLoop can use one index for both the curve
            // and the bone.
            for (int b = 0; b < kBones; ++b)
                boneList.push_back(static_cast<Transform*>(
                    MakeGameObject("b" + std::to_string(b), static_cast<Transform*>(root->FindComponentExactClass(Transform::kClassID)))
                        ->FindComponentExactClass(Transform::kClassID)));
            auto* animation = Add<Animation>(root);
            // Nothing should start by itself; the states are enabled and weighted by hand below.
            animation->SetPlayAutomatically(false);
            animation->SetClips({PPtr<AnimationClip>(walk), PPtr<AnimationClip>(run)});
            root->Activate();
            animation->BuildAnimationStates();
            for (AnimationState* state : animation->GetStates())
            {
                state->SetEnabled(true);
                // Two states at 0.5 add up to a full weight of 1, the same mix PlainLoop writes
                // out as constants.
                state->SetWeightImmediate(0.5f, false);
            }
            animations.push_back(animation);
            bones.push_back(boneList);
        }
        // One sample in advance keeps the cost of binding curves to transforms out of the timed
        // loops.
        for (Animation* animation : animations)
            animation->Sample();   // binds once
    }
    AnimationClip* walk;
    AnimationClip* run;
    // animations[c] and bones[c] belong to the same character.
    std::vector<Animation*> animations;
    std::vector<std::vector<Transform*>> bones;
};

Characters& GetCharacters()
{
    static Characters characters;
    return characters;
}

// Gives every state of every character the same time. PlainLoop relies on this when it reads the
// time of one state for both clips. Both benchmarks call it inside the timed loop, so its cost is
// on each side of the ratio.
void SetTimes(float t)
{
    for (Animation* animation : GetCharacters().animations)
        for (AnimationState* state : animation->GetStates())
            state->SetTime(t);
}

void BlendCache(benchmark::State& state)
{
    Characters& characters = GetCharacters();
    float t = 0.0f;
    for (auto _ : state)
    {
        // Small forward steps imitate playback: 100 iterations cover the one second that the keys
        // span.
        t += 0.01f;
        SetTimes(t);
        for (Animation* animation : characters.animations)
            animation->Sample();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters * kBones);
}
BENCHMARK(BlendCache);

void PlainLoop(benchmark::State& state)
{
    Characters& characters = GetCharacters();
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.01f;
        SetTimes(t);
        for (size_t c = 0; c < characters.bones.size(); ++c)
        {
            // The first state's wrapped time does for both clips, since both loop, have their last
            // key at 1 second and were just given the same time.
            const float wrapped = characters.animations[c]->GetStates()[0]->GetWrappedTime();
            for (int b = 0; b < kBones; ++b)
            {
                const Quaternionf qa = characters.walk->m_RotationCurves[b].curve.EvaluateClamped(wrapped);
                Quaternionf qb = characters.run->m_RotationCurves[b].curve.EvaluateClamped(wrapped);
                // A quaternion and its negative are the same rotation, but averaging two that
                // point apart would nearly cancel them, so one is flipped. At the keys the clips
                // are 0.7 apart in angle, giving a dot product of cos 0.7, about 0.76, and no
                // flip.
                if (Dot(qa, qb) < 0.0f)
                    qb = qb * -1.0f;
                const Vector3f pa = characters.walk->m_PositionCurves[b].curve.EvaluateClamped(wrapped);
                const Vector3f pb = characters.run->m_PositionCurves[b].curve.EvaluateClamped(wrapped);
                Transform* bone = characters.bones[c][static_cast<size_t>(b)];
                // The average of two different unit quaternions is shorter than 1, here about cos
                // 0.35 = 0.94 at the keys, so it has to be normalised before it is used as a
                // rotation.
                bone->SetLocalRotation(Quaternionf::NormalizeSafe(qa * 0.5f + qb * 0.5f));
                bone->SetLocalPosition(pa * 0.5f + pb * 0.5f);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kCharacters * kBones);
}
BENCHMARK(PlainLoop);

struct Skin
{
    Skin()
    {
        GetWorld();
        mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        std::vector<Vector3f> positions, normals;
        std::vector<Vector2f> uv;
        std::vector<BoneInfluence> influences;
        for (int i = 0; i < kVertices; ++i)
        {
            positions.emplace_back(std::sin(0.01f * i), 0.015f * i, std::cos(0.01f * i));
            normals.emplace_back(0.0f, 0.6f, 0.8f);
            uv.emplace_back(0.001f * i, 0.5f);
            const int b = i % kBones;
            // The weights add up to 1 and the bone indices wrap round: vertex 28 uses bones 28,
            // 29, 0 and 1.
            influences.push_back(BoneInfluence{{0.4f, 0.3f, 0.2f, 0.1f}, {b, (b + 1) % kBones, (b + 2) % kBones, (b + 3) % kBones}});
        }
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetUv(0, uv.data(), uv.size());
        mesh->SetBoneWeights(influences.data(), influences.size());
        // Identity bind poses add no offset of their own, so the skin matrices vary only with the
        // transforms.
        std::vector<Matrix4x4f> poses(kBones, Matrix4x4f::identity);
        mesh->SetBindposes(poses.data(), poses.size());
        std::vector<uint32_t> triangles;
        // Each vertex starts a triangle with the next two, which gives 1,998 triangles; the bound
        // keeps i + 2 within the last vertex.
        for (uint32_t i = 0; i + 2 < kVertices; ++i)
            triangles.insert(triangles.end(), {i, i + 1, i + 2});
        mesh->SetIndices(triangles.data(), static_cast<int64_t>(triangles.size()), 0, 0);

        GameObject* owner = MakeGameObject("skinned", nullptr);
        std::vector<PPtr<Transform>> bones;
        for (int b = 0; b < kBones; ++b)
        {
            GameObject* bone = MakeGameObject("bone", nullptr);
            auto* transform = static_cast<Transform*>(bone->FindComponentExactClass(Transform::kClassID));
            transform->SetPosition(Vector3f(0.0f, 0.1f * b, 0.0f));
            // The half angle goes into the quaternion, so bone 10 sits at height 1 and is turned
            // by 1 radian.
            transform->SetRotation(Quaternionf(0, std::sin(0.05f * b), 0, std::cos(0.05f * b)));
            bones.emplace_back(transform);
        }
        renderer = Add<SkinnedMeshRenderer>(owner);
        renderer->SetBones(bones);
        // Four influences per vertex, the same number the kernel job is given below; a different
        // value would make the two sides do unequal work.
        renderer->SetQuality(4);
        renderer->SetMesh(PPtr<Mesh>(mesh));
        owner->Activate();
        // No camera runs here to find the renderer visible, so it is told directly.
        renderer->OnBecameVisible();

        // The kernel's inputs: the same vertices and the renderer's skin matrices.
        SkinMeshInfo info;
        renderer->PrepareSkin(info, 0);
        const auto* prepared = static_cast<const Matrix4x4f*>(info.boneMatrices);
        // The matrices are copied before the buffer from PrepareSkin is freed, because
        // boneMatrices may point into it.
        matrices.assign(prepared, prepared + kBones);
        ZENTRO_FREE(info.allocatedBufferLabel, info.allocatedBuffer);
        const VertexData& data = mesh->GetVertexData();
        // The output has the size of the whole vertex block, so source and destination can share
        // one stride.
        output.resize(data.GetDataSize());
        job.bonesPerVertex = 4;
        job.influences = mesh->GetSkinInfluence(4);
        job.boneCount = kBones;
        job.source = data.GetDataBlock();
        job.destination = output.data();
        job.sourceStride = job.destinationStride = static_cast<int32_t>(data.GetStrideSum());
        job.normalOffset = static_cast<int32_t>(data.GetPlacement(kVertexChannelNormal).offset);
        // A normal is three floats, 12 bytes, and everything after it in the vertex is copied
        // unchanged. With packed position, normal and UV the normal is at 12, the copy starts at
        // 24 and the stride of 32 leaves 8 bytes to copy.
        job.copyOffset = job.normalOffset + 12;
        job.copySize = job.sourceStride - job.copyOffset;
        job.hasNormals = true;
        job.vertexCount = kVertices;
        // The job keeps raw pointers into matrices, output and the mesh. Neither vector may be
        // resized afterwards, and a Skin must not be copied or moved; the static in GetSkin stays
        // in place.
        job.skinMatrices = matrices.data();
    }
    Mesh* mesh;
    SkinnedMeshRenderer* renderer;
    std::vector<Matrix4x4f> matrices;
    std::vector<uint8_t> output;
    SkinJob job;
};

Skin& GetSkin()
{
    static Skin skin;
    return skin;
}

void SkinRenderer(benchmark::State& state)
{
    // Called for its side effect: the renderer has to exist before the timing starts. The update
    // below takes no renderer argument, and this is the only skinned one the bench creates, so an
    // iteration counts kVertices items.
    GetSkin();
    for (auto _ : state)
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes();
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(SkinRenderer);

void SkinKernel(benchmark::State& state)
{
    Skin& skin = GetSkin();
    for (auto _ : state)
    {
        // The job is reused as it stands, reading the source vertices and overwriting the same
        // output each time.
        DeformSkinnedMesh(skin.job);
        benchmark::DoNotOptimize(skin.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(SkinKernel);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Animation component and skinning",
                                   {{"BlendCache", "PlainLoop", "50 characters of 30 bones: the blend cache against a plain loop"},
                                    {"SkinRenderer", "SkinKernel", "the renderer's skinning pass against the bare kernel"}},
                                   BenchmarkClock::kCPUTime);
}
