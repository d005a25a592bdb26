// GUI elements on a recording device: the GUI texture's vertices (colour bytes, nine-slice columns,
// rows and texture coordinates, whole-pixel snapping), the element registry's pending changes, the
// GUILayer of each camera that draws the elements of its culling mask, and DrawGUITexture's quad,
// nine-slice and null texture, and a GUI text without the built-in font or with too long a text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"
#include "support/RecordingGfxDevice.h"

using Zentro::GameObject;

namespace
{
// Collects the text of each message that reaches the log hook. The hook lambda captures nothing,
// so it appends to this list and not to a fixture member. The list is a function-local static that
// outlives a test, which is why SetUp empties it.
std::vector<std::string>& GUITextureReports()
{
    static std::vector<std::string> reports;
    return reports;
}
}

// Builds a small engine around a recording device: the class table, a render manager, a scene and
// one texture. Tests make objects through the Make helpers, draw, then read the device's call log
// or the vertices left in its dynamic buffer.
class GUITextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GUITextureReports().clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t,
                             int32_t) { GUITextureReports().push_back(message); });
        // A row holds the class ID, its registration function and its optional initialise and
        // clean-up functions, null where there is none. A test that produces an object of a
        // further class needs a row for it here.
        StartClassesWith({
            {Transform::kClassID, &Transform::RegisterClassInfo, nullptr, nullptr},
            {Behaviour::kClassID, &Behaviour::RegisterClassInfo, &Behaviour::InitializeClass, &Behaviour::CleanupClass},
            {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
            {Texture2D::kClassID, &Texture2D::RegisterClassInfo, nullptr, nullptr},
            {RenderTexture::kClassID, &RenderTexture::RegisterClassInfo, nullptr, nullptr},
            {Shader::kClassID, &Shader::RegisterClassInfo, nullptr, nullptr},
            {Zentro::Material::kClassID, &Zentro::Material::RegisterClassInfo, nullptr, nullptr},
            {Camera::kClassID, &Camera::RegisterClassInfo, &Camera::InitializeClass, nullptr},
            {RenderManager::kClassID, &RenderManager::RegisterClassInfo, nullptr, nullptr},
            {Zentro::Scene::kClassID, &Zentro::Scene::RegisterClassInfo, nullptr, nullptr},
            {GUIElement::kClassID, &GUIElement::RegisterClassInfo, nullptr, nullptr},
            {GUILayer::kClassID, &GUILayer::RegisterClassInfo, &GUILayer::InitializeClass, &GUILayer::CleanupClass},
            {GUITexture::kClassID, &GUITexture::RegisterClassInfo, nullptr, &GUITexture::CleanupClass},
            {Font::kClassID, &Font::RegisterClassInfo, nullptr, nullptr},
            {GUIText::kClassID, &GUIText::RegisterClassInfo, nullptr, &GUIText::CleanupClass},
        });
        // The device is installed before the shader library starts and before a texture exists,
        // and TearDown removes it after both are gone.
        SetGfxDevice(&m_Device);
        ShaderLang::InitShaderLang();

        // The managers are produced by hand and put in their slots, where engine code looks them
        // up. TearDown destroys them itself after emptying the slots.
        m_Manager = static_cast<RenderManager*>(Object::Produce(RenderManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kRenderManagerSlot, m_Manager);
        // The window is as large as the 200 by 100 rectangle that the tests pass to Draw directly,
        // so both paths work with the same camera size.
        m_Manager->SetWindowRect(Rectf(0, 0, 200, 100));
        m_Scene = static_cast<Zentro::Scene*>(Object::Produce(Zentro::Scene::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kSceneSlot, m_Scene);

        m_Texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        m_Texture->Reset();
        // The side of 32 matters to the expected texture coordinates: a border of 8 pixels ends at
        // 8 / 32 = 0.25.
        ASSERT_TRUE(m_Texture->InitTexture(32, 32, kTexFormatRGBA32, 0, 1));
        m_Texture->UpdateImageData();
    }

    void TearDown() override
    {
        // The game objects go first, while the managers are still in their slots and the texture
        // that the elements refer to still exists.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediately(gameObject);
        m_GameObjects.clear();
        // Both slots are emptied before the managers are destroyed, so no lookup can return a
        // deleted manager.
        SetManagerSlot(kSceneSlot, nullptr);
        SetManagerSlot(kRenderManagerSlot, nullptr);
        Object::DestroyObject(m_Scene);
        Object::DestroyObject(m_Manager);
        Object::DestroyObject(m_Texture);
        // The built-in GUI material and the default shader object go with the shader library.
        for (int32_t classID : {Zentro::Material::kClassID, Shader::kClassID})
        {
            // The objects are gathered into a list first and destroyed from it, so the search is
            // finished before the set of live objects changes. Materials go before shaders.
            std::vector<Object*> alive;
            Object::FindAllDerivedObjects(classID, &alive, false);
            for (Object* object : alive)
                Object::DestroyObject(object);
        }
        Shader::Cleanup();
        Object::CleanupAllClasses();
        SetGfxDevice(nullptr);
        // The hook comes off last, so messages logged during the teardown still go to the list.
        SetLogMessageHook(nullptr);
    }

    // Produces a component, gives it its reset values and attaches it. The component then belongs
    // to the game object, so tests do not destroy it themselves.
    template <class T>
    T* Add(GameObject* gameObject)
    {
        auto* component = static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        component->Reset();
        gameObject->AddComponentInternal(component);
        return component;
    }

    // Returns an object with a transform that has not been activated yet, so the caller can attach
    // and set up further components first. The object is also listed for destruction in TearDown.
    GameObject* MakeObject(const char* name)
    {
        auto* gameObject = static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        gameObject->Reset();
        gameObject->SetName(name);
        Add<Transform>(gameObject);
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }

    // A GUI texture at the viewport position with its pixel inset and no transform scale.
    GUITexture* MakeGUITexture(const char* name, const Rectf& inset, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = MakeObject(name);
        auto* transform = static_cast<Transform*>(gameObject->FindComponentExactClass(Transform::kClassID));
        transform->SetPosition(position);
        // With a scale of zero in x and y the transform adds nothing to the size, so the
        // rectangle's width and height come from the pixel inset alone.
        transform->SetLocalScale(Vector3f(0, 0, 1));
        GUITexture* element = Add<GUITexture>(gameObject);
        element->SetTexture(PPtr<Texture>(m_Texture));
        element->SetPixelInset(inset);
        // Activation comes after the texture and inset are set. It also queues the element's
        // addition to the registry, which the pending count in the layer test relies on.
        gameObject->Activate();
        return element;
    }

    // With withLayer false the camera has no GUILayer and so draws no GUI elements.
    Camera* MakeCamera(const char* name, bool withLayer = true)
    {
        GameObject* gameObject = MakeObject(name);
        Camera* camera = Add<Camera>(gameObject);
        camera->SetClearFlags(kCameraClearNothing);
        if (withLayer)
            Add<GUILayer>(gameObject);
        gameObject->Activate();
        return camera;
    }

    // The vertices of the last chunk.
    std::vector<GUIVertex> Vertices(size_t count)
    {
        // The buffer holds raw bytes, so they are copied into typed vertices. If the chunk is
        // smaller than asked for, the copy is skipped and the default vertices are returned, which
        // avoids reading past its end.
        const auto& bytes = static_cast<NullDynamicVBO&>(m_Device.GetDynamicVBO()).GetChunkVertices();
        std::vector<GUIVertex> vertices(count);
        if (bytes.size() >= count * sizeof(GUIVertex))
            std::memcpy(vertices.data(), bytes.data(), count * sizeof(GUIVertex));
        return vertices;
    }

    size_t NineSliceChunks() const
    {
        size_t n = 0;
        // Matches the whole log entry: 16 vertices in a 4 by 4 grid and 54 indices, which is nine
        // quads of six indices. A plain quad asks for 4 and 6 and is not counted.
        for (const std::string& line : m_Device.GetLog())
            n += line == "DynamicVBO::GetChunk(13, 16, 54, 0)" ? 1 : 0;
        return n;
    }

    RecordingGfxDevice m_Device;
    RenderManager* m_Manager = nullptr;
    Zentro::Scene* m_Scene = nullptr;
    Texture2D* m_Texture = nullptr;
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(GUITextureTest, NineSliceKeepsItsBordersAndSnapsToWholePixels)
{
    GUITexture* element = MakeGUITexture("borders", Rectf(0, 0, 100, 50));
    element->SetBorders(8, 8, 8, 8);
    element->Draw(Rectf(0, 0, 200, 100));
    ASSERT_EQ(NineSliceChunks(), 1u);
    const std::vector<GUIVertex> v = Vertices(16);
    // The inset is 100 by 50 with borders of 8, so the inner lines lie at 8 and 100 - 8 = 92
    // across, and at 8 and 50 - 8 = 42 up.
    const float columns[4] = {0, 8, 92, 100};
    const float rows[4] = {0, 8, 42, 50};
    const float uvs[4] = {0, 0.25f, 0.75f, 1};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // Vertices run along a row before moving to the next. For example, v[6] is row 1,
            // column 2: position (92, 8) with texture coordinates (0.75, 0.25).
            const GUIVertex& vertex = v[r * 4 + c];
            EXPECT_FLOAT_EQ(vertex.x, columns[c]) << r << " " << c;
            EXPECT_FLOAT_EQ(vertex.y, rows[r]) << r << " " << c;
            EXPECT_FLOAT_EQ(vertex.u, uvs[c]) << r << " " << c;
            EXPECT_FLOAT_EQ(vertex.v, uvs[r]) << r << " " << c;
            // The reset colour: grey 0.5 with alpha 0.5 is 128 in every byte.
            EXPECT_EQ(vertex.color, ColorRGBA32(128, 128, 128, 128));
        }

    struct Row
    {
        float x;
        float firstPixel;
    };
    // The three values pin down the rounding, floor(x + 0.5). Rounding halves away from zero would
    // turn -0.5 into -1, rounding halves to even would turn 10.5 into 10, and truncation would
    // turn -0.7 into 0.
    const Row rows2[] = {{10.5f, 11.0f}, {-0.5f, 0.0f}, {-0.7f, -1.0f}};
    for (const Row& row : rows2)
    {
        element->SetBorders(0, 0, 0, 0);
        element->SetPixelInset(Rectf(row.x, 0, 20, 20));
        element->Draw(Rectf(0, 0, 200, 100));
        EXPECT_FLOAT_EQ(Vertices(1)[0].x, row.firstPixel) << "x = " << row.x;
    }

    // The position is in viewport units of the camera rectangle, the rectangle's origin not added.
    element->SetPixelInset(Rectf(-10, -5, 20, 10));
    auto* transform = static_cast<Transform*>(element->GetGameObject()->FindComponentExactClass(Transform::kClassID));
    transform->SetPosition(Vector3f(0.5f, 0.5f, 0));
    // The sums are 0.5 * 200 - 10 = 90 and 0.5 * 100 - 5 = 45. Adding the origin (30, 40) would
    // give 120 and 85.
    const Rectf rect = element->GetScreenRect(Rectf(30, 40, 200, 100));
    EXPECT_EQ(rect.x, 90.0f);
    EXPECT_EQ(rect.y, 45.0f);
    EXPECT_EQ(rect.width, 20.0f);
    EXPECT_EQ(rect.height, 10.0f);
}

TEST_F(GUITextureTest, LayersDrawTheRegisteredElementsOfTheirCullingMask)
{
    Camera* first = MakeCamera("first");
    Camera* second = MakeCamera("second");
    MakeCamera("no layer", false);
    GUITexture* shown = MakeGUITexture("shown", Rectf(0, 0, 10, 10));
    GUITexture* flicker = MakeGUITexture("flicker", Rectf(0, 0, 10, 10));
    // Enabled and disabled again before the next render: its add and remove apply in order.
    flicker->SetEnabled(false);
    flicker->SetEnabled(true);
    flicker->SetEnabled(false);
    // The registry keeps all the changes in sequence and does not cancel out pairs. Once applied,
    // they leave flicker out because its last change is a removal.
    EXPECT_EQ(GetGUIElementRegistry()->GetPendingCount(), 5u) << "shown added; flicker added, removed, added, removed";

    m_Device.ClearLog();
    // Rendering applies the pending changes before the layers draw, so the element set is checked
    // after this call.
    m_Manager->RenderCameras();
    EXPECT_EQ(NineSliceChunks(), 2u) << "one element, drawn by each of the two layers";
    EXPECT_EQ(GetGUIElementRegistry()->GetElements().size(), 1u);
    EXPECT_EQ(GetGUIElementRegistry()->GetElements().count(shown->GetInstanceID()), 1u);

    // A layer outside the second camera's mask is skipped by that camera only.
    shown->GetGameObject()->SetLayer(5);
    // The mask has all bits set but bit 5, the layer that shown was just moved to.
    second->SetCullingMask(~(1u << 5));
    m_Device.ClearLog();
    m_Manager->RenderCameras();
    EXPECT_EQ(NineSliceChunks(), 1u);
    // This shows which camera drew the remaining chunk: with the first one off, the second still
    // renders but masks the element out.
    first->SetEnabled(false);
    m_Device.ClearLog();
    m_Manager->RenderCameras();
    EXPECT_EQ(NineSliceChunks(), 0u);
}

TEST_F(GUITextureTest, DrawGUITextureWritesAQuadOrANineSliceAndRefusesANullTexture)
{
    const ColorRGBA32 red(255, 0, 0, 255);
    // With four zero borders the function writes a single quad of 4 vertices and 6 indices, and
    // not a nine-slice grid.
    DrawGUITexture(Rectf(10, 20, 30, 40), m_Texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, red, nullptr);
    EXPECT_EQ(m_Device.CallsOf("DynamicVBO::GetChunk"), std::vector<std::string>{"DynamicVBO::GetChunk(13, 4, 6, 0)"});
    std::vector<GUIVertex> v = Vertices(4);
    // GUI rectangles grow downwards, so the bottom edge is 20 + 40 = 60. Vertices 0 and 3 are
    // opposite corners, and v rises from 0 at the bottom to 1 at the top.
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[0].y, 60.0f) << "vertex 0 at the bottom edge of the GUI rectangle";
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[3].x, 40.0f);
    EXPECT_EQ(v[3].y, 20.0f);
    EXPECT_EQ(v[3].v, 1.0f);
    EXPECT_EQ(v[3].color, red);

    m_Device.ClearLog();
    DrawGUITexture(Rectf(0, 0, 100, 50), m_Texture, Rectf(0, 0, 1, 1), 8, 8, 8, 8, red, nullptr);
    EXPECT_EQ(NineSliceChunks(), 1u);
    v = Vertices(16);
    // Rows from the bottom edge (y = 50 in GUI coordinates) up, so the picture stays upright.
    EXPECT_EQ(v[0].y, 50.0f);
    EXPECT_EQ(v[4].y, 42.0f);
    EXPECT_FLOAT_EQ(v[4].v, 0.25f);
    EXPECT_EQ(v[12].y, 0.0f);
    EXPECT_FLOAT_EQ(v[12].v, 1.0f);

    // A fractional rectangle (a GUI layout's) is snapped to whole pixels, the borders with it.
    m_Device.ClearLog();
    DrawGUITexture(Rectf(10.4f, 20.6f, 30.2f, 40.3f), m_Texture, Rectf(0, 0, 1, 1), 8, 8, 8, 8, red, nullptr);
    v = Vertices(16);
    // The edges are rounded, not the width. The right edge 10.4 + 30.2 = 40.6 becomes 41, while a
    // rounded width of 30 would end at 40. The bottom edge 20.6 + 40.3 = 60.9 becomes 61, and the
    // borders give 10 + 8 = 18 and 61 - 8 = 53.
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[1].x, 18.0f);
    EXPECT_EQ(v[3].x, 41.0f);
    EXPECT_EQ(v[0].y, 61.0f);
    EXPECT_EQ(v[4].y, 53.0f);
    EXPECT_EQ(v[12].y, 21.0f);

    // Earlier messages are dropped so that the comparison with a one-entry list covers just the
    // call with the null texture.
    GUITextureReports().clear();
    m_Device.ClearLog();
    DrawGUITexture(Rectf(0, 0, 10, 10), nullptr, Rectf(0, 0, 1, 1), 0, 0, 0, 0, red, nullptr);
    EXPECT_EQ(GUITextureReports(), std::vector<std::string>{"DrawGUITexture: texture is null"});
    EXPECT_TRUE(m_Device.CallsOf("DynamicVBO::GetChunk").empty());
}

