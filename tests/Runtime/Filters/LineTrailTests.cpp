// The camera-facing strip (widths, texture coordinates, a segment seen end-on, colours and the
// trail's gradient) and the line and trail renderers on a recording device with a camera as the
// render manager's current camera: what each draw streams, the setters' refusals, the trail's
// points over time and its autodestruct.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Filters/Misc/LineBuilder.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"
#include "support/RecordingGfxDevice.h"

using Zentro::GameObject;

namespace
{
// The parameters come in by value, so the output and bounds pointers set here never reach the
// caller's copy, and one LineParameters can serve several strips in a test. Bounds stay null
// unless a test asks for them.
std::vector<LineVertex> Strip(LineParameters parameters, const std::vector<Vector3f>& points, MinMaxAABB* bounds = nullptr)
{
    // Two vertices per point, one on either side of the line: points i gives vertices 2i and 2i +
    // 1. The buffer must have its full size before the builder gets the raw pointer.
    std::vector<LineVertex> vertices(points.size() * 2);
    parameters.outVertices = vertices.data();
    parameters.bounds = bounds;
    BuildLineStrip(parameters, points.data(), static_cast<int32_t>(points.size()));
    return vertices;
}

// The log hook in SetUp is a lambda without captures, so it can't reach the fixture and writes to
// this function's static list instead. The list outlives a single test, which is why SetUp empties
// it.
std::vector<std::string>& Reports()
{
    static std::vector<std::string> reports;
    return reports;
}
}

TEST(LineStrip, WidthsTextureCoordinatesAndEndOnSegments)
{
    // Camera space is world space here; the line runs along x at depth -5.
    LineParameters parameters;
    parameters.startWidth = 1.0f;
    parameters.endWidth = 0.0f;
    parameters.m_StartColor = ColorRGBA32(255, 0, 0, 255);
    parameters.m_EndColor = ColorRGBA32(0, 0, 255, 255);
    MinMaxAABB bounds;
    const std::vector<LineVertex> v = Strip(parameters, {Vector3f(-1, 0, -5), Vector3f(0, 0, -5), Vector3f(1, 0, -5)}, &bounds);
    // Half widths 0.5, 0.25, 0 perpendicular to the line in the screen plane.
    EXPECT_NEAR(std::fabs(v[0].position.y - v[1].position.y), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[2].position.y - v[3].position.y), 0.5f, 1e-5f);
    EXPECT_EQ(v[4].position, v[5].position) << "the strip narrows to a point";
    EXPECT_FLOAT_EQ(v[0].position.x, -1.0f);
    EXPECT_FLOAT_EQ(v[0].position.z, -5.0f);
    // The texture coordinate u is the point's index over the number of segments, so three points
    // give 0, 1/2 and 1, and both vertices of a pair share it. Across the strip v is 1 on the even
    // vertex and 0 on the odd one.
    const float u[] = {0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].uv.x, u[i]) << i;
        EXPECT_FLOAT_EQ(v[i].uv.y, i % 2 == 0 ? 1.0f : 0.0f) << i;
    }
    EXPECT_EQ(v[0].color, ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(v[2].color, ColorRGBA32(128, 0, 128, 255)) << "0.5 x 255 + 0.5 truncated";
    EXPECT_EQ(v[5].color, ColorRGBA32(0, 0, 255, 255));
    // The bounds enclose the line's points and not the widened strip: y stays 0 at both ends
    // although the first pair of vertices lies half a unit above and below.
    EXPECT_EQ(bounds.GetMin(), Vector3f(-1, 0, -5));
    EXPECT_EQ(bounds.GetMax(), Vector3f(1, 0, -5));

    // A segment pointing straight at the camera has no side vector: its vertices coincide.
    const std::vector<LineVertex> endOn = Strip(parameters, {Vector3f(0, 0, -2), Vector3f(0, 0, -4)});
    EXPECT_EQ(endOn[0].position, endOn[1].position);
    EXPECT_EQ(endOn[2].position, endOn[3].position);

    // The camera matrix brings the points into camera space first.
    parameters.cameraMatrix.SetIdentity();
    // Row 2, column 3 holds the z translation, so points at z 0 arrive at -10. The output stays in
    // camera space and is not taken back to world space.
    parameters.cameraMatrix.Get(2, 3) = -10.0f;
    const std::vector<LineVertex> moved = Strip(parameters, {Vector3f(-1, 0, 0), Vector3f(1, 0, 0)});
    EXPECT_FLOAT_EQ(moved[0].position.z, -10.0f);
}

