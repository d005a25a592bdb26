// Immediate-mode GUI bindings: the GUI manager's state (depth, mouse used, keyboard focus), the
// clip stack, control-ID lists, the drawing globals, the GUI materials and the style's text
// measuring and drawing.
// The managed event is copied into a native record, worked on and copied back.

#include <cstdint>
#include <cstring>

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUIMaterials.h"
#include "Runtime/GUI/GUIStyleDraw.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/GUI/InputEvent.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The managed event's fields follow its object header in the native record's order.
class EventCopy
{
public:
    // Copies the managed fields in on construction. A null event leaves m_Event
    // default-constructed, so callers can pass Get() on without a check of their own.
    explicit EventCopy(MonoObject* managed) : m_Managed(managed)
    {
        if (managed != nullptr)
            std::memcpy(static_cast<void*>(&m_Event), Fields(), kInputEventFieldBytes);
    }
    // Copies the record back when the owning scope ends, which is how changes made by the clip
    // stack reach the script's event. With a null event the changes are dropped.
    ~EventCopy()
    {
        if (m_Managed != nullptr)
            std::memcpy(Fields(), &m_Event, kInputEventFieldBytes);
    }
    // Two copies of one event would both write back, and the one destroyed last would overwrite
    // the other's changes, so copying is ruled out.
    EventCopy(const EventCopy&) = delete;
    EventCopy& operator=(const EventCopy&) = delete;
    InputEvent& Get() { return m_Event; }

private:
    // Skips Mono's object header, two pointers long: 8 bytes on a 32-bit target and 16 on a 64-bit
    // one. The managed class must therefore keep its fields in the native record's order and size,
    // since kInputEventFieldBytes are copied blindly.
    uint8_t* Fields() { return reinterpret_cast<uint8_t*>(m_Managed) + sizeof(MonoObject); }
    // A bare pointer without a GC handle, so an EventCopy should not outlive the call that made
    // it. The ones below are all locals.
    MonoObject* m_Managed;
    InputEvent m_Event;
};

UTF16String TextOf(MonoString* text)
{
    if (text == nullptr)
        return UTF16String();
    // The length counts UTF-16 units, not characters: a character outside the basic plane counts
    // as 2. Passing it explicitly also keeps text that contains a zero unit whole.
    return UTF16String(reinterpret_cast<const uint16_t*>(mono_string_chars(text)), mono_string_length(text));
}

// The downcast is valid because the lookup is restricted to Font's class ID. A null result is not
// raised here but handed on, so the text functions must accept a null font.
Font* FontOf(MonoObject* font)
{
    return static_cast<Font*>(ScriptingObjectToNativeOfClass(font, Font::kClassID));
}

// The list pointer comes straight from the script side, and only null is recognised as a destroyed
// owner. The script object therefore has to clear its pointer when the native list goes away. The
// second argument names the call in the message, as in "ResetIDx accessing GUI state from
// destroyed monobehaviour".
NativeIDList& IDListOf(NativeIDList* list, const char* what)
{
    if (list == nullptr)
        RaiseNullExceptionWithMessage("%s accessing GUI state from destroyed monobehaviour", what);
    return *list;
}

// --- GUI ---

int32_t GUI_Get_Custom_PropDepth() { return GetGUIManager().currentDepth; }
// Stored without a range check and read back unchanged by get_depth.
void GUI_Set_Custom_PropDepth(int32_t depth) { GetGUIManager().currentDepth = depth; }
mono_bool GUI_Get_Custom_PropUsePageScrollbars() { return true; }
// Does nothing, but its row must exist: Mono raises an exception when a script calls an internal
// call it cannot resolve.
void GUI_CUSTOM_InternalRepaintEditorWindow() {}

// Replaces all three colours of the shared draw state in one call. They stay in force until the
// next update, and each pointer is dereferenced unchecked.
void GUI_CUSTOM_INTERNAL_CALL_Internal_UpdateColors(const ColorRGBAf* color, const ColorRGBAf* background,
                                                   const ColorRGBAf* content)
{
    GUIDrawState& state = GetGUIDrawState();
    state.color = *color;
    state.backgroundColor = *background;
    state.contentColor = *content;
}

