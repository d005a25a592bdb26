// Native set-up of the interface kit's managed tests (class ZentroTests.QUINative): the null
// graphics device with the shader language and a script mapper, the kit's own shaders loaded from
// their files so that Shader.Find finds them, a time manager whose frames move when a test says,
// the input and screen managers with the touch layer, the screen's view size through the host's
// test overrides, and text assets made from texts.

#include <mono/metadata/loader.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/ScreenManagerIPhone.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "Platform/Host/Host.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/InternalCallTable.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/ManagedTests.h"
#include "support/ScriptedFingers.h"

namespace
{
class TestClock final : public TimeSource
{
public:
    double Now() override { return now; }
    void Sleep(double seconds) override { now += seconds; }
    double now = 100.0;
};

TestClock s_Clock;
ScriptedFingers s_Fingers;
Host::Overrides s_Overrides;
std::string s_Log;

void CaptureLog(const char* message, const char* /*stackTrace*/, int32_t /*logType*/)
{
    s_Log += message;
    s_Log += '\n';
}

MonoString* TakeLog()
{
    MonoString* taken = ScriptingStringNewFromStd(s_Log);
    s_Log.clear();
    return taken;
}

// A kit shader from its file in the test screen's content folder, under the name its text gives.
MonoObject* LoadShader(MonoString* file, MonoString* name)
{
    std::ifstream in(ScriptingStringToCpp(file), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in)
        return nullptr;
    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    shader->Reset();
    shader->SetScriptText(text.str());
    GetScriptMapperPtr()->AddShader(ScriptingStringToCpp(name), PPtr<Shader>(shader));
    return ObjectToScriptingObject(shader);
}

MonoObject* MakeTextAsset(MonoString* name, MonoString* text)
{
    auto* asset = static_cast<TextAsset*>(Object::Produce(TextAsset::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    asset->Reset();
    asset->SetName(ScriptingStringToCpp(name).c_str());
    asset->SetScriptText(ScriptingStringToCpp(text));
    return ObjectToScriptingObject(asset);
}

// The screen of a view of width x height points (portrait) at scale, turned to landscape or not:
// the screen manager takes the pixel size the GL view would have.
void UseViewSize(int32_t width, int32_t height, float scale, MonoBoolean landscape)
{
    s_Overrides.viewSize = Host::ViewSize{width, height, scale};
    const Host::ViewSize view = Host::GetViewSize();
    const int32_t pixelsWide = static_cast<int32_t>(view.width * view.scale + 0.5f);
    const int32_t pixelsHigh = static_cast<int32_t>(view.height * view.scale + 0.5f);
    const int32_t screenWidth = landscape ? pixelsHigh : pixelsWide;
    const int32_t screenHeight = landscape ? pixelsWide : pixelsHigh;
    SetScreenManagerSize(screenWidth, screenHeight);
    // The cameras' pixel rectangles are fractions of the window's.
    SetRenderManagerWindowRect(Rectf(0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight)));
    SetTouchContentScale(view.scale);
}

// One touch callback for one finger (view points, origin top-left).
void TouchEvent(int32_t finger, int32_t phase, float x, float y)
{
    s_Fingers.Touch(finger, phase, x, y, s_Clock.now);
}

// The end of one frame and the start of the next: the touches written so far become the frame's,
// the frame counter moves on.
void NextFrame()
{
    CloseTouchFrame();
    s_Clock.now += 1.0 / 30.0;
    GetTimeManager()->Update();
    GetInputManager()->EndFrame();
}

// A frame of the given length on the time manager's clock: the time manager's step sees exactly
// that much time pass (and real time moves by it too).
void AdvanceFrame(double seconds)
{
    s_Clock.now += seconds;
    GetTimeManager()->Update();
}

void SetTimeScale(float scale)
{
    GetTimeManager()->SetTimeScale(scale);
}

// The device's first preferred language, as the host reports it; empty restores the default.
void SetPreferredLanguage(MonoString* language)
{
    const std::string text = ScriptingStringToCpp(language);
    if (text.empty())
        s_Overrides.preferredLanguages.reset();
    else
        s_Overrides.preferredLanguages = std::vector<std::string>{text};
    ResetDeviceInfoCachesForTests();
}

// A clip of `length` seconds moving its object's local x in a straight line from `from` to `to`,
// under the given instance id (0: a new one), as a clip loaded again from its file comes back.
MonoObject* MakeMoveClipWithID(MonoString* name, float length, float from, float to, int32_t instanceID)
{
    auto* clip = static_cast<AnimationClip*>(
        Object::Produce(AnimationClip::kClassID, instanceID, kMemBaseObject, kCreationModeNormal));
    if (clip == nullptr)
        return nullptr;
    clip->SetName(ScriptingStringToCpp(name).c_str());
    Vector3Curve curve;
    auto& keys = curve.curve.GetKeysForWriting();
    keys.emplace_back(0.0f, Vector3f(from, 0, 0));
    keys.emplace_back(length, Vector3f(to, 0, 0));
    const Vector3f slope((to - from) / length, 0, 0);
    keys[0].outSlope = keys[1].inSlope = slope;
    clip->m_PositionCurves.push_back(curve);
    clip->OnLoadedOrCreated(0);
    return ObjectToScriptingObject(clip);
}

MonoObject* MakeMoveClip(MonoString* name, float length, float from, float to)
{
    return MakeMoveClipWithID(name, length, from, to, 0);
}

int32_t ClipEventCount(MonoObject* clip)
{
    auto* native = static_cast<AnimationClip*>(ScriptingObjectToNativeOfClass(clip, AnimationClip::kClassID));
    return native != nullptr ? static_cast<int32_t>(native->m_Events.size()) : -1;
}

// One capture's mouse, in a frame of its own.
void SetMouse(float x, float y, MonoBoolean down)
{
    GetInputManager()->EndFrame();
    GetInputManager()->SetMousePosition(Vector2f(x, y));
    GetInputManager()->SetKeyState(kMouseButton0KeyCode, down != 0);
}

// Pixel rectangle x, y, width, height, depth, aspect, orthographic size, orthographic (0 or 1),
// culling mask, clear flags, near and far planes.
MonoArray* CameraState(MonoObject* camera)
{
    auto* native = static_cast<Camera*>(ScriptingObjectToNativeOfClass(camera, Camera::kClassID));
    if (native == nullptr)
        return mono_array_new(mono_domain_get(), mono_get_single_class(), 0);
    const Rectf pixels = native->GetPixelRect();
    const float state[] = {pixels.x, pixels.y, pixels.width, pixels.height, native->GetDepth(), native->GetAspect(),
                           native->GetOrthographicSize(), native->GetOrthographic() ? 1.0f : 0.0f,
                           static_cast<float>(native->GetCullingMask()), static_cast<float>(native->GetClearFlags()),
                           native->GetNear(), native->GetFar()};
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_single_class(), std::size(state));
    for (size_t i = 0; i < std::size(state); ++i)
        mono_array_set(array, float, i, state[i]);
    return array;
}

template <class Function>
void Add(const char* method, Function* body)
{
    const std::string name = std::string("ZentroTests.QUINative::") + method;
    mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(body));
}