TEST(LineStrip, GradientKeysAreReadInFixedPoint)
{
    // Five keys span four segments. 262143 is 4 x 65536 - 1, so even t = 1 gives key 3, and the
    // following key 4 still lies inside the array.
    const ColorRGBA32 keys[5] = {ColorRGBA32(0, 0, 0, 255), ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 255, 0, 255),
                                 ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 0)};
    // For t = 0.125, g is 32767, so the key is 0 and the weight 127: red is 255 x 127 / 256,
    // truncated to 126. For t = 0.5, g is 131071, still key 1 with weight 255, hence green 254 and
    // not 255. At t = 1 the last key has weight 255 of 256, and the remaining 255 / 256 of alpha
    // truncates to 0.
    struct Row
    {
        float t;
        ColorRGBA32 expected;
    };
    // g = t x 262143: key g >> 16, weight (g >> 8) & 255 out of 256.
    const Row rows[] = {
        {0.0f, keys[0]},
        {0.125f, ColorRGBA32(126, 0, 0, 255)},
        {0.25f, ColorRGBA32(254, 0, 0, 255)},
        {0.5f, ColorRGBA32(255, 254, 0, 255)},
        {1.0f, ColorRGBA32(255, 255, 255, 0)},
    };
    for (const Row& row : rows)
    {
        const ColorRGBA32 c = GradientColorAt(keys, row.t);
        EXPECT_EQ(c, row.expected) << "t " << row.t << " gives " << int(c.r) << " " << int(c.g) << " " << int(c.b)
                                   << " " << int(c.a);
    }
}