// Without the built-in font a GUI text has no rectangle and draws nothing. The font is looked for
// again by every measure and draw, and each reports it missing, also after a quiet GetFont looked
// for it first (a failed load was once kept for the process, and then never reported).
TEST_F(GUITextureTest, AMissingDefaultFontIsLookedForAndReportedAtEveryUse)
{
    GameObject* gameObject = MakeObject("label");
    GUIText* text = Add<GUIText>(gameObject);
    text->SetText("hello");
    gameObject->Activate();
    const auto missing = [] {
        return std::count(GUITextureReports().begin(), GUITextureReports().end(), std::string("Couldn't load default font!"));
    };
    // GetFont runs before the first measure on purpose. If its failed lookup were remembered, the
    // later uses would stay silent and the count below would be 0.
    EXPECT_EQ(text->GetFont(), nullptr);
    EXPECT_EQ(missing(), 0) << "GetFont reports nothing";
    for (int i = 0; i < 3; ++i)
    {
        const Rectf rect = text->GetScreenRect(Rectf(0, 0, 200, 100));
        EXPECT_EQ(rect.width, 0.0f);
        text->Draw(Rectf(0, 0, 200, 100));
    }
    // Three rounds with one measure and one draw give 3 * 2 = 6 reports.
    EXPECT_EQ(missing(), 6);
}