// Writes the draw state's flag. GUIClip's get_enabled reads the clip state instead, so the two are
// separate values.
void GUI_CUSTOM_Internal_SetEnabled(mono_bool enabled) { GetGUIDrawState().enabled = enabled; }

MonoObject* GUI_Get_Custom_PropBlitMaterial() { return ObjectToScriptingObject(GetGUIBlitMaterial()); }
MonoObject* GUI_Get_Custom_PropBlendMaterial() { return ObjectToScriptingObject(GetGUIBlendMaterial()); }
void GUI_CUSTOM_InitializeGUIClipTexture(MonoObject* material)
{
    auto* native = static_cast<Zentro::Material*>(ScriptingObjectToNativeOfClass(material, Zentro::Material::kClassID));
    // The native function takes a reference, so a material that is null, destroyed or of another
    // class has to be stopped here.
    if (native == nullptr)
        RaiseNullExceptionWithMessage("InitializeGUIClipTexture: the material is null or destroyed");
    InitializeGUIClipTexture(*native);
}

// --- GUIUtility ---

mono_bool GUIUtility_CUSTOM_GetMouseUsed() { return GetGUIManager().mouseUsed; }
void GUIUtility_CUSTOM_SetMouseUsed(mono_bool used)
{
    GUIManager& manager = GetGUIManager();
    // Outside the repaint pass the write is silently dropped, for false as well as true.
    // GetMouseUsed has no such condition and returns the last value that was stored.
    if (manager.inRepaintPass)
        manager.mouseUsed = used;
}
// An ID of 0 leaves no script with the focus, because the query below never accepts 0.
void GUIUtility_CUSTOM_SetKeyboardScriptInstanceID(int32_t id) { GetGUIManager().keyboardFocusScript = id; }
mono_bool GUIUtility_CUSTOM_CurrentScriptHasKeyboardFocus()
{
    GUIManager& manager = GetGUIManager();
    // The test against 0 matters when no behaviour is running and none has the focus: both IDs are
    // then 0 and would otherwise compare as equal.
    return manager.currentBehaviourID != 0 && manager.currentBehaviourID == manager.keyboardFocusScript;
}
int32_t GUIUtility_CUSTOM_GetKeyboardDirection() { return GetGUIManager().keyboardDirection; }
void GUIUtility_CUSTOM_SetKeyboardDirection(int32_t direction) { GetGUIManager().keyboardDirection = direction; }
// Serves both SetHasKeyboardControl and SetDidGUIWindowsEatLastEvent. The flag is taken and
// dropped, so no state here reflects it.
void GUIUtility_CUSTOM_AcceptedFlag(mono_bool) {}
mono_bool GUIUtility_Get_Custom_PropTextFieldInput()
{
    const InputManager* input = GetInputManager();
    // Without an input manager the property reads as false, and the setter below does nothing.
    return input != nullptr && input->GetTextFieldInput();
}
void GUIUtility_Set_Custom_PropTextFieldInput(mono_bool value)
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(value);
}
MonoString* GUIUtility_Get_Custom_PropSystemCopyBuffer() { return ScriptingStringNewFromStd(GetCopyBuffer()); }
void GUIUtility_Set_Custom_PropSystemCopyBuffer(MonoString* text)
{
    // A null string from the script stores an empty text, and ScriptingStringToCpp is not called
    // with null.
    SetCopyBuffer(text != nullptr ? ScriptingStringToCpp(text) : std::string());
}
// Shared by Internal_ExitGUI and UpdateUndoName, which scripts may call but which change nothing
// on the native side.
void GUIUtility_CUSTOM_NoEffect() {}
// Skin 0 is the built-in "GameSkin/GameSkin.guiskin", a script object of the built-in resources,
// fetched once and remembered by instance ID; null when the resources lack it or it is no skin. A
// missing skin is asked for (and so reported by the resource manager) once, not on every pass.
MonoObject* GUIUtility_CUSTOM_Internal_LoadSkin(int32_t skin, MonoObject*)
{
    // Only the ID is kept between calls. The wrapper is looked up again each time, so no managed
    // pointer sits in a static. The value stays 0 if the skin was not found.
    static int32_t builtinSkinID = 0;
    // Kept apart from the ID because an ID of 0 cannot tell "not looked for yet" from "looked for
    // and missing".
    static bool asked = false;
    if (skin != 0)
        return nullptr;
    if (!asked)
    {
        // Set before the lookup and whatever its outcome, so a failed lookup is not repeated.
        asked = true;
        if (Object* object = GetBuiltinResourceManager().GetResource(MonoBehaviour::kClassID, "GameSkin/GameSkin.guiskin"))
            builtinSkinID = object->GetInstanceID();
    }
    MonoObject* wrapper = InstanceIDToScriptingObject(builtinSkinID, false);
    if (wrapper == nullptr)
        return nullptr;
    // Walks from the object's own class up through its bases, so a class derived from GUISkin
    // passes as well. Names are compared without their namespace. The walk ends at the latest
    // above the root class, where mono_class_get_parent gives null.
    MonoClass* klass = mono_object_get_class(wrapper);
    while (klass != nullptr && std::strcmp(mono_class_get_name(klass), "GUISkin") != 0)
        klass = mono_class_get_parent(klass);
    // A null class means the walk ran out of bases without meeting GUISkin, so the object is
    // withheld even though it exists.
    return klass != nullptr ? wrapper : nullptr;
}