// Builds a small engine for each test: registered classes, a recording device, four managers in
// their global slots and a current camera. Tests set the clock and run the renderer updates by
// hand, so nothing depends on real time.
class LineTrailTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Reports().clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t,
                             int32_t) { Reports().push_back(message); });
        // The Produce calls below name their classes by ID, so the classes are registered before
        // the first object is made. Each row gives the ID, the registration function and optional
        // initialise and cleanup functions.
        StartClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
            {RenderTexture::kClassID, &RenderTexture::RegisterClassInfo, nullptr, nullptr},
            {Camera::kClassID, &Camera::RegisterClassInfo, &Camera::InitializeClass, nullptr},
            {RenderManager::kClassID, &RenderManager::RegisterClassInfo, nullptr, nullptr},
            {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
            {Renderer::kClassID, &Renderer::RegisterClassInfo, &Renderer::InitializeClass, &Renderer::CleanupClass},
            {LineRenderer::kClassID, &LineRenderer::RegisterClassInfo, &LineRenderer::InitializeClass, nullptr},
            {TrailRenderer::kClassID, &TrailRenderer::RegisterClassInfo, &TrailRenderer::InitializeClass, nullptr},
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
            {DelayedCallManager::kClassID, &DelayedCallManager::RegisterClassInfo, nullptr, nullptr},
        });
        SetGfxDevice(&m_Device);

        // The managers are made by hand and also kept as members, because TearDown has to empty
        // the slots and then destroy the objects itself.
        m_Manager = static_cast<RenderManager*>(Object::Produce(RenderManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kRenderManagerSlot, m_Manager);
        m_Scene = static_cast<Zentro::Scene*>(Object::Produce(Zentro::Scene::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kSceneSlot, m_Scene);
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kTimeManagerSlot, m_Time);
        m_Calls = static_cast<DelayedCallManager*>(
            Object::Produce(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kDelayedCallManagerSlot, m_Calls);
        // The autodestruct test depends on this: an expired trail's object is destroyed through
        // the delayed calls, which that test runs with m_Calls->Update.
        InstallDelayedDestroyFunction();

        // A camera at the origin looking down -z: camera space equals world space.
        GameObject* cameraObject = MakeObject("camera");
        m_Camera = Add<Camera>(cameraObject);
        cameraObject->Activate();
        m_Manager->SetCurrentCamera(m_Camera);
    }

    // Takes things down against the order of SetUp: game objects go while the managers and the
    // device are still in place, then the managers, then the device, and the classes after all
    // their instances.
    void TearDown() override
    {
        // The camera belongs to one of the game objects destroyed below, so the render manager has
        // to let go of it first.
        m_Manager->SetCurrentCamera(nullptr);
        // Objects are looked up by ID because a test may already have destroyed one, as the
        // autodestruct test does. The lookup then gives null and the object is skipped, where a
        // stored pointer would dangle.
        for (int32_t id : m_GameObjectIDs)
            if (Object* gameObject = InstanceIDToObject(id))
                DestroyObjectImmediately(gameObject);
        m_GameObjectIDs.clear();
        // Calls still pending are dropped before their manager and the other managers go away.
        m_Calls->Clear();
        for (int slot : {kRenderManagerSlot, kSceneSlot, kTimeManagerSlot, kDelayedCallManagerSlot})
            SetManagerSlot(slot, nullptr);
        Object::DestroyObject(m_Calls);
        SetDelayedDestroyFunction(nullptr);
        Object::DestroyObject(m_Manager);
        Object::DestroyObject(m_Scene);
        Object::DestroyObject(m_Time);
        SetGfxDevice(nullptr);
        Object::CleanupAllClasses();
        SetLogMessageHook(nullptr);
    }

    // Makes a component, resets it to its defaults and attaches it. It doesn't activate the
    // object, so a test can change the component's settings before calling Activate.
    template <class T>
    T* Add(GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }

    // Makes an inactive object with a Transform and notes its ID for TearDown. An object made
    // without this helper would not be cleaned up there.
    GameObject* MakeObject(const char* name)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name);
        Add<Transform>(gameObject);
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    // Relies on the Transform that MakeObject attaches to its objects; the result of the lookup is
    // dereferenced directly.
    static Transform& TransformOf(Renderer* renderer)
    {
        return *static_cast<Transform*>(renderer->GetGameObject()->FindComponentExactClass(Transform::kClassID));
    }

    // The positions of the vertices the last draw streamed.
    std::vector<Vector3f> StreamedPositions(size_t vertexCount)
    {
        // The cast holds because the recording device's dynamic buffer is a NullDynamicVBO, which
        // keeps the bytes of its chunk readable after the draw.
        const auto& bytes = static_cast<NullDynamicVBO&>(m_Device.GetDynamicVBO()).GetChunkVertices();
        std::vector<Vector3f> positions(vertexCount);
        // The position is the first member of LineVertex, so copying the first sizeof(Vector3f)
        // bytes of each vertex is enough. The bound keeps the copy inside the chunk when fewer
        // vertices were streamed than asked for.
        for (size_t i = 0; i < vertexCount && (i + 1) * sizeof(LineVertex) <= bytes.size(); ++i)
            std::memcpy(&positions[i], bytes.data() + i * sizeof(LineVertex), sizeof(Vector3f));
        return positions;
    }

    // The dynamic-buffer calls of one draw of the renderer.
    std::vector<std::string> DrawCalls(Renderer* renderer)
    {
        // Kept so that a test can compare the device's view matrix after the draw with what it was
        // before.
        std::copy(m_Device.GetViewMatrix(), m_Device.GetViewMatrix() + 16, m_SavedView.m_Data);
        // Clearing first limits the log to this one draw. It is left filled on return, so tests
        // can go on to look at calls other than those of the dynamic buffer.
        m_Device.ClearLog();
        ChannelBindings channels;
        renderer->Render(0, channels);
        std::vector<std::string> calls;
        for (const std::string& line : m_Device.GetLog())
            if (line.rfind("DynamicVBO::", 0) == 0)
                calls.push_back(line);
        return calls;
    }

    RecordingGfxDevice m_Device;
    // Written by DrawCalls before it renders.
    Matrix4x4f m_SavedView;
    RenderManager* m_Manager = nullptr;
    Zentro::Scene* m_Scene = nullptr;
    TimeManager* m_Time = nullptr;
    Camera* m_Camera = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    // Filled by MakeObject and emptied by TearDown.
    std::vector<int32_t> m_GameObjectIDs;
};

