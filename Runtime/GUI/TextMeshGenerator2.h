#pragma once
// The cached text meshes of the immediate-mode GUI: one string laid out with one font, anchor,
// wrap width, tab size, size and style becomes a mesh of glyph quads, with the block size, the pen
// position before every character and the block's offset in a rectangle. Entries live in one
// process-wide cache, looked up by all their inputs; the player loop releases those unused for 6
// frames, and font atlas rebuilds and level changes flush it. GUI pixels: x right, y down.
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GUI/TextUtil.h"
#include "Runtime/Math/Vector2f.h"

class Font;
class Mesh;
struct ChannelBindings;

class TextMeshGenerator2
{
public:
    // Characters laid out at most: 4 x (n + 1) vertices must fit 16-bit indices.
    static constexpr int32_t kMaxCharacters = 16382;
    // Frames an entry may stay unused before the release.
    static constexpr int32_t kFramesKept = 6;
    // The lookup anchor that matches entries of every anchor.
    static constexpr int32_t kAnyAnchor = 9;

    // The cache entry for the inputs, found or newly made; font null means the built-in font.
    static TextMeshGenerator2& GetCached(const UTF16String& text, Font* font, int32_t anchor, float wordWrapWidth,
                                         float tabSize, int32_t fontSize, int32_t fontStyle);
    static void GarbageCollect();
    static void Flush();
    static size_t GetCacheSize();

    // Draws submesh 0 with the GUI's applied pass and marks the entry used.
    void Render(const ChannelBindings& channels);
    Vector2f GetTextOffset(float x, float y, float width, float height) const;
    Vector2f GetCursorPosition(float x, float y, float width, float height, int32_t index) const;
    int32_t GetCursorIndex(float x, float y, float width, float height, const Vector2f& position) const;
    Font* GetFont() const;

    const Vector2f& GetBlockSize() const { return m_BlockSize; }
    const Vector2f& GetBlockOffset() const { return m_BlockOffset; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    Mesh* GetMesh() const { return m_Mesh; }
    int32_t GetAnchor() const { return m_Anchor; }
    int32_t GetLastUsedFrame() const { return m_LastUsedFrame; }

    TextMeshGenerator2(const UTF16String& text, PPtr<Font> font, int32_t anchor, float wordWrapWidth, float tabSize,
                       int32_t fontSize, int32_t fontStyle);
    ~TextMeshGenerator2();
    TextMeshGenerator2(const TextMeshGenerator2&) = delete;
    TextMeshGenerator2& operator=(const TextMeshGenerator2&) = delete;

private:
    void Generate();
    float LineHeight(Font& font) const;

    float m_WordWrapWidth;
    int32_t m_Anchor;
    float m_TabSize;
    PPtr<Font> m_Font;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    Vector2f m_BlockOffset;
    Vector2f m_BlockSize;
    UTF16String m_Text;
    Mesh* m_Mesh = nullptr;
    int32_t m_MeshInstanceID = 0;
    std::vector<Vector2f> m_CursorPositions;
    int32_t m_LastUsedFrame = 0;
};
