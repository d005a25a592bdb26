// The on-screen keyboard's requests: each managed keyboard holds its settings (the companion) in its
// first field; the keyboard itself is the device's one shared keyboard.

#include <cstdint>
#include <string>

#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "ScriptBindings/BindingFile.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/PlainHandle.h"
#include "Runtime/Mono/ScriptingStrings.h"

namespace
{
// The managed creation record, passed by value: the fields in declaration order.
struct KeyboardConstructorArguments
{
    // Managed references: they are turned into C++ strings at the start of the constructor helper
    // and not kept.
    MonoString* text;
    MonoString* textPlaceholder;
    uint32_t keyboardType;
    // The four flags from here on are four bytes wide each, not MonoBoolean, and any nonzero value
    // counts as set. Changing a width or the order would shift every field after it.
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};

// Gives null once Destroy has cleared the field, so callers test the result before using it.
KeyboardCompanion* Companion(MonoObject* self)
{
    return GetPlainHandle<KeyboardCompanion>(self);
}

// A second call finds the field clear and does nothing, so an explicit destroy and a later one can
// both happen.
void TouchScreenKeyboard_CUSTOM_Destroy(MonoObject* self)
{
    KeyboardCompanion* companion = Companion(self);
    if (companion == nullptr)
        return;
    // The field is cleared before the delete, so the managed object never holds the address of
    // freed settings.
    SetPlainHandle(self, nullptr);
    delete companion;
}

void TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(MonoObject* self,
                                                                              KeyboardConstructorArguments arguments)
{
    // Both texts are copied out first; from here on the work needs no managed string.
    const std::string text = ScriptingStringToCpp(arguments.text);
    const std::string placeholder = ScriptingStringToCpp(arguments.textPlaceholder);
    // Constructing again on the same managed object frees its earlier settings; on a first
    // construction the pointer is null and the delete does nothing.
    delete Companion(self);
    auto* companion = new KeyboardCompanion();
    // From here the managed object owns the companion, and Destroy is what frees it. It is stored
    // before the keyboard is created.
    SetPlainHandle(self, companion);
    KeyboardCreate(*companion, text, static_cast<int32_t>(arguments.keyboardType), arguments.autocorrection != 0,
                   arguments.multiline != 0, arguments.secure != 0, arguments.alert != 0, placeholder);
}

// After Destroy the text reads as an empty string, not null, so scripts need no null test.
MonoString* TouchScreenKeyboard_CUSTOM_get_text(MonoObject* self)
{
    const KeyboardCompanion* companion = Companion(self);
    if (companion == nullptr)
        return ScriptingStringNew("");
    return ScriptingStringNewFromStd(KeyboardGetText(*companion));
}

void TouchScreenKeyboard_CUSTOM_set_text(MonoObject* self, MonoString* text)
{
    if (const KeyboardCompanion* companion = Companion(self))
        KeyboardSetText(*companion, ScriptingStringToCpp(text));
}

// The state asked for is that of the one shared keyboard, so two live managed keyboards get the
// same answer. The companion only decides whether this object may still ask.
MonoBoolean TouchScreenKeyboard_CUSTOM_get_active(MonoObject* self)
{
    return Companion(self) != nullptr && KeyboardIsActive() ? 1 : 0;
}

void TouchScreenKeyboard_CUSTOM_set_active(MonoObject* self, MonoBoolean active)
{
    if (const KeyboardCompanion* companion = Companion(self))
        KeyboardSetActive(*companion, active != 0);
}

// A destroyed keyboard answers 0 here and in get_active, so done is not simply the opposite of
// active.
MonoBoolean TouchScreenKeyboard_CUSTOM_get_done(MonoObject* self)
{
    return Companion(self) != nullptr && KeyboardIsDone() ? 1 : 0;
}

// The constructor helper takes its record by value, so its managed declaration must pass the
// struct itself and not a reference to it.
const InternalCallRow kRows[] = {
    Row("ZentroEngine.TouchScreenKeyboard::Destroy", &TouchScreenKeyboard_CUSTOM_Destroy),
    Row("ZentroEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
        &TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper),
    Row("ZentroEngine.TouchScreenKeyboard::get_text", &TouchScreenKeyboard_CUSTOM_get_text),
    Row("ZentroEngine.TouchScreenKeyboard::set_text", &TouchScreenKeyboard_CUSTOM_set_text),
    Row("ZentroEngine.TouchScreenKeyboard::get_active", &TouchScreenKeyboard_CUSTOM_get_active),
    Row("ZentroEngine.TouchScreenKeyboard::set_active", &TouchScreenKeyboard_CUSTOM_set_active),
    Row("ZentroEngine.TouchScreenKeyboard::get_done", &TouchScreenKeyboard_CUSTOM_get_done),
};
}

InternalCallRows GetTouchScreenKeyboardBindings()
{
    return Rows(kRows);
}