TEST_F(LineTrailTest, LineRendererStreamsOneStripAndRefusesBadCountsAndIndices)
{
    GameObject* gameObject = MakeObject("line");
    LineRenderer* line = Add<LineRenderer>(gameObject);
    gameObject->Activate();
    // Both indices are accepted without a SetVertexCount call because a reset line starts with two
    // positions. Index 2 in the table below is therefore the first one past the end.
    line->SetPosition(0, Vector3f(-1, 0, 5));
    line->SetPosition(1, Vector3f(1, 0, 5));
    const std::vector<std::string> calls = DrawCalls(line);
    // Two points make four vertices and two triangles. The chunk is requested, released with the
    // number of vertices written and then drawn, in that order.
    EXPECT_EQ(calls, (std::vector<std::string>{"DynamicVBO::GetChunk(13, 4, 0, 1)", "DynamicVBO::ReleaseChunk(4, 0)",
                                               "DynamicVBO::DrawChunk(0, 2)"}));
    // World z 5 is streamed as -5, so the view flips z. The y of -0.5 is half the default width of
    // 1 below the line.
    EXPECT_EQ(StreamedPositions(1)[0], Vector3f(-1, -0.5f, -5)) << "in camera space";
    // The view matrix is the identity for the draw and what it was again afterwards.
    EXPECT_EQ(m_Device.CallsOf("SetViewMatrix").size(), 2u);
    EXPECT_TRUE(std::equal(m_Device.GetViewMatrix(), m_Device.GetViewMatrix() + 16, m_SavedView.m_Data));

    // Each row is a call that must be refused with exactly one message and leave the positions and
    // the visibility as they were. The counts include both ends of the int32_t range and the first
    // value above the limit.
    struct Row
    {
        const char* name;
        std::function<void()> call;
        const char* error;
    };
    const Row rows[] = {
        {"SetPosition -1", [&] { line->SetPosition(-1, Vector3f(9, 9, 9)); }, "LineRenderer.SetPosition index out of bounds!"},
        {"SetPosition count", [&] { line->SetPosition(2, Vector3f(9, 9, 9)); }, "LineRenderer.SetPosition index out of bounds!"},
        {"SetVertexCount -1", [&] { line->SetVertexCount(-1); }, "LineRenderer.SetVertexCount: the vertex count -1 is negative"},
        {"SetVertexCount min", [&] { line->SetVertexCount(INT32_MIN); },
         "LineRenderer.SetVertexCount: the vertex count -2147483648 is negative"},
        {"SetVertexCount max", [&] { line->SetVertexCount(INT32_MAX); },
         "LineRenderer.SetVertexCount: the vertex count 2147483647 is too large. A line may not have more than 32760 "
         "vertices."},
        {"SetVertexCount 32761", [&] { line->SetVertexCount(LineRenderer::kMaxPositions + 1); },
         "LineRenderer.SetVertexCount: the vertex count 32761 is too large. A line may not have more than 32760 "
         "vertices."},
    };
    for (const Row& row : rows)
    {
        // Emptied for each row, so the comparison below also catches a second message or one left
        // from an earlier row.
        Reports().clear();
        row.call();
        EXPECT_EQ(Reports(), std::vector<std::string>{row.error}) << row.name;
        EXPECT_EQ(line->GetPositions(), (std::vector<Vector3f>{Vector3f(-1, 0, 5), Vector3f(1, 0, 5)})) << row.name;
        EXPECT_TRUE(line->GetVisible()) << row.name;
    }

    // One point makes the renderer invisible and draws nothing; three draw 4 triangles.
    line->SetVertexCount(1);
    EXPECT_FALSE(line->GetVisible());
    EXPECT_TRUE(DrawCalls(line).empty());
    // The limit itself is accepted, the counterpart of the refused 32761. At two vertices a point
    // this is a strip of 65520 vertices.
    line->SetVertexCount(LineRenderer::kMaxPositions);
    EXPECT_EQ(line->GetPositions().size(), 32760u);
    line->SetVertexCount(3);
    EXPECT_TRUE(line->GetVisible());
    // Going down to one point dropped the old second position, and the points added by growing
    // again start at zero.
    EXPECT_EQ(line->GetPositions()[2], Vector3f(0, 0, 0));
    // A strip of n points has n - 1 segments of two triangles, so three points give 4.
    EXPECT_EQ(DrawCalls(line).back(), "DynamicVBO::DrawChunk(0, 4)");

    // Colours are clamped into bytes.
    line->SetColors(ColorRGBAf(2, -1, 0.5f, 1), ColorRGBAf(0, 0, 0, 0));
    // 2 clamps to 255 and -1 to 0, while 0.5 x 255 = 127.5 is rounded up to 128.
    EXPECT_EQ(line->GetParameters().m_StartColor, ColorRGBA32(255, 0, 128, 255));
}

