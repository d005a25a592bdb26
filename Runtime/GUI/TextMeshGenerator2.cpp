/*
 * Lays text out as one quad per character and caches the result. GetCached finds an entry with the
 * same key or builds one and runs Generate, which fills the mesh, the cursor positions and the
 * block size; drawing and the cursor queries then only read these. Stored positions are relative
 * to the anchor, so GetTextOffset has to be added to place them in a rectangle. The cache owns the
 * entries: a returned reference must not be kept across GarbageCollect or Flush.
 */
#include "Runtime/GUI/TextMeshGenerator2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Hidden, not saved, not unloaded: an engine-made object.
constexpr int32_t kHiddenEngineObject = 13;
constexpr uint32_t kTextChannels = (1u << kVertexChannelVertex) | (1u << kVertexChannelUV0);

std::vector<TextMeshGenerator2*>& Cache()
{
    // The vector is not deleted, so it outlasts static destruction at exit; Flush releases the
    // entries.
    static std::vector<TextMeshGenerator2*>* cache = new std::vector<TextMeshGenerator2*>;
    return *cache;
}

// Without a time manager the frame stays 0, so entries do not age.
int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Halves go up: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
float Round(float value)
{
    return std::floor(value + 0.5f);
}

// Anchors run row by row, so 0 is left, 1 centre and 2 right: anchor 5 is in column 2.
int32_t Column(int32_t anchor)
{
    return anchor % 3;
}

// Can still be null when the built-in font is missing too, so callers test it.
Font* ResolveFont(PPtr<Font> font)
{
    Font* resolved = font.Resolve();
    return resolved != nullptr ? resolved : GetBuiltinArialFont();
}

// The working arrays of one generation: four positions and uvs per character, one cursor each.
struct Layout
{
    // Character i owns elements 4 * i to 4 * i + 3.
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    // Points at the generator's own array, so Move shifts the final cursors in place.
    std::vector<Vector2f>* cursors;

    // All four corners fall on one point: white space keeps its place in the numbering but covers
    // no area.
    void SetQuadAt(int32_t i, float x, float y)
    {
        for (int k = 0; k < 4; ++k)
            positions[size_t(4 * i + k)] = Vector3f(x, y, 0.0f);
    }
    // Characters first..last (both included) moved by (dx, dy), vertices and cursors.
    void Move(int32_t first, int32_t last, float dx, float dy)
    {
        // A range with last = first - 1, as for a tab at the start of a line, moves nothing.
        for (int32_t i = first; i <= last; ++i)
        {
            for (int k = 0; k < 4; ++k)
            {
                positions[size_t(4 * i + k)].x += dx;
                positions[size_t(4 * i + k)].y += dy;
            }
            (*cursors)[size_t(i)].x += dx;
            (*cursors)[size_t(i)].y += dy;
        }
    }
};
}

TextMeshGenerator2::TextMeshGenerator2(const UTF16String& text, PPtr<Font> font, int32_t anchor, float wordWrapWidth,
                                       float tabSize, int32_t fontSize, int32_t fontStyle)
    : m_WordWrapWidth(wordWrapWidth), m_Anchor(anchor), m_TabSize(tabSize), m_Font(font), m_FontSize(fontSize),
      m_FontStyle(fontStyle), m_Text(text), m_LastUsedFrame(CurrentFrame())
{
}

TextMeshGenerator2::~TextMeshGenerator2()
{
    // The player's shut-down deletes every object before the graphics services flush this cache:
    // a mesh that is gone already is not deleted twice.
    if (m_Mesh != nullptr && InstanceIDToObject(m_MeshInstanceID) == m_Mesh)
        Object::DestroyObject(m_Mesh);
}

