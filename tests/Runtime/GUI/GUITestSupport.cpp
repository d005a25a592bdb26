// Native set-up of the immediate-mode GUI's managed tests (class ZentroTests.GUINative): the null
// graphics device, the time, input and screen managers, the GUI manager, a font of fixed glyph
// sizes as the GUI's default font, and test-only calls that queue native GUI events (key events
// never come from the player's input layer) and run the manager's input step and repaint.

#include <mono/metadata/loader.h>

#include <string>

#include "Classes/ScreenManagerIPhone.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUIStyleDraw.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/ManagedTests.h"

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

void QueueEvent(int32_t type, float x, float y, int32_t button, int32_t modifiers, uint16_t character,
                int32_t keyCode, MonoString* command)
{
    InputEvent event;
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    event.button = button;
    event.modifiers = modifiers;
    event.pressure = 1.0f;
    event.clickCount = 1;
    event.character = character;
    event.keyCode = static_cast<uint16_t>(keyCode);
    if (command != nullptr)
        event.SetCommandName(ScriptingStringToCpp(command).c_str());
    GetGUIManager().QueueEvent(event);
}

// A scroll wheel event at the point, with its delta.
void QueueWheel(float x, float y, float deltaX, float deltaY)
{
    InputEvent event;
    event.type = kGUIScrollWheel;
    event.mousePosition = Vector2f(x, y);
    event.delta = Vector2f(deltaX, deltaY);
    GetGUIManager().QueueEvent(event);
}

int32_t QueuedCount() { return static_cast<int32_t>(GetGUIManager().GetQueuedEventCount()); }
void ProcessEvents() { GetGUIManager().ProcessInputEvents(); }
void Repaint() { GetGUIManager().Repaint(); }
MonoBoolean MouseUsed() { return GetGUIManager().mouseUsed; }

// The command name of the event whose pass runs now, read from the managed event's raw pointer.
MonoString* CurrentCommand(MonoObject* event)
{
    if (event == nullptr)
        return nullptr;
    const char* command = nullptr;
    std::memcpy(&command, reinterpret_cast<uint8_t*>(event) + sizeof(MonoObject) + offsetof(InputEvent, commandName),
                sizeof(command));
    return command != nullptr ? ScriptingStringNewFromStd(command) : nullptr;
}

int32_t s_TestFontID = 0;

// A font of the printable ASCII characters, every glyph 8 pixels wide and 12 high on a line of 16.
void MakeDefaultFont()
{
    auto* font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    font->Reset();
    font->SetGridFont(false);
    font->SetLineSpacing(16.0f);
    for (int c = 32; c < 127; ++c)
    {
        CharacterInfo info;
        info.index = c;
        info.uv = Rectf(float(c % 16) / 16.0f, float(c / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
        info.vert = Rectf(0.0f, -2.0f, 8.0f, -12.0f);
        info.width = 8.0f;
        font->GetWritableCharacterRects().push_back(info);
    }
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    GetGUIDrawState().defaultFontID = s_TestFontID = font->GetInstanceID();
}

// The test font's wrapper, for styles that name their font.
MonoObject* TestFont() { return ObjectToScriptingObject(InstanceIDToObject(s_TestFontID)); }

// A script asset for a class, as the built-in resources hold one for the skin class.
void MakeRuntimeScript(MonoReflectionType* type)
{
    MonoScript::CreateRuntimeScript(mono_class_from_mono_type(mono_reflection_type_get_type(type)));
}

// The authorization modes granted so far (all of them until a test takes them away).
void SetGrantedAuthorizationModes(int32_t modes) { UserAuthorizationManager::Instance().SetGrantedModes(modes); }
void ResetAuthorization() { UserAuthorizationManager::Instance().Reset(); }

void NextFrame()
{
    s_Clock.now += 1.0 / 30.0;
    GetTimeManager()->Update();
}

template <class Function>
void Add(const char* method, Function* body)
{
    const std::string name = std::string("ZentroTests.GUINative::") + method;
    mono_add_internal_call(name.c_str(), reinterpret_cast<const void*>(body));
}

void SetUpGUITests()
{
    RegisterDefaultTagsAndLayers();
    SetGfxDevice(new GfxDeviceNull());
    ShaderLang::InitShaderLang();
    TimeManager::SetTimeSource(&s_Clock);
    SetManagerSlot(kTimeManagerSlot, static_cast<GameManager*>(
                                         Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    SetManagerSlot(kInputManagerSlot, static_cast<GameManager*>(Object::Produce(
                                          InputManager::kClassID, 0, kMemBaseObject, kCreationModeNormal)));
    CreateScreenManager();
    SetScreenManagerSize(320, 480);
    GetGUIManager();
    MakeDefaultFont();
    SetLogCallback(&CaptureLog, false);
    Add("TakeLog", &TakeLog);
    Add("QueueEvent", &QueueEvent);
    Add("QueueWheel", &QueueWheel);
    Add("QueuedCount", &QueuedCount);
    Add("ProcessEvents", &ProcessEvents);
    Add("Repaint", &Repaint);
    Add("MouseUsed", &MouseUsed);
    Add("CurrentCommand", &CurrentCommand);
    Add("NextFrame", &NextFrame);
    Add("MakeRuntimeScript", &MakeRuntimeScript);
    Add("TestFont", &TestFont);
    Add("SetGrantedAuthorizationModes", &SetGrantedAuthorizationModes);
    Add("ResetAuthorization", &ResetAuthorization);
}
}

ZENTRO_MANAGED_TEST_SETUP(SetUpGUITests);