TEST_F(LineTrailTest, LocalSpaceLinesFollowTheirObjectAndWorldSpaceLinesDoNot)
{
    GameObject* gameObject = MakeObject("line");
    LineRenderer* line = Add<LineRenderer>(gameObject);
    gameObject->Activate();
    line->SetPosition(0, Vector3f(-1, 0, 5));
    line->SetPosition(1, Vector3f(1, 0, 5));
    // The object moves after the positions are set, so the two modes differ by exactly its offset
    // of 3 in y.
    TransformOf(line).SetPosition(Vector3f(0, 3, 0));
    // The returned calls don't matter here; the draw refills the chunk that StreamedPositions
    // reads.
    DrawCalls(line);
    EXPECT_FLOAT_EQ(StreamedPositions(1)[0].y, -0.5f) << "world space";
    EXPECT_EQ(line->GetWorldAABB().GetCenter(), Vector3f(0, 0, 5));
    line->SetUseWorldSpace(false);
    DrawCalls(line);
    // The offset 3 less the half width 0.5. The world bounds below move by the same 3, and their z
    // stays at 5 since they are not in camera space.
    EXPECT_FLOAT_EQ(StreamedPositions(1)[0].y, 2.5f) << "local space";
    EXPECT_EQ(line->GetWorldAABB().GetCenter(), Vector3f(0, 3, 5));
}