TextMeshGenerator2& TextMeshGenerator2::GetCached(const UTF16String& text, Font* font, int32_t anchor,
                                                  float wordWrapWidth, float tabSize, int32_t fontSize,
                                                  int32_t fontStyle)
{
    if (font == nullptr)
        font = GetBuiltinArialFont();
    bool overridden = false;
    if (font == nullptr || !font->IsDynamic())
    {
        // Size and style are zeroed before the search, so requests for sizes 12 and 20 of a
        // non-dynamic font share one entry. The flag is used only after a miss, so the warning
        // comes when an entry is made and not on every draw.
        overridden = fontSize != 0 || fontStyle != 0;
        fontSize = fontStyle = 0;
    }
    const int32_t fontID = font != nullptr ? font->GetInstanceID() : 0;
    const int32_t frame = CurrentFrame();
    // The key is compared exactly, floats included, with the text last because it costs the most.
    // kAnyAnchor accepts an entry of whatever anchor, which suits callers that do not depend on
    // the alignment.
    for (TextMeshGenerator2* entry : Cache())
        if (entry->m_Font.GetInstanceID() == fontID && (anchor == kAnyAnchor || entry->m_Anchor == anchor) &&
            entry->m_WordWrapWidth == wordWrapWidth && entry->m_TabSize == tabSize &&
            entry->m_FontSize == fontSize && entry->m_FontStyle == fontStyle && entry->m_Text == text)
        {
            entry->m_LastUsedFrame = frame;
            return *entry;
        }
    if (overridden)
        ZENTRO_REPORT("Font size and style overrides are only supported for dynamic fonts.", kLogModeScriptingWarning,
                      fontID);
    auto* entry = new TextMeshGenerator2(text, PPtr<Font>(font), anchor == kAnyAnchor ? 0 : anchor, wordWrapWidth,
                                         tabSize, fontSize, fontStyle);
    // Completed before it joins the cache, so a search cannot find an entry without its layout.
    entry->Generate();
    Cache().push_back(entry);
    return *entry;
}

size_t TextMeshGenerator2::GetCacheSize()
{
    return Cache().size();
}

void TextMeshGenerator2::GarbageCollect()
{
    std::vector<TextMeshGenerator2*>& cache = Cache();
    const int32_t frame = CurrentFrame();
    // Runs backwards because erase shifts only the entries behind i, which were already visited.
    // An entry last used in frame 100 can go from frame 100 + kFramesKept on.
    for (size_t i = cache.size(); i-- > 0;)
        if (frame - cache[i]->m_LastUsedFrame >= kFramesKept)
        {
            delete cache[i];
            cache.erase(cache.begin() + std::ptrdiff_t(i));
        }
}

void TextMeshGenerator2::Flush()
{
    std::vector<TextMeshGenerator2*>& cache = Cache();
    for (size_t i = cache.size(); i-- > 0;)
        delete cache[i];
    cache.clear();
}

Font* TextMeshGenerator2::GetFont() const
{
    return ResolveFont(m_Font);
}

// Generate and GetCursorIndex both take the height from here, so the rows searched are the rows
// laid out.
float TextMeshGenerator2::LineHeight(Font& font) const
{
    return Round(font.GetLineSpacing(m_FontSize));
}