// --- GUIClip ---

void GUIClip_CUSTOM_Begin(MonoObject* event, int32_t type)
{
    // The copy lives to the end of the function, so its write-back happens after Begin has changed
    // the record. The other clip calls that take an event rely on the same order.
    EventCopy copy(event);
    GetGUIClipState().Begin(copy.Get(), type);
}
// Takes no event, so unlike Pop it cannot change the script's current event.
void GUIClip_CUSTOM_End(int32_t type) { GetGUIClipState().End(type); }
void GUIClip_CUSTOM_EndThroughException() { GetGUIClipState().EndThroughException(); }
void GUIClip_CUSTOM_INTERNAL_CALL_Push(MonoObject* event, int32_t type, const Rectf* rect, const Vector2f* scroll,
                                       const Vector2f* render, mono_bool reset)
{
    EventCopy copy(event);
    // The rectangle and both offsets are dereferenced unchecked. The event travels by reference,
    // and what Push changes in it is copied back on return.
    GetGUIClipState().Push(copy.Get(), type, *rect, *scroll, *render, reset);
}
void GUIClip_CUSTOM_Pop(MonoObject* event, int32_t type)
{
    EventCopy copy(event);
    GetGUIClipState().Pop(copy.Get(), type);
}
void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(MonoObject* event, int32_t type, const Matrix4x4f* matrix)
{
    // Setting the matrix goes through the event copy as well, whereas reading it below needs no
    // event and leaves the script's event alone.
    EventCopy copy(event);
    GetGUIClipState().SetMatrix(copy.Get(), type, *matrix);
}
// Struct results in the GUI bindings are written through an out pointer supplied by the caller,
// not returned by value as the camera's points are.
void GUIClip_CUSTOM_INTERNAL_CALL_GetMatrix(Matrix4x4f* out) { *out = GetGUIClipState().GetMatrix(); }
void GUIClip_CUSTOM_INTERNAL_get_visibleRect(Rectf* out) { *out = GetGUIClipState().GetVisibleRect(); }
mono_bool GUIClip_Get_Custom_PropEnabled() { return GetGUIClipState().GetEnabled(); }
void GUIClip_CUSTOM_INTERNAL_GetAbsoluteMousePosition(Vector2f* out)
{
    *out = GetGUIClipState().GetAbsoluteMousePosition();
}
// The native Clip and Unclip are picked by argument type, but a row names exactly one body. That
// is why the point and rectangle forms of Unclip have separate functions and separate managed
// names.
void GUIClip_CUSTOM_INTERNAL_CALL_Clip_Vector2_icall(const Vector2f* point, Vector2f* out)
{
    *out = GetGUIClipState().Clip(*point);
}
void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2_icall(const Vector2f* point, Vector2f* out)
{
    *out = GetGUIClipState().Unclip(*point);
}
void GUIClip_CUSTOM_INTERNAL_CALL_SetClipRect(const Rectf* rect) { GetGUIClipState().SetClipRect(*rect); }
void GUIClip_CUSTOM_RestoreClipRect() { GetGUIClipState().RestoreClipRect(); }
void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Rect_icall(const Rectf* rect, Rectf* out)
{
    *out = GetGUIClipState().Unclip(*rect);
}