// A text longer than 16-bit indices can draw is cut to 16383 characters, with one warning that
// names its game object however often it is laid out.
TEST_F(GUITextureTest, ALongGUITextIsCutWithOneWarning)
{
    // The font is not a component and is not in m_GameObjects, so the test destroys it at its end,
    // before TearDown cleans up the classes.
    auto* font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    font->Reset();
    font->SetGridFont(false);
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    GameObject* gameObject = MakeObject("long label");
    GUIText* text = Add<GUIText>(gameObject);
    // 16400 characters are 17 over the limit. At four vertices a character, 16383 characters take
    // 65532 vertices, which a 16-bit index can still address.
    text->SetText(std::string(16400, 'x'));
    gameObject->Activate();
    TextLayout layout;
    for (int i = 0; i < 3; ++i)
    {
        // The font is passed as an argument and not assigned to the text, so destroying it below
        // leaves no reference to it in the component.
        text->SetupTextGenerator(layout, font);
        EXPECT_EQ(layout.m_Text.size(), TextLayout::kMaxCharacters);
    }
    // The search is for the quoted object name and not the full wording, so other messages do not
    // disturb the count.
    const auto warnings = std::count_if(GUITextureReports().begin(), GUITextureReports().end(), [](const std::string& m) {
        return m.find("GUIText 'long label'") != std::string::npos;
    });
    EXPECT_EQ(warnings, 1);
    Object::DestroyObject(font);
}