// Walks the characters once with a pen that moves right and, line by line, towards larger y. Each
// line is laid out from x = 0 and shifted for its alignment only when it ends, since its width is
// not known earlier. Wrapping is found after a glyph was placed and is mended by moving the last
// word down.
void TextMeshGenerator2::Generate()
{
    Font* font = GetFont();
    int32_t n = m_Text.length;
    if (n > kMaxCharacters)
    {
        // More would need indices past 65535: the rest of the text is not laid out.
        ZENTRO_REPORT(FormatString("A GUI text of %d characters is cut to its first %d (font '%s')", n,
                                   kMaxCharacters, font != nullptr ? font->GetName() : ""),
                      kLogModeScriptingWarning, font != nullptr ? font->GetInstanceID() : 0);
        // m_Text keeps its full length, so the entry is still found by the uncut text.
        n = kMaxCharacters;
    }
    const uint16_t* text = m_Text.data;
    if (font != nullptr && n > 0)
        font->CacheCharacters(text, size_t(n), m_FontSize, m_FontStyle);

    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(Object::ProduceInstance<Mesh>(kMemBaseObject, kCreationModeNormal));
        Object::AllocateAndRegisterInstanceID(m_Mesh);
        // Kept beside the pointer, because the destructor cannot ask a mesh that may be gone for
        // its ID.
        m_MeshInstanceID = m_Mesh->GetInstanceID();
        m_Mesh->Reset();
        m_Mesh->OnLoadedOrCreated(kCreatedAtRuntime);
        m_Mesh->SetHideFlags(kHiddenEngineObject);
    }
    else
        m_Mesh->Clear(false);

    Layout layout;
    // One slot more than there are characters, for the cursor behind the last one: "abc" gets 16
    // vertices and 4 cursors.
    layout.positions.assign(size_t(4 * (n + 1)), Vector3f(0, 0, 0));
    layout.uvs.assign(size_t(4 * (n + 1)), Vector2f(0, 0));
    m_CursorPositions.assign(size_t(n + 1), Vector2f(0, 0));
    layout.cursors = &m_CursorPositions;
    std::vector<uint16_t> indices;
    indices.reserve(size_t(6 * n));

    const float h = font != nullptr ? LineHeight(*font) : 0.0f;
    const bool wrapping = m_WordWrapWidth != 0.0f;
    const bool kerning = font != nullptr && font->HasKerning();
    // Anchors above 8 get no column, so their lines are not shifted.
    const int32_t column = m_Anchor <= 8 ? Column(m_Anchor) : -1;
    // lineWidth ends at the last visible glyph or tab, and trailingWhite holds the spaces after
    // it. breakX is the line's width if it is broken at the last white space, afterBreakX the pen
    // position behind that space, and wordWidth the advance since then.
    float penX = 0, penY = 0, lineWidth = 0, widest = 0, trailingWhite = 0, breakX = 0, afterBreakX = 0, wordWidth = 0;
    int32_t lineStart = 0, lastBreak = 0;

    // A centred line of width 25 moves by Round(-12.5) = -12, a right-aligned one by the full -25.
    auto align = [&](int32_t first, int32_t last, float width) {
        if (column == 2)
            layout.Move(first, last, -width, 0);
        else if (column == 1)
            layout.Move(first, last, Round(-0.5f * width), 0);
    };

    for (int32_t i = 0; i <= n; ++i)
    {
        // Taken before the character is placed; a later Move corrects it when the line is aligned
        // or wrapped.
        m_CursorPositions[size_t(i)] = Vector2f(penX, penY);
        // The end of the text counts as a line feed, which closes the last line. Even an empty
        // text is therefore one line high, and "a" with a line feed is two.
        const uint16_t c = i < n ? text[i] : 10;
        if (i == n || c == 10)
        {
            layout.SetQuadAt(i, penX, penY);
            // Trailing spaces are not in lineWidth, so in a right-aligned line they hang over the
            // edge and the visible text ends on it.
            align(lineStart, i, lineWidth);
            lastBreak = i + 1;
            widest = std::max(widest, lineWidth);
            penY += h;
            lineStart = i + 1;
            penX = trailingWhite = lineWidth = 0;
            continue;
        }
        if (c == 32)
        {
            layout.SetQuadAt(i, penX, penY);
            lastBreak = i + 1;
            // Only the first space of a run sets the break, so a wrapped line's width leaves out
            // the whole run.
            if (trailingWhite == 0)
                breakX = penX;
            const float advance = font != nullptr ? font->GetGlyphAdvance(32, m_FontSize, m_FontStyle) : 0.0f;
            penX += advance;
            trailingWhite += advance;
            afterBreakX = penX;
            wordWidth = 0;
            continue;
        }
        if (c == 9)
        {
            if (trailingWhite == 0)
                breakX = penX;
            // The next stop strictly beyond the pen: with a tab size of 16, 0 goes to 16, 16 to 32
            // and 20 to 32.
            const float stop = m_TabSize * (std::floor(penX / m_TabSize) + 1.0f);
            // A tab that would pass the wrap width ends the line, and the new one starts one tab
            // in.
            if (wrapping && stop > m_WordWrapWidth)
            {
                align(lineStart, i - 1, lineWidth);
                widest = std::max(widest, lineWidth);
                penX = lineWidth = m_TabSize;
                penY += h;
                lineStart = i + 1;
            }
            else
            {
                // Unlike spaces, a tab counts as line width at once. Spaces before it are covered
                // by the stop, hence the zero trailingWhite below.
                penX = lineWidth = afterBreakX = stop;
                wordWidth = 0;
            }
            layout.SetQuadAt(i, penX, penY);
            lastBreak = i + 1;
            trailingWhite = 0;
            continue;
        }

        Rectf vert, uv;
        bool flipped = false;
        float advance = 0.0f;
        if (font != nullptr)
        {
            font->GetGlyphRects(c, m_FontSize, m_FontStyle, vert, uv, flipped);
            advance = Round(font->GetGlyphAdvance(c, m_FontSize, m_FontStyle));
            if (kerning && i > 0)
                if (const float* k = font->FindKerning(text[i - 1], c))
                {
                    float extra = *k;
                    // Kerning is scaled from the font's own size to the requested one: -1 at size
                    // 16 becomes -2 at size 32. Size 0 leaves it unscaled.
                    if (m_FontSize != 0 && font->GetFontSize() != 0)
                        extra = Round(extra * float(m_FontSize) / float(font->GetFontSize()));
                    penX += extra;
                }
        }
        const float vx = Round(vert.x), vy = Round(vert.y), vw = Round(vert.width), vh = Round(vert.height);
        const size_t b = size_t(4 * i);
        // The rectangle's y counts against the pen's, so it is subtracted. A pen at (10, 0) and a
        // rectangle of x 1, y -2, width 8, height -10 put corner 0 at (11, 2) and corner 2 at (19,
        // 12).
        layout.positions[b + 0] = Vector3f(penX + vx, penY - vy, 0);
        layout.positions[b + 1] = Vector3f(penX + vx + vw, penY - vy, 0);
        layout.positions[b + 2] = Vector3f(penX + vx + vw, penY - vy - vh, 0);
        layout.positions[b + 3] = Vector3f(penX + vx, penY - vy - vh, 0);
        layout.uvs[b + 1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
        layout.uvs[b + 3] = Vector2f(uv.x, uv.y);
        // A flipped glyph trades the uvs of corners 0 and 2, which mirrors its image about the
        // diagonal through 1 and 3.
        layout.uvs[b + 0] = flipped ? Vector2f(uv.x + uv.width, uv.y) : Vector2f(uv.x, uv.y + uv.height);
        layout.uvs[b + 2] = flipped ? Vector2f(uv.x, uv.y + uv.height) : Vector2f(uv.x + uv.width, uv.y);
        const uint16_t base = uint16_t(b);
        // Two triangles per glyph: character 2 has base 8 and gives 9, 10, 8 and 10, 11, 8.
        const uint16_t quad[6] = {uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                  uint16_t(base + 3), base};
        indices.insert(indices.end(), quad, quad + 6);

        // Take width 50, letters of 10, a space of 5 and "aaa bbb". The second b would end at 55,
        // so the first line closes with breakX 30, both b glyphs move left by afterBreakX 35 and
        // down one line, and the pen goes from 45 to 10.
        if (wrapping && penX + advance > m_WordWrapWidth)
        {
            if (lastBreak == lineStart)
            {
                // No space or tab since the line began: the glyph itself moves down.
                wordWidth = 0;
                // Makes this glyph the whole moved word: the sixth of six letters 10 wide, at
                // width 50, starts the next line at x = 0.
                lastBreak = i;
                breakX = afterBreakX = penX;
            }
            align(lineStart, lastBreak - 1, breakX);
            layout.Move(lastBreak, i, -afterBreakX, h);
            widest = std::max(widest, breakX);
            lineStart = lastBreak;
            penX -= afterBreakX;
            penY += h;
            lineWidth = wordWidth;
            afterBreakX = trailingWhite = 0;
        }
        penX += advance;
        wordWidth += advance;
        // Spaces join the line's width only now that a visible glyph follows them.
        lineWidth += trailingWhite + advance;
        trailingWhite = 0;
    }

    m_BlockSize.y = penY;
    // The block's left edge relative to the anchor: half the widest line to the left when centred,
    // all of it when right-aligned.
    m_BlockOffset = Vector2f(column == 1 ? -Round(widest * 0.5f) : column == 2 ? -Round(widest) : 0.0f, 0.0f);
    m_BlockSize.x = Round(widest);

    const uint32_t vertexCount = uint32_t(4 * (n + 1));
    m_Mesh->ResizeVertices(vertexCount, kTextChannels);
    VertexData& data = m_Mesh->GetVertexData();
    auto* positions = static_cast<uint8_t*>(data.GetChannelPointer(kVertexChannelVertex));
    auto* uvs = static_cast<uint8_t*>(data.GetChannelPointer(kVertexChannelUV0));
    const uint32_t positionStride = data.GetChannelStride(kVertexChannelVertex);
    const uint32_t uvStride = data.GetChannelStride(kVertexChannelUV0);
    // Copied one by one with the stride, since the channels may be interleaved in the mesh.
    for (uint32_t v = 0; v < vertexCount && positions != nullptr && uvs != nullptr; ++v)
    {
        std::memcpy(positions + size_t(v) * positionStride, &layout.positions[v], sizeof(Vector3f));
        std::memcpy(uvs + size_t(v) * uvStride, &layout.uvs[v], sizeof(Vector2f));
    }
    m_Mesh->SetIndices(indices.data(), indices.size(), 0, 0);
    m_Mesh->SetChannelsDirty(m_Mesh->GetChannelMask(), true);
}