// --- IDList ---

void IDList_CUSTOM_ResetIdx(NativeIDList* list) { IDListOf(list, "ResetIDx").ResetIdx(); }
// The hint is passed on unchanged; only the list pointer is checked here.
int32_t IDList_CUSTOM_CalculateNextFromHintList(NativeIDList* list, int32_t hint)
{
    return IDListOf(list, "CalculateNextFromHintList").CalculateNextFromHintList(hint);
}
void IDList_CUSTOM_Internal_SkipToControlID(NativeIDList* list, int32_t id)
{
    IDListOf(list, "SkipToControlID").SkipToControlID(id);
}

// --- GUIStyle ---

void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcTextSize(MonoString* text, MonoObject* font, int32_t fontSize,
                                                         int32_t fontStyle, float wrapWidth, Vector2f* out)
{
    *out = CalcGUITextSize(TextOf(text), FontOf(font), fontSize, fontStyle, wrapWidth);
}
float GUIStyle_CUSTOM_Internal_GetLineHeight(MonoObject* font, int32_t fontSize)
{
    // Needs no text: the height follows from the font and size alone.
    return GUILineHeight(FontOf(font), fontSize);
}
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawText(const Rectf* rect, MonoString* text, MonoObject* font,
                                                     int32_t fontSize, int32_t fontStyle, int32_t alignment,
                                                     float wrapWidth, const ColorRGBAf* color)
{
    // The string built by TextOf is a temporary that lives until this call returns, so DrawGUIText
    // must not keep a reference to it. The same holds for the measuring and cursor calls.
    DrawGUIText(*rect, TextOf(text), FontOf(font), fontSize, fontStyle, alignment, wrapWidth, *color);
}
// Turns an index in the text into a pixel position. The index is passed on without a range check
// here, so one beyond the text's length is left to GetGUICursorPosition.
void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition(const Rectf* rect, MonoString* text, MonoObject* font,
                                                                   int32_t fontSize, int32_t fontStyle, float wrapWidth,
                                                                   int32_t index, Vector2f* out)
{
    *out = GetGUICursorPosition(*rect, TextOf(text), FontOf(font), fontSize, fontStyle, wrapWidth, index);
}
// The reverse of the position query: a point goes in and a text index comes out. The two can agree
// only if both are given the same rectangle, text, font, size, style and wrap width.
int32_t GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex(const Rectf* rect, MonoString* text, MonoObject* font,
                                                                    int32_t fontSize, int32_t fontStyle, float wrapWidth,
                                                                    const Vector2f* point)
{
    return GetGUICursorIndex(*rect, TextOf(text), FontOf(font), fontSize, fontStyle, wrapWidth, *point);
}
// The 4 x 4 white texture the cursor and selection rectangles are drawn with.
MonoObject* GUIStyle_CUSTOM_Internal_GetWhiteTexture() { return ObjectToScriptingObject(GetWhiteTexture()); }
void GUIStyle_CUSTOM_SetDefaultFont(MonoObject* font)
{
    // Remembers the font by instance ID, with 0 for null, so the draw state holds no pointer to
    // it. Unlike FontOf, this does not check that the object is a font.
    GetGUIDrawState().defaultFontID = font != nullptr ? GetWrapperInstanceID(font) : 0;
}
// Touches are read from the mouse button state: a nonzero value, whichever button it stands for,
// counts as a touch.
mono_bool GUIStyle_CUSTOM_Internal_AnyTouchesOnScreen() { return GetGUIManager().mouseButtonsDown != 0; }
// The value is the time of the last input as the GUI manager holds it, so it changes with input
// and not from frame to frame.
float GUIStyle_CUSTOM_Internal_GetCursorFlashOffset() { return GetGUIManager().lastInputTime; }
// A fixed value; no setting is consulted.
float GUISettings_CUSTOM_Internal_GetCursorFlashSpeed() { return 2.0f; }

