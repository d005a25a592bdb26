// Rendering bindings: the screen.

#include <cstdint>

#include "Classes/ScreenManager.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BindingFile.h"
#include "Runtime/Mono/MonoIncludes.h"

namespace
{
int32_t Screen_CUSTOM_get_width()
{
    // The screen manager can be null; both size getters then return 0, so a script has to be ready
    // for a zero size.
    const ScreenManagerIPhone* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t Screen_CUSTOM_get_height()
{
    const ScreenManagerIPhone* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

// Without a screen manager the request is dropped and not remembered for later. MonoBoolean is an
// integer type, so the comparison with 0 turns any non-zero value into true.
void Screen_CUSTOM_set_showCursor(MonoBoolean show)
{
    if (ScreenManagerIPhone* screen = GetScreenManager())
        screen->SetShowCursor(show != 0);
}

void Screen_CUSTOM_set_lockCursor(MonoBoolean lock)
{
    if (ScreenManagerIPhone* screen = GetScreenManager())
        screen->SetLockCursor(lock != 0);
}

// Each signature must match what the script side declares, since the lookup goes by name.
const InternalCallRow kRows[] = {
    Row("ZentroEngine.Screen::get_width", &Screen_CUSTOM_get_width),
    Row("ZentroEngine.Screen::get_height", &Screen_CUSTOM_get_height),
    Row("ZentroEngine.Screen::set_showCursor", &Screen_CUSTOM_set_showCursor),
    Row("ZentroEngine.Screen::set_lockCursor", &Screen_CUSTOM_set_lockCursor),
};
}

InternalCallRows GetGraphicsBindings()
{
    return Rows(kRows);
}
