#pragma once
// The font asset (class 128): a glyph texture, a material to draw it with and a glyph table that
// places each character's quad and texture rectangle. Rect fonts store one record per glyph, grid
// fonts cut their texture into equal cells, and dynamic fonts (m_ConvertCase -2) render glyphs at
// run time through the glyph back end (DynamicFontNull.h) into an Alpha8 atlas that grows from
// 256 x 256 to 4096 x 4096. Main thread only, except the transfer passes.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rectf.h"

class Texture;
class Texture2D;
namespace Zentro
{
class Material;
}

// One glyph. Only index, uv, vert and width are stored in files.
struct CharacterInfo
{
    int32_t index = -1;
    Rectf uv;
    // Placement relative to the pen in font units, y up: a glyph normally has a negative height.
    Rectf vert;
    float width = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    uint32_t lastUsedFrame = 0;
    // Rows and columns exchanged in the texture (dynamic fonts store wide glyphs upright).
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The two characters of a kerning pair as the text holds them.
struct KerningPair
{
    uint16_t first = 0;
    uint16_t second = 0;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct IntRect
{
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class Font : public NamedObject
{
public:
    static constexpr int32_t kClassID = ClassID::kFont;
    static constexpr int32_t kDynamicFont = -2;
    static constexpr uint32_t kMaxAtlasSize = 4096;

    using KerningValues = std::vector<std::pair<KerningPair, float>>;
    using PerCharacterKerning = std::vector<std::pair<int32_t, float>>;
    using CharacterInfos = std::vector<CharacterInfo>;
    // Free corners ordered by x + y, then x.
    struct CornerOrder
    {
        bool operator()(const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) const
        {
            const int64_t sa = int64_t(a.first) + a.second, sb = int64_t(b.first) + b.second;
            return sa != sb ? sa < sb : a.first < b.first;
        }
    };
    using FreeCorners = std::set<std::pair<int32_t, int32_t>, CornerOrder>;

    Font(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    void Reset() override;
    void OnLoadedOrCreated(int32_t mode) override;
    ZENTRO_DECLARE_TRANSFER()

    static void RegisterClassInfo();

    // --- Glyphs (characters as UTF-16 code units; size and style 0 = the font's own) ---
    int32_t GetGlyphIndex(int32_t character) const;
    void GetGlyphRects(int32_t character, int32_t size, int32_t style, Rectf& vert, Rectf& uv, bool& flipped) const;
    float GetGlyphAdvance(int32_t character, int32_t size, int32_t style) const;
    float GetTabAdvance() const;
    // Also stamps the found glyph as used in this frame.
    bool HasGlyph(int32_t character, int32_t size, int32_t style);
    float GetLineSpacing(int32_t size) const;
    float GetTexelSize() const;
    // The entry for (previous, current), compared by their low 8 bits; null when there is none.
    const float* FindKerning(uint16_t previous, uint16_t current) const;
    bool HasKerning() const { return !m_KerningValues.empty(); }
    void RebuildGlyphLookup();

    // --- Dynamic atlas ---
    bool CacheCharacters(const uint16_t* characters, size_t count, int32_t size, int32_t style);
    bool ResetAtlas();
    bool AddGlyphToAtlas(uint16_t character, int32_t size, int32_t style);
    bool IsAtlasRectFree(const IntRect& rect) const;
    void StoreGlyph(const Rectf& uv, const Rectf& vert, float advance, uint16_t character, bool flipped, int32_t size,
                    int32_t style);

    // --- Fields ---
    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    bool IsGridFont() const { return m_GridFont; }
    int32_t GetConvertCase() const { return m_ConvertCase; }
    int32_t GetFontSize() const { return m_FontSize; }
    uint32_t GetDefaultStyle() const { return m_DefaultStyle; }
    PPtr<Zentro::Material> GetDefaultMaterial() const { return m_DefaultMaterial; }
    PPtr<Texture> GetTexture() const { return m_Texture; }
    const CharacterInfos& GetCharacterRects() const { return m_CharacterRects; }
    const std::vector<std::string>& GetFontNames() const { return m_FontNames; }
    uint32_t GetAtlasWidth() const { return m_AtlasWidth; }
    uint32_t GetAtlasHeight() const { return m_AtlasHeight; }
    const std::vector<IntRect>& GetUsedRects() const { return m_UsedRects; }
    const FreeCorners& GetFreeCorners() const { return m_FreeCorners; }

    // Setters for fonts made by code (tests, tools); call RebuildGlyphLookup after the table.
    void SetGridFont(bool grid) { m_GridFont = grid; }
    void SetConvertCase(int32_t convertCase) { m_ConvertCase = convertCase; }
    void SetAsciiStartOffset(int32_t offset) { m_AsciiStartOffset = offset; }
    void SetFontCount(int32_t x, int32_t y) { m_FontCountX = x, m_FontCountY = y; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    void SetKerning(float kerning) { m_Kerning = kerning; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    void SetDefaultMaterial(PPtr<Zentro::Material> material) { m_DefaultMaterial = material; }
    CharacterInfos& GetWritableCharacterRects() { return m_CharacterRects; }
    KerningValues& GetWritableKerningValues() { return m_KerningValues; }
    PerCharacterKerning& GetWritablePerCharacterKerning() { return m_PerCharacterKerning; }
    void SetFontNames(const std::vector<std::string>& names) { m_FontNames = names; }
    void SetAtlasSize(uint32_t width, uint32_t height) { m_AtlasWidth = width, m_AtlasHeight = height; }

protected:
    ~Font() override;

private:
    // Size equal to the font's own counts as 0; overrides on a font that is not dynamic are
    // reported and dropped.
    void ApplyOverrides(int32_t& size, int32_t& style) const;
    const CharacterInfo* FindCharacter(int32_t index, int32_t size, int32_t style) const;
    const CharacterInfo* FindInCache(int32_t index, int32_t size, int32_t style) const;
    void InsertIntoCache(const CharacterInfo& info);
    Texture2D* GetAtlasTexture() const;
    void UploadToAtlas(Texture2D& texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height);

    KerningValues m_KerningValues;
    PerCharacterKerning m_PerCharacterKerning;
    std::vector<std::pair<int32_t, float>> m_GridCharacterKerning;
    float m_Kerning = 1.0f;
    float m_LineSpacing = 0.1f;
    int32_t m_AsciiStartOffset = 0;
    int32_t m_FontCountX = 16;
    int32_t m_FontCountY = 16;
    int32_t m_FontSize = 0;
    int32_t m_ConvertCase = 0;
    PPtr<Zentro::Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    bool m_GridFont = true;
    CharacterInfos m_CharacterRects;
    CharacterInfos m_CharacterCache;
    CharacterInfo m_AsciiCharacters[256];
    std::vector<char> m_FontData;
    std::vector<std::string> m_FontNames;
    std::vector<IntRect> m_UsedRects;
    FreeCorners m_FreeCorners;
    FreeCorners::iterator m_CornerCursor;
    uint32_t m_AtlasWidth = 256;
    uint32_t m_AtlasHeight = 256;
    int32_t m_GlyphPadding = 1;
    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    // One report of a texture narrower than the grid has columns.
    mutable bool m_ReportedNarrowTexture = false;
};

// The built-in font "Arial.ttf", fetched once and kept; null when the resources lack it.
Font* GetBuiltinArialFont();
