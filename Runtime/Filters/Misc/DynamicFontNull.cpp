/*
 * Hands out the installed glyph back end, or a static null one when none is set; the installed
 * pointer is borrowed, so its owner must keep it alive.
 */
#include "Runtime/Filters/Misc/DynamicFontNull.h"

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
GlyphBackEnd* gBackEnd = nullptr;
}

void DynamicFontNull::LoadFont(Font& font)
{
    ZENTRO_REPORT("Dynamic Font Rendering is not supported on this platform!", kLogModeError, font.GetInstanceID());
}

GlyphBackEnd& GetGlyphBackEnd()
{
    static DynamicFontNull nullBackEnd;
    return gBackEnd != nullptr ? *gBackEnd : nullBackEnd;
}

void SetGlyphBackEnd(GlyphBackEnd* backEnd)
{
    gBackEnd = backEnd;
}