void TextMeshGenerator2::Render(const ChannelBindings& channels)
{
    // Drawing counts as use, so a mesh that is still drawn is not collected.
    m_LastUsedFrame = CurrentFrame();
    if (m_Mesh == nullptr || m_Mesh->GetSubMeshCount() == 0)
        return;
    const SubMesh& subMesh = m_Mesh->GetSubMeshes()[0];
    // Text of white space alone has vertices but no indices.
    if (subMesh.indexCount == 0)
        return;
    uint32_t missing = 0;
    if (VBO* vbo = m_Mesh->GetSharedVBO(channels.sourceMap, missing))
        vbo->DrawVBO(channels, subMesh.firstByte, subMesh.indexCount, false, subMesh.triangleCount,
                     subMesh.firstVertex, subMesh.vertexCount, missing);
}

Vector2f TextMeshGenerator2::GetTextOffset(float x, float y, float width, float height) const
{
    if (m_Anchor > 8)
        return Vector2f(0, 0);
    const float H = m_BlockSize.y;
    const int32_t column = Column(m_Anchor), row = m_Anchor / 3;
    // The lines were already shifted by their own widths, so x is only the rectangle's left,
    // middle or right. With anchor 4, a rectangle at (10, 20) of 100 x 50 and a block 30 high, the
    // offset is (60, 30).
    const float ox = column == 0 ? Round(x) : column == 1 ? Round(x + width * 0.5f) : Round(x + width);
    const float oy = row == 0 ? Round(y) : row == 1 ? Round(y + (height - H) * 0.5f) : Round(y + height - H);
    return Vector2f(ox, oy);
}

