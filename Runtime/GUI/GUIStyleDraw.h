#pragma once
// The native drawing of the immediate-mode GUI's styles: text through the cached text meshes of
// the font (the built-in "Arial.ttf" when none is given), measured and placed in a rectangle by
// the alignment, in the transforms the clip stack set, with the GUI text material (cut to the GUI
// clip rectangle). The drawing globals (colours, enabled) are set by the managed GUI state. Main
// thread only.

#include <cstdint>

#include "Runtime/GUI/TextUtil.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

class Font;

struct GUIDrawState
{
    ColorRGBAf color{1, 1, 1, 1};
    ColorRGBAf backgroundColor{1, 1, 1, 1};
    ColorRGBAf contentColor{1, 1, 1, 1};
    bool enabled = true;
    // The default font (the skin's); null selects the built-in font.
    int32_t defaultFontID = 0;
    // Set once the built-in font was looked up and is missing: it is reported once, not asked again.
    bool builtinFontMissing = false;
};
GUIDrawState& GetGUIDrawState();

// The font a style draws with: its own, else the default font, else the built-in one (null when the
// built-in resources lack it, which is reported the first time).
Font* ResolveGUIFont(Font* font);
// The text block's size; wrapWidth 0 lays the text out on its own lines only.
Vector2f CalcGUITextSize(const UTF16String& text, Font* font, int32_t fontSize, int32_t fontStyle, float wrapWidth);
// The font's line height at the size, for the style's line height.
float GUILineHeight(Font* font, int32_t fontSize);
// The cursor's position before the character at the index, and the index nearest to a point, in the
// text block laid out upper left in the rectangle.
Vector2f GetGUICursorPosition(const Rectf& rect, const UTF16String& text, Font* font, int32_t fontSize,
                              int32_t fontStyle, float wrapWidth, int32_t index);
int32_t GetGUICursorIndex(const Rectf& rect, const UTF16String& text, Font* font, int32_t fontSize, int32_t fontStyle,
                          float wrapWidth, const Vector2f& point);
// Draws the text in the rectangle with the alignment (0 upper left to 8 lower right).
void DrawGUIText(const Rectf& rect, const UTF16String& text, Font* font, int32_t fontSize, int32_t fontStyle,
                 int32_t alignment, float wrapWidth, const ColorRGBAf& color);