TEST_F(LineTrailTest, TrailRecordsPointsBeyondTheMinimumDistanceAndDropsThemByAge)
{
    GameObject* gameObject = MakeObject("trail");
    TrailRenderer* trail = Add<TrailRenderer>(gameObject);
    trail->SetTime(1.0f);
    trail->SetMinVertexDistance(0.5f);
    gameObject->Activate();
    Transform& transform = TransformOf(trail);

    // The steps share one trail, so each count builds on the rows before it. At 0.4 the move from
    // 0.51 to 1.2 is 0.69, more than 0.5, and adds the third point. At 1.05 the points of 0.2 and
    // 0.4 are 0.85 s and 0.65 s old and remain.
    struct Step
    {
        double time;
        float x;  // the object's position along x this frame
        size_t points;
    };
    const Step steps[] = {
        {0.0, 0.0f, 1},   // the first point is always recorded
        {0.1, 0.5f, 1},   // exactly the minimum distance adds nothing
        {0.2, 0.51f, 2},  // just beyond it adds a point
        {0.3, 0.51f, 2},  // standing still adds nothing
        {0.4, 1.2f, 3},
        {1.05, 1.2f, 2},  // the point of time 0 is older than 1 s
        {2.5, 1.2f, 0},   // everything gone
    };
    for (const Step& step : steps)
    {
        m_Time->SetTime(step.time);
        // Only a real move sends the transform's change message.
        if (step.x != transform.GetPosition().x || step.time == 0.0)
            transform.SetPosition(Vector3f(step.x, 0, -5));
        // This one call both records a new point and drops the old ones, so the clock and the
        // position must be set before it. The last step expects 0 because the object hasn't moved:
        // the emptied trail doesn't record the place where it stands.
        Renderer::UpdateAllRenderers();
        EXPECT_EQ(trail->GetPositions().size(), step.points) << "time " << step.time;
    }
    EXPECT_TRUE(trail->IsPendingUpdate()) << "the trail updates every frame";
    EXPECT_TRUE(DrawCalls(trail).empty()) << "no points, nothing drawn";

    // Two points draw one quad from the current position to the older point.
    m_Time->SetTime(3.0);
    transform.SetPosition(Vector3f(0, 0, -5));
    Renderer::UpdateAllRenderers();
    m_Time->SetTime(3.1);
    transform.SetPosition(Vector3f(2, 0, -5));
    Renderer::UpdateAllRenderers();
    ASSERT_EQ(trail->GetPositions().size(), 2u);
    // Moved without an update, so the recorded points are still at 0 and 2. The draw still has one
    // segment and runs from 2.2 to 0: the current position takes the place of the newest point.
    transform.SetPosition(Vector3f(2.2f, 0, -5));
    EXPECT_EQ(DrawCalls(trail).back(), "DynamicVBO::DrawChunk(0, 2)");
    const std::vector<Vector3f> streamed = StreamedPositions(4);
    EXPECT_FLOAT_EQ(streamed[0].x, 2.2f) << "the head is the current position";
    // Vertices 0 and 1 belong to the head and 2 and 3 to the older point. The trail runs along x
    // and its width goes across it, so x is exactly the point's own.
    EXPECT_FLOAT_EQ(streamed[2].x, 0.0f);
    // The strip covers x from 0 to 2.2, a half size of 1.1, and the whole width of 1 is added to
    // that, not half of it.
    EXPECT_FLOAT_EQ(trail->GetTrailBounds().GetExtent().x, 1.1f + 1.0f) << "grown by the larger width";
}

TEST_F(LineTrailTest, AutodestructOnlyAfterMoreThanTwoPoints)
{
    struct Row
    {
        const char* name;
        int moves;  // points recorded before the trail dies away
        bool destroyed;
    };
    const Row rows[] = {{"two points never arm it", 2, false}, {"three points arm it", 3, true}};
    for (const Row& row : rows)
    {
        GameObject* gameObject = MakeObject(row.name);
        TrailRenderer* trail = Add<TrailRenderer>(gameObject);
        trail->SetTime(1.0f);
        trail->SetAutodestruct(true);
        gameObject->Activate();
        // Taken while the object exists, since for the second row both pointers are dangling by
        // the time of the last check.
        const int32_t id = gameObject->GetInstanceID();
        // The row's index times 10 keeps the clock running forward: the first row ends at 5.2 and
        // the second starts at 10.1. The subtraction needs row to be a reference into the array,
        // not a copy.
        double now = 10.0 * (&row - rows);
        for (int i = 0; i < row.moves; ++i)
        {
            // Steps of 0.1 s keep the points far younger than the trail's 1 s, so none expires
            // before the state is checked. The moves of one unit are large enough to record a
            // point each time.
            m_Time->SetTime(now += 0.1);
            TransformOf(trail).SetPosition(Vector3f(static_cast<float>(i), 0, 0));
            Renderer::UpdateAllRenderers();
        }
        // State 1 means autodestruct is switched on but not yet armed, and 2 means it is armed by
        // a third point.
        EXPECT_EQ(trail->GetAutodestructState(), row.destroyed ? 2 : 1) << row.name;
        // Five seconds on, all points are past their age. The update then empties the trail, and
        // an armed one asks for its object's destruction, which takes place in the delayed calls'
        // update after it.
        m_Time->SetTime(now + 5.0);
        Renderer::UpdateAllRenderers();
        m_Calls->Update(kRunAtFrameRate);
        EXPECT_EQ(InstanceIDToObject(id) == nullptr, row.destroyed) << row.name;
    }
}