Vector2f TextMeshGenerator2::GetCursorPosition(float x, float y, float width, float height, int32_t index) const
{
    const int32_t last = int32_t(m_CursorPositions.size()) - 1;
    // A negative index gives the first cursor, one past the end the cursor behind the last
    // character.
    index = std::clamp(index, 0, std::max(last, 0));
    const Vector2f offset = GetTextOffset(x, y, width, height);
    const Vector2f at = m_CursorPositions.empty() ? Vector2f(0, 0) : m_CursorPositions[size_t(index)];
    return Vector2f(offset.x + at.x, offset.y + at.y);
}

int32_t TextMeshGenerator2::GetCursorIndex(float x, float y, float width, float height, const Vector2f& position) const
{
    if (m_CursorPositions.empty())
        return 0;
    const Vector2f offset = GetTextOffset(x, y, width, height);
    const Vector2f target(position.x - offset.x, position.y - offset.y);
    Font* font = GetFont();
    const float h = font != nullptr ? LineHeight(*font) : 0.0f;
    const std::vector<Vector2f>& cursors = m_CursorPositions;
    const int32_t n = int32_t(cursors.size()) - 1;
    // A binary search, which relies on the cursors being in reading order: rows downwards, and x
    // rising within a row.
    int32_t low = 0, high = n;
    while (low <= high)
    {
        const int32_t m = (low + high) / 2;
        const Vector2f& at = cursors[size_t(m)];
        // A row reaches from at.y up to, but not including, at.y + h.
        if (target.y - h >= at.y)
        {
            low = m + 1;
            continue;
        }
        if (target.y < at.y)
        {
            high = m - 1;
            continue;
        }
        const Vector2f& next = cursors[size_t(m < n ? m + 1 : m)];
        // A neighbour on another row counts as very far away, so a point beside the line's end
        // stays on this row. Within a row the midpoint decides: between cursors at 10 and 20, x =
        // 14 gives the first and 16 the second.
        const float nextX = next.y != at.y ? 10000.0f : next.x;
        if (target.x > (at.x + nextX) * 0.5f)
        {
            low = m + 1;
            continue;
        }
        const Vector2f& previous = cursors[size_t(m > 0 ? m - 1 : 0)];
        const float previousX = previous.y != at.y ? -10000.0f : previous.x;
        if (target.x < (at.x + previousX) * 0.5f)
        {
            high = m - 1;
            continue;
        }
        return m;
    }
    // No cursor matched: high is the last one before the point. Below the text that is the final
    // cursor; above it high is -1 and becomes 0.
    return high < 0 ? 0 : high;
}