// Names must match the managed declarations exactly, while one body may serve several names, as
// the two empty GUIUtility bodies do. The grouping here is for the reader: in the table the
// classes come out in the order GUI, GUIClip, GUISettings, GUIStyle, GUIUtility, IDList, and only
// the order within a class is taken from this list.
const InternalCallRow kRows[] = {
    Row("ZentroEngine.GUI::get_depth", &GUI_Get_Custom_PropDepth),
    Row("ZentroEngine.GUI::set_depth", &GUI_Set_Custom_PropDepth),
    Row("ZentroEngine.GUI::get_usePageScrollbars", &GUI_Get_Custom_PropUsePageScrollbars),
    Row("ZentroEngine.GUI::InternalRepaintEditorWindow", &GUI_CUSTOM_InternalRepaintEditorWindow),
    Row("ZentroEngine.GUI::INTERNAL_CALL_Internal_UpdateColors", &GUI_CUSTOM_INTERNAL_CALL_Internal_UpdateColors),
    Row("ZentroEngine.GUI::Internal_SetEnabled", &GUI_CUSTOM_Internal_SetEnabled),
    Row("ZentroEngine.GUI::get_blitMaterial", &GUI_Get_Custom_PropBlitMaterial),
    Row("ZentroEngine.GUI::get_blendMaterial", &GUI_Get_Custom_PropBlendMaterial),
    Row("ZentroEngine.GUI::InitializeGUIClipTexture", &GUI_CUSTOM_InitializeGUIClipTexture),
    Row("ZentroEngine.GUIUtility::GetMouseUsed", &GUIUtility_CUSTOM_GetMouseUsed),
    Row("ZentroEngine.GUIUtility::SetMouseUsed", &GUIUtility_CUSTOM_SetMouseUsed),
    Row("ZentroEngine.GUIUtility::SetKeyboardScriptInstanceID", &GUIUtility_CUSTOM_SetKeyboardScriptInstanceID),
    Row("ZentroEngine.GUIUtility::CurrentScriptHasKeyboardFocus", &GUIUtility_CUSTOM_CurrentScriptHasKeyboardFocus),
    Row("ZentroEngine.GUIUtility::GetKeyboardDirection", &GUIUtility_CUSTOM_GetKeyboardDirection),
    Row("ZentroEngine.GUIUtility::SetKeyboardDirection", &GUIUtility_CUSTOM_SetKeyboardDirection),
    Row("ZentroEngine.GUIUtility::SetHasKeyboardControl", &GUIUtility_CUSTOM_AcceptedFlag),
    Row("ZentroEngine.GUIUtility::SetDidGUIWindowsEatLastEvent", &GUIUtility_CUSTOM_AcceptedFlag),
    Row("ZentroEngine.GUIUtility::get_textFieldInput", &GUIUtility_Get_Custom_PropTextFieldInput),
    Row("ZentroEngine.GUIUtility::set_textFieldInput", &GUIUtility_Set_Custom_PropTextFieldInput),
    Row("ZentroEngine.GUIUtility::get_systemCopyBuffer", &GUIUtility_Get_Custom_PropSystemCopyBuffer),
    Row("ZentroEngine.GUIUtility::set_systemCopyBuffer", &GUIUtility_Set_Custom_PropSystemCopyBuffer),
    Row("ZentroEngine.GUIUtility::Internal_ExitGUI", &GUIUtility_CUSTOM_NoEffect),
    Row("ZentroEngine.GUIUtility::UpdateUndoName", &GUIUtility_CUSTOM_NoEffect),
    Row("ZentroEngine.GUIUtility::Internal_LoadSkin", &GUIUtility_CUSTOM_Internal_LoadSkin),
    Row("ZentroEngine.GUIClip::Begin", &GUIClip_CUSTOM_Begin),
    Row("ZentroEngine.GUIClip::End", &GUIClip_CUSTOM_End),
    Row("ZentroEngine.GUIClip::EndThroughException", &GUIClip_CUSTOM_EndThroughException),
    Row("ZentroEngine.GUIClip::INTERNAL_CALL_Push", &GUIClip_CUSTOM_INTERNAL_CALL_Push),
    Row("ZentroEngine.GUIClip::Pop", &GUIClip_CUSTOM_Pop),
    Row("ZentroEngine.GUIClip::INTERNAL_CALL_SetMatrix", &GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix),
    Row("ZentroEngine.GUIClip::INTERNAL_CALL_GetMatrix", &GUIClip_CUSTOM_INTERNAL_CALL_GetMatrix),
    Row("ZentroEngine.GUIClip::INTERNAL_get_visibleRect", &GUIClip_CUSTOM_INTERNAL_get_visibleRect),
    Row("ZentroEngine.GUIClip::get_enabled", &GUIClip_Get_Custom_PropEnabled),
    Row("ZentroEngine.GUIClip::INTERNAL_GetAbsoluteMousePosition", &GUIClip_CUSTOM_INTERNAL_GetAbsoluteMousePosition),
    Row("ZentroEngine.GUIClip::INTERNAL_CALL_Clip_Vector2_icall", &GUIClip_CUSTOM_INTERNAL_CALL_Clip_Vector2_icall),
    Row("ZentroEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2_icall", &GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2_icall),
    Row("ZentroEngine.GUIClip::INTERNAL_CALL_SetClipRect", &GUIClip_CUSTOM_INTERNAL_CALL_SetClipRect),
    Row("ZentroEngine.GUIClip::RestoreClipRect", &GUIClip_CUSTOM_RestoreClipRect),
    Row("ZentroEngine.GUIClip::INTERNAL_CALL_Unclip_Rect_icall", &GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Rect_icall),
    Row("ZentroEngine.IDList::ResetIdx", &IDList_CUSTOM_ResetIdx),
    Row("ZentroEngine.IDList::CalculateNextFromHintList", &IDList_CUSTOM_CalculateNextFromHintList),
    Row("ZentroEngine.IDList::Internal_SkipToControlID", &IDList_CUSTOM_Internal_SkipToControlID),
    Row("ZentroEngine.GUIStyle::INTERNAL_CALL_Internal_CalcTextSize", &GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcTextSize),
    Row("ZentroEngine.GUIStyle::Internal_GetLineHeight", &GUIStyle_CUSTOM_Internal_GetLineHeight),
    Row("ZentroEngine.GUIStyle::INTERNAL_CALL_Internal_DrawText", &GUIStyle_CUSTOM_INTERNAL_CALL_Internal_DrawText),
    Row("ZentroEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition",
        &GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorPixelPosition),
    Row("ZentroEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex",
        &GUIStyle_CUSTOM_INTERNAL_CALL_Internal_GetCursorStringIndex),
    Row("ZentroEngine.GUIStyle::Internal_GetWhiteTexture", &GUIStyle_CUSTOM_Internal_GetWhiteTexture),
    Row("ZentroEngine.GUIStyle::SetDefaultFont", &GUIStyle_CUSTOM_SetDefaultFont),
    Row("ZentroEngine.GUIStyle::Internal_AnyTouchesOnScreen", &GUIStyle_CUSTOM_Internal_AnyTouchesOnScreen),
    Row("ZentroEngine.GUIStyle::Internal_GetCursorFlashOffset", &GUIStyle_CUSTOM_Internal_GetCursorFlashOffset),
    Row("ZentroEngine.GUISettings::Internal_GetCursorFlashSpeed", &GUISettings_CUSTOM_Internal_GetCursorFlashSpeed),
};
}

InternalCallRows GetGUIBindings()
{
    // The returned pointer refers to the static array above, so it stays valid after the call.
    return Rows(kRows);
}