void SetUpKitTests()
{
    RegisterDefaultTagsAndLayers();
    SetGfxDevice(new GfxDeviceNull());
    ShaderLang::InitShaderLang();
    Shader::InstallShaderFinder();
    Object* mapper = Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeNormal);
    mapper->Reset();
    mapper->OnLoadedOrCreated(kCreatedAtRuntime);
    SetManagerSlot(kScriptMapperSlot, static_cast<GameManager*>(mapper));

    SetManagerSlot(kRenderManagerSlot, static_cast<GameManager*>(Object::Produce(
                                           RenderManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    Host::SetOverridesForTests(&s_Overrides);
    TimeManager::SetTimeSource(&s_Clock);
    SetManagerSlot(kTimeManagerSlot, static_cast<GameManager*>(
                                         Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    SetManagerSlot(kInputManagerSlot, static_cast<GameManager*>(Object::Produce(
                                          InputManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    CreateScreenManager();
    InitInput();
    SetLogCallback(&CaptureLog, false);

    Add("TakeLog", &TakeLog);
    Add("LoadShader", &LoadShader);
    Add("MakeTextAsset", &MakeTextAsset);
    Add("UseViewSize", &UseViewSize);
    Add("TouchEvent", &TouchEvent);
    Add("NextFrame", &NextFrame);
    Add("SetMouse", &SetMouse);
    Add("CameraState", &CameraState);
    Add("AdvanceFrame", &AdvanceFrame);
    Add("SetTimeScale", &SetTimeScale);
    Add("SetPreferredLanguage", &SetPreferredLanguage);
    Add("MakeMoveClip", &MakeMoveClip);
    Add("MakeMoveClipWithID", &MakeMoveClipWithID);
    Add("ClipEventCount", &ClipEventCount);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpKitTests);