// Both strip renderers hand their custom properties to the device right before the strip's draw,
// after its vertices are released, and make no such call without them.
TEST_F(LineTrailTest, CustomPropertiesReachTheDeviceRightBeforeTheStripsDraw)
{
    GameObject* lineObject = MakeObject("line");
    LineRenderer* line = Add<LineRenderer>(lineObject);
    lineObject->Activate();
    line->SetPosition(0, Vector3f(-1, 0, 5));
    line->SetPosition(1, Vector3f(1, 0, 5));

    GameObject* trailObject = MakeObject("trail");
    TrailRenderer* trail = Add<TrailRenderer>(trailObject);
    // The long time and the short distance make sure that both points are recorded and still alive
    // at the draws below.
    trail->SetTime(10.0f);
    trail->SetMinVertexDistance(0.1f);
    trailObject->Activate();
    Transform& transform = TransformOf(trail);
    m_Time->SetTime(0.0);
    transform.SetPosition(Vector3f(0, 0, -5));
    Renderer::UpdateAllRenderers();
    m_Time->SetTime(0.1);
    transform.SetPosition(Vector3f(1, 0, -5));
    Renderer::UpdateAllRenderers();
    ASSERT_EQ(trail->GetPositions().size(), 2u);

    struct Row
    {
        const char* name;
        Renderer* renderer;
    };
    // Both renderers hold two points, so the same expected draw of two triangles serves for
    // either.
    for (const Row& row : {Row{"line", line}, Row{"trail", trail}})
    {
        SCOPED_TRACE(row.name);
        DrawCalls(row.renderer);
        // DrawCalls cleared the log, so this covers the draw just made and not those of the
        // previous row.
        EXPECT_TRUE(m_Device.CallsOf("SetProgramParameterBuffers").empty()) << "none without custom properties";

        auto block = std::make_unique<CustomProperties>();
        block->SetVector(31, Vector4f(1, 2, 3, 4));
        // The renderer takes ownership of the block, and passing null further down removes it
        // again.
        row.renderer->SetCustomProperties(std::move(block));
        ASSERT_EQ(DrawCalls(row.renderer).back(), "DynamicVBO::DrawChunk(0, 2)");
        // A reference to the device's own log, taken after the draw. Another DrawCalls would clear
        // it and invalidate the iterators below.
        const std::vector<std::string>& log = m_Device.GetLog();
        const auto handed = std::find(log.begin(), log.end(), "SetProgramParameterBuffers(ptr)");
        ASSERT_NE(handed, log.end());
        EXPECT_EQ(std::count(log.begin(), log.end(), "SetProgramParameterBuffers(ptr)"), 1);
        // Stops the test before the next line would dereference the end of the log.
        ASSERT_NE(handed + 1, log.end());
        EXPECT_EQ((handed + 1)->rfind("DynamicVBO::DrawChunk(", 0), 0u) << *(handed + 1);
        // If the release were missing, find would return the end of the log, which is not less
        // than the position found, so the check fails in that case as well.
        EXPECT_LT(std::find(log.begin(), log.end(), "DynamicVBO::ReleaseChunk(4, 0)"), handed);
        row.renderer->SetCustomProperties(nullptr);
    }
}
