/*
 * Turns characters into quads, texture rectangles and advances for text drawing, from a uniform
 * grid, a stored glyph table or an atlas filled at run time. A glyph query maps the character
 * through GetGlyphIndex; a grid font then computes the cell, while other fonts look up index, size
 * and style in a 256-entry direct table or a sorted cache. Both lookups hold copies of
 * m_CharacterRects, so RebuildGlyphLookup must follow a change to that table, except in
 * StoreGlyph, which updates both. A dynamic font needs CacheCharacters before the queries; when
 * the atlas is full it is emptied and refilled, so rectangles read earlier become stale.
 */
#include "Runtime/Filters/Misc/Font.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Filters/Misc/DynamicFontNull.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// One byte per texel. The texture is created and its parts are uploaded with this same value, and
// UploadToAtlas counts its bytes on that basis.
constexpr int32_t kAlpha8 = 1;
constexpr const char* kOverridesMessage = "Font size and style overrides are only supported for dynamic fonts.";

// The cache's key order: index unsigned, then size and style signed.
bool CacheKeyBefore(const CharacterInfo& a, uint32_t index, int32_t size, int32_t style)
{
    // Unsigned order puts negative indices, which come from characters below m_AsciiStartOffset,
    // after the ordinary ones: -1 compares as 4294967295.
    if (uint32_t(a.index) != index)
        return uint32_t(a.index) < index;
    if (a.size != size)
        return a.size < size;
    return a.style < style;
}

// Kerning keys compare the low 8 bits of each character read as a signed byte, first then second;
// files store their pairs in this order and lookups rely on it.
bool KerningBefore(const KerningPair& a, const KerningPair& b)
{
    // The signed reading matters for characters from 0x80 up: 0xE9 becomes -23 and sorts before
    // 'A' (65). The high byte is ignored, so U+0141 and 'A' (0x41) share the same kerning entries.
    const int8_t af = int8_t(a.first & 0xFF), bf = int8_t(b.first & 0xFF);
    if (af != bf)
        return af < bf;
    return int8_t(a.second & 0xFF) < int8_t(b.second & 0xFF);
}

// Kept as an instance ID rather than a pointer, so a font destroyed in the meantime is not reached
// through a dangling pointer. 0 means none has been fetched yet.
int32_t gBuiltinFontID = 0;
}

template <class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The index passes through an unsigned value of the same width, so -1, the mark for "use the
    // position in the list", survives as 0xFFFFFFFF and comes back as -1.
    uint32_t stored = uint32_t(index);
    transfer.Transfer(stored, "index");
    index = int32_t(stored);
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(width, "width");
}

template <class TransferFunction>
void KerningPair::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

Font::Font(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // A fresh atlas has one place to start packing, its origin. The cursor is an iterator into
    // this very set, so it can only be set once the set holds the corner.
    m_FreeCorners.insert({0, 0});
    m_CornerCursor = m_FreeCorners.begin();
    GetGlyphBackEnd().SetupFont(*this);
}

Font::~Font()
{
    // The back end is told while the members still exist; they are destroyed only after this body
    // ends.
    GetGlyphBackEnd().CleanupFont(*this);
    if (gBuiltinFontID == GetInstanceID())
        gBuiltinFontID = 0;
}

void Font::RegisterClassInfo()
{
    // The base class goes first, unless it is registered already, because the entry below names
    // its class ID as the parent.
    if (Object::FindClassInfo(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClassInfo();
    Object::AddClassInfo(kClassID, NamedObject::kClassID, "Font", static_cast<int32_t>(sizeof(Font)),
                         &Object::ProduceInstance<Font>, false);
}

void Font::Reset()
{
    NamedObject::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
    m_FontCountX = 16;
    m_FontCountY = 16;
}

template <class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_FontCountX, "m_FontCountX");
    transfer.Transfer(m_FontCountY, "m_FontCountY");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_PerCharacterKerning, "m_PerCharacterKerning", 0x40000);
    // Must be read before the glyph table: IsDynamic() below tests m_ConvertCase to decide whether
    // the stored records are kept.
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // A dynamic font's glyph table is made at run time: an empty list is written, what is read is dropped.
    if (IsDynamic())
    {
        CharacterInfos none;
        transfer.Transfer(none, "m_CharacterRects", 1);
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects", 1);
    transfer.Transfer(m_Texture, "m_Texture", 1);
    transfer.TransferWithTypeString(m_KerningValues, "m_KerningValues", "map", 1);
    transfer.Transfer(m_GridFont, "m_GridFont", 1);
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", 1);
    transfer.Align();
    // The size is a float in the data but an integer in memory. Reading drops the fraction, so a
    // stored 13.7 becomes 13.
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", 1);
    if constexpr (TransferFunction::IsReading())
        m_FontSize = static_cast<int32_t>(fontSize);
    transfer.Transfer(m_Ascent, "m_Ascent", 1);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", 1);
    transfer.Transfer(m_FontNames, "m_FontNames", 1);
}
ZENTRO_IMPLEMENT_TRANSFER(Font)

void Font::OnLoadedOrCreated(int32_t mode)
{
    NamedObject::OnLoadedOrCreated(mode);
    // A grid of no columns or rows would divide by zero in every glyph lookup: such a font is
    // refused and draws as an empty rect font.
    if (m_GridFont && (m_FontCountX < 1 || m_FontCountY < 1))
    {
        std::string file;
        if (PersistentManager* persistent = PersistentManager::Instance())
            file = persistent->PathNameFromInstanceID(GetInstanceID());
        ZENTRO_REPORT(FormatString("Font '%s'%s%s is refused: a grid font needs at least one column and row "
                                   "(m_FontCountX %d, m_FontCountY %d)",
                                   GetName(), file.empty() ? "" : " in ", file.c_str(), m_FontCountX, m_FontCountY),
                      kLogModeError, GetInstanceID());
        // From here on the font takes the glyph table path. The lists are emptied before the
        // lookups are rebuilt below, so no old record or kerning value stays reachable.
        m_GridFont = false;
        m_CharacterRects.clear();
        m_PerCharacterKerning.clear();
        m_KerningValues.clear();
    }
    // Built anew on each load, sorted by glyph index instead of character so that GetGlyphAdvance
    // can search it with the index it already has. With an offset of 32, the factor for 'A' (65)
    // is filed under 33.
    m_GridCharacterKerning.clear();
    for (const auto& [character, factor] : m_PerCharacterKerning)
    {
        const int32_t key = character - m_AsciiStartOffset;
        auto at = std::lower_bound(m_GridCharacterKerning.begin(), m_GridCharacterKerning.end(), key,
                                   [](const std::pair<int32_t, float>& e, int32_t k) { return e.first < k; });
        // When a character occurs twice, its first factor is kept.
        if (at == m_GridCharacterKerning.end() || at->first != key)
            m_GridCharacterKerning.insert(at, {key, factor});
    }
    // Needs the final m_CharacterRects, so it follows both the transfer and the grid check above.
    RebuildGlyphLookup();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ZENTRO_REPORT("Font does not contain font names!", kLogModeError, GetInstanceID());
            m_FontNames.push_back("Arial");
        }
        // Names come first, so the back end is given at least one to load. The atlas is reset
        // after that, which also discards any glyph records and lookups made so far.
        GetGlyphBackEnd().LoadFont(*this);
        ResetAtlas();
    }
    // Text mesh components would rebuild here after a font changed; that class is not registered.
}

// ---- Glyph lookup ----

void Font::InsertIntoCache(const CharacterInfo& info)
{
    // Finds the first entry that does not sort before the new one. It is either an equal key or
    // the place where inserting keeps the order that FindInCache's binary search depends on.
    auto at = std::lower_bound(m_CharacterCache.begin(), m_CharacterCache.end(), info,
                               [](const CharacterInfo& a, const CharacterInfo& key) {
                                   return CacheKeyBefore(a, uint32_t(key.index), key.size, key.style);
                               });
    if (at != m_CharacterCache.end() && !CacheKeyBefore(info, uint32_t(at->index), at->size, at->style))
        return; // the record already there wins
    m_CharacterCache.insert(at, info);
}

void Font::RebuildGlyphLookup()
{
    // Slots without a glyph keep a default record, whose width of 0 is what HasGlyph takes as
    // missing.
    std::fill(std::begin(m_AsciiCharacters), std::end(m_AsciiCharacters), CharacterInfo());
    m_CharacterCache.clear();
    for (size_t position = 0; position < m_CharacterRects.size(); ++position)
    {
        CharacterInfo& info = m_CharacterRects[position];
        // The position is written back into the table itself, so it holds for later rebuilds too.
        // The third record, stored with -1, becomes index 2.
        if (info.index == -1)
            info.index = static_cast<int32_t>(position);
        // Records read from files have size and style 0, so indices 0 to 255 land here. A later
        // duplicate overwrites an earlier one in this table, whereas the cache keeps the first.
        if (uint32_t(info.index) < 256 && info.size == 0 && info.style == 0)
            m_AsciiCharacters[info.index] = info;
        else
            InsertIntoCache(info);
    }
}

const CharacterInfo* Font::FindCharacter(int32_t index, int32_t size, int32_t style) const
{
    // The result is never null in this range: an absent glyph yields its default record. Only
    // lookups that go to the cache can return null.
    if (uint32_t(index) < 256 && size == 0 && style == 0)
        return &m_AsciiCharacters[index];
    return FindInCache(index, size, style);
}

const CharacterInfo* Font::FindInCache(int32_t index, int32_t size, int32_t style) const
{
    auto at = std::lower_bound(m_CharacterCache.begin(), m_CharacterCache.end(), index,
                               [size, style](const CharacterInfo& a, int32_t key) {
                                   return CacheKeyBefore(a, uint32_t(key), size, style);
                               });
    // The binary search gives the nearest entry at or after the key, so all three parts must be
    // checked for equality. The returned pointer lasts only until the cache is next changed.
    if (at == m_CharacterCache.end() || uint32_t(at->index) != uint32_t(index) || at->size != size ||
        at->style != style)
        return nullptr;
    return &*at;
}

// Maps a character to its place in the glyph table or grid. With m_ConvertCase 1 and an offset of
// 32, 'a' (97) becomes 'A' (65) and then index 33. Other modes than 1 and 2, the dynamic one
// included, only subtract the offset, which matches the index StoreGlyph gives a new glyph.
int32_t Font::GetGlyphIndex(int32_t character) const
{
    // Case conversion sees only the character's low 8 bits, read as a signed byte.
    if (m_ConvertCase == 1)
        return int32_t(int8_t(ToUpperAscii(char(int8_t(character & 0xFF))))) - m_AsciiStartOffset;
    if (m_ConvertCase == 2)
        return int32_t(int8_t(ToLowerAscii(char(int8_t(character & 0xFF))))) - m_AsciiStartOffset;
    return character - m_AsciiStartOffset;
}

void Font::ApplyOverrides(int32_t& size, int32_t& style) const
{
    // StoreGlyph files the font's own size as 0, so requests must be changed the same way. With
    // m_FontSize 16, asking for 16 or for 0 finds the same record. This also lets a font that is
    // not dynamic accept its own size without a report.
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ZENTRO_REPORT(kOverridesMessage, kLogModeError, GetInstanceID());
        size = style = 0;
    }
}

void Font::GetGlyphRects(int32_t character, int32_t size, int32_t style, Rectf& vert, Rectf& uv, bool& flipped) const
{
    const int32_t index = GetGlyphIndex(character);
    if (m_GridFont)
    {
        // Cells are counted from the top left while v grows upward, hence the 1 - (row + 1) /
        // count. In a 16 x 16 grid, index 17 is column 1, row 1: its rectangle starts at u 0.0625,
        // v 0.875 and is 0.0625 wide and high.
        const uint32_t columns = uint32_t(m_FontCountX);
        const int16_t column = int16_t(uint32_t(index) % columns);
        const int16_t row = int16_t(uint32_t(index) / columns);
        const float countX = static_cast<float>(m_FontCountX), countY = static_cast<float>(m_FontCountY);
        vert = Rectf(0, 0, 1, -1);
        uv = Rectf(column / countX, 1.0f - (row + 1) / countY, 1.0f / countX, 1.0f / countY);
        flipped = false;
        return;
    }
    ApplyOverrides(size, style);
    if (const CharacterInfo* info = FindCharacter(index, size, style))
    {
        vert = info->vert;
        uv = info->uv;
        flipped = info->flipped;
        return;
    }
    // Reached only for keys outside the direct table, because FindCharacter returns a record for
    // all keys inside it.
    vert = uv = Rectf();
    flipped = false;
}

float Font::GetGlyphAdvance(int32_t character, int32_t size, int32_t style) const
{
    const int32_t index = GetGlyphIndex(character);
    if (m_GridFont)
    {
        // Grid quads are one unit wide, so m_Kerning alone is the advance of a cell without a
        // factor. A factor of 0.5 with m_Kerning 1 moves the pen half a cell.
        auto at = std::lower_bound(m_GridCharacterKerning.begin(), m_GridCharacterKerning.end(), index,
                                   [](const std::pair<int32_t, float>& e, int32_t k) { return e.first < k; });
        return at != m_GridCharacterKerning.end() && at->first == index ? at->second * m_Kerning : m_Kerning;
    }
    ApplyOverrides(size, style);
    const CharacterInfo* info = FindCharacter(index, size, style);
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

float Font::GetTabAdvance() const
{
    // Grid fonts measure the tab character itself (9), which may have its own factor; the others
    // use the advance of a space (32).
    return GetGlyphAdvance(m_GridFont ? 9 : 32, 0, 0);
}

bool Font::HasGlyph(int32_t character, int32_t size, int32_t style)
{
    const int32_t index = GetGlyphIndex(character);
    // The unsigned comparison also rejects negative indices. A 16 x 16 grid accepts 0 to 255.
    if (m_GridFont)
        return uint32_t(index) < uint32_t(m_FontCountX) * uint32_t(m_FontCountY);
    ApplyOverrides(size, style);
    CharacterInfo* found = nullptr;
    // FindCharacter would return the default record for an empty slot, so the width decides here
    // whether the slot is filled.
    if (uint32_t(index) < 256 && size == 0 && style == 0 && m_AsciiCharacters[index].width != 0.0f)
        found = &m_AsciiCharacters[index];
    else
        found = const_cast<CharacterInfo*>(FindInCache(index, size, style));
    if (found == nullptr)
        return false;
    found->lastUsedFrame = static_cast<uint32_t>(GetPlayerFrameCounter());
    return true;
}

float Font::GetLineSpacing(int32_t size) const
{
    // Line spacing is given for the font's own size and scales with the request: 0.1 at size 16
    // becomes 0.2 at size 32. Size 0 means the font's own, and a font size of 0 would divide by
    // zero, so both return the spacing unscaled.
    if (size != 0 && m_FontSize != 0)
        return static_cast<float>(size) * m_LineSpacing / static_cast<float>(m_FontSize);
    return m_LineSpacing;
}

float Font::GetTexelSize() const
{
    // The size of one texel in quad units is only worked out for grid fonts, whose quad is one
    // unit wide and covers one cell. A 256 texel texture with 16 columns has cells of 16 texels,
    // giving 0.0625.
    if (!m_GridFont)
        return 1.0f;
    Texture* texture = m_Texture.Resolve();
    if (texture == nullptr)
        if (Zentro::Material* material = m_DefaultMaterial.Resolve())
            texture = material->GetTexture(FastPropertyName::Init("_MainTex"));
    if (texture == nullptr)
    {
        ZENTRO_REPORT("Unable to find texture for font", kLogModeError, GetInstanceID());
        return 1.0f;
    }
    // The integer division gives 0 when there are fewer texels than columns, which would make the
    // result below infinite.
    const int32_t cellWidth = texture->GetDataWidth() / m_FontCountX;
    if (cellWidth <= 0)
    {
        if (!m_ReportedNarrowTexture)
            ZENTRO_REPORT(FormatString("Font '%s': its texture '%s' is %d texels wide, narrower than its %d grid "
                                       "columns; drawn at texel size 1",
                                       GetName(), texture->GetName(), texture->GetDataWidth(), m_FontCountX),
                          kLogModeError, GetInstanceID());
        m_ReportedNarrowTexture = true;
        return 1.0f;
    }
    return 1.0f / static_cast<float>(cellWidth);
}

const float* Font::FindKerning(uint16_t previous, uint16_t current) const
{
    const KerningPair key{previous, current};
    auto at = std::lower_bound(m_KerningValues.begin(), m_KerningValues.end(), key,
                               [](const std::pair<KerningPair, float>& e, const KerningPair& k) {
                                   return KerningBefore(e.first, k);
                               });
    // The key does not sort after the found entry's place, so an entry that sorts after the key
    // means there is no such pair.
    if (at == m_KerningValues.end() || KerningBefore(key, at->first))
        return nullptr;
    return &at->second;
}

// ---- Dynamic atlas ----

Texture2D* Font::GetAtlasTexture() const
{
    return dynamic_cast<Texture2D*>(m_Texture.Resolve());
}

void Font::UploadToAtlas(Texture2D& texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The byte count assumes tightly packed rows, so callers must remove any row padding first.
    GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), pixels, width * height, 0, x, y, width, height,
                                          kAlpha8, texture.GetActiveTextureColorSpace());
}

bool Font::ResetAtlas()
{
    // Glyph records go first, even on the paths that return false below, so no lookup can lead to
    // a rectangle in an atlas that is being replaced.
    m_CharacterRects.clear();
    RebuildGlyphLookup();
    // CacheCharacters doubles a side before calling, so 4096 arrives here as 8192. The sides are
    // put back to the limit, which lets a later call try again with less text.
    if (m_AtlasWidth > kMaxAtlasSize || m_AtlasHeight > kMaxAtlasSize)
    {
        ZENTRO_REPORT("Failed to generate dynamic font texture, because all the needed characters do not fit onto a "
                      "single texture. Try using less text or a smaller font size.",
                      kLogModeError, GetInstanceID());
        m_AtlasWidth = m_AtlasHeight = kMaxAtlasSize;
        return false;
    }
    Texture2D* texture = GetAtlasTexture();
    if (texture == nullptr)
        return false;
    texture->SetKeepOnReload(true);
    const int32_t width = static_cast<int32_t>(m_AtlasWidth), height = static_cast<int32_t>(m_AtlasHeight);
    if (texture->GetDataWidth() != width || texture->GetDataHeight() != height)
    {
        if (!texture->InitTexture(width, height, kAlpha8, 0, 1))
            return false;
        texture->RebuildMipMapsAndUpload();
    }
    const size_t bytes = size_t(width) * size_t(height);
    // Small atlases are cleared from the stack; a 256 x 256 one needs 65536 bytes and takes the
    // heap block, which is freed on return.
    uint8_t stackBlock[2000];
    std::unique_ptr<uint8_t[]> heapBlock;
    uint8_t* zeros = stackBlock;
    if (bytes >= sizeof(stackBlock))
    {
        heapBlock.reset(new uint8_t[bytes]);
        zeros = heapBlock.get();
    }
    std::memset(zeros, 0, bytes);
    // Old glyph pixels must be wiped, since only the glyph itself is uploaded later and its
    // padding relies on the texels already being 0.
    UploadToAtlas(*texture, zeros, 0, 0, width, height);
    m_FreeCorners.clear();
    m_FreeCorners.insert({0, 0});
    m_UsedRects.clear();
    // Clearing the set invalidated the old iterator, so the cursor must be set again before the
    // next glyph is placed.
    m_CornerCursor = m_FreeCorners.begin();
    TextMeshGenerator2::Flush();
    return true;
}

bool Font::IsAtlasRectFree(const IntRect& r) const
{
    // The sums are made in 64 bits so that a large position plus a size cannot overflow.
    if (r.x < 0 || r.y < 0 || int64_t(r.x) + r.width > int64_t(m_AtlasWidth) ||
        int64_t(r.y) + r.height > int64_t(m_AtlasHeight))
        return false;
    // Rectangles that merely touch do not overlap: with one used from x 0 and 10 wide, another may
    // start at x 10.
    for (const IntRect& used : m_UsedRects)
        if (r.x < used.x + used.width && used.x < r.x + r.width && r.y < used.y + used.height &&
            used.y < r.y + r.height)
            return false;
    return true;
}

void Font::StoreGlyph(const Rectf& uv, const Rectf& vert, float advance, uint16_t character, bool flipped,
                      int32_t size, int32_t style)
{
    CharacterInfo info;
    info.index = int32_t(character) - m_AsciiStartOffset;
    info.uv = uv;
    info.vert = vert;
    info.width = advance;
    // The same change as in ApplyOverrides; without it a glyph rendered at the font's own size
    // would never be found again.
    info.size = size == m_FontSize ? 0 : size;
    info.style = style;
    info.lastUsedFrame = static_cast<uint32_t>(GetPlayerFrameCounter());
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    // The lookups are updated in place with the test RebuildGlyphLookup uses, which saves a full
    // rebuild for each glyph.
    if (uint32_t(info.index) < 256 && info.size == 0 && info.style == 0)
        m_AsciiCharacters[info.index] = info;
    else
        InsertIntoCache(info);
}

bool Font::AddGlyphToAtlas(uint16_t character, int32_t size, int32_t style)
{
    RenderedGlyph glyph;
    const uint8_t* bitmap =
        GetGlyphBackEnd().RenderGlyph(*this, character, size, uint32_t(style) | m_DefaultStyle, glyph);
    // A glyph without a bitmap still gets a record, with zero advance, but takes no room in the
    // atlas.
    int32_t width = bitmap != nullptr ? glyph.width : 0;
    int32_t height = bitmap != nullptr ? glyph.height : 0;
    const float advance = bitmap != nullptr ? glyph.advance : 0.0f;
    const Rectf vert = bitmap != nullptr ? glyph.vert : Rectf();
    bool flipped = false;
    std::vector<uint8_t> copy;
    if (bitmap != nullptr && width > height)
    {
        // Stored upright: pixel (x, y) of the w x h bitmap goes to row w - 1 - x, column h - 1 - y.
        copy.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                copy[size_t(width - 1 - x) * size_t(height) + size_t(height - 1 - y)] =
                    bitmap[size_t(y) * size_t(glyph.pitch) + size_t(x)];
        std::swap(width, height);
        flipped = true;
        bitmap = copy.data();
    }
    else if (bitmap != nullptr && glyph.pitch > width)
    {
        // The rows carry padding; they are packed because UploadToAtlas expects exactly width
        // bytes per row.
        copy.resize(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&copy[size_t(y) * size_t(width)], bitmap + size_t(y) * size_t(glyph.pitch), size_t(width));
        bitmap = copy.data();
    }

    // The first pass runs from the cursor, where the last glyph left off; the second starts at the
    // first corner, to reach those passed over or inserted before the cursor.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        for (auto corner = m_CornerCursor; corner != m_FreeCorners.end(); ++corner)
        {
            // The padding is part of the reserved rectangle, which keeps neighbouring glyphs from
            // touching.
            IntRect rect{corner->first, corner->second, width + m_GlyphPadding, height + m_GlyphPadding};
            if (!IsAtlasRectFree(rect))
                continue;
            // Slides the rectangle toward x 0, one texel at a time, until it would hit a used one,
            // then does the same toward y 0. The last free position stays in rect, so gaps beside
            // the corner are filled.
            for (IntRect moved = rect; moved.x >= 1 && (--moved.x, IsAtlasRectFree(moved));)
                rect = moved;
            for (IntRect moved = rect; moved.y >= 1 && (--moved.y, IsAtlasRectFree(moved));)
                rect = moved;
            if (bitmap != nullptr)
            {
                if (Texture2D* texture = GetAtlasTexture(); texture != nullptr && width > 0 && height > 0)
                    UploadToAtlas(*texture, bitmap, rect.x, rect.y, width, height);
                m_UsedRects.push_back(rect);
                // The corner is taken from the set and two new ones appear, beside and beyond the
                // glyph. After the very first glyph the cursor is at the end of the set, so the
                // next search finds nothing in its first pass and succeeds from the start.
                m_CornerCursor = m_FreeCorners.erase(corner);
                m_FreeCorners.insert({rect.x + rect.width, rect.y});
                m_FreeCorners.insert({rect.x, rect.y + rect.height});
            }
            const float w = static_cast<float>(m_AtlasWidth), h = static_cast<float>(m_AtlasHeight);
            // The rectangle leaves out the padding and runs backwards in v. An 8 x 12 glyph at the
            // origin of a 256 x 256 atlas gets u 0, v 0.046875, width 0.03125 and height
            // -0.046875.
            StoreGlyph(Rectf(rect.x / w, (rect.y + height) / h, width / w, -height / h), vert, advance, character,
                       flipped, size, style);
            return true;
        }
        // The pass that just failed began at the first corner, so every corner has been tried and
        // the atlas is full.
        if (m_CornerCursor == m_FreeCorners.begin())
            return false;
        m_CornerCursor = m_FreeCorners.begin();
    }
    return false;
}

bool Font::CacheCharacters(const uint16_t* characters, size_t count, int32_t size, int32_t style)
{
    // Other fonts have a fixed set of glyphs, so there is nothing to prepare, and true does not
    // mean that the characters exist.
    if (!IsDynamic())
        return true;
    if (m_Texture.Resolve() == nullptr && !ResetAtlas())
        return false;
    struct Request
    {
        uint16_t character;
        int32_t size, style;
    };
    std::vector<Request> widened;
    bool rebuilt = false;
    size_t total = count;
    auto requestAt = [&](size_t i) {
        // The caller's array serves until the first miss; from then on the widened list, which
        // begins with the same characters, replaces it.
        return widened.empty() ? Request{characters[i], size, style} : widened[i];
    };
    GlyphBackEnd& backEnd = GetGlyphBackEnd();
    for (size_t i = 0; i < total;)
    {
        const Request request = requestAt(i);
        // The order matters: a glyph is rendered only if it is not stored yet. Without a back end
        // all characters are passed over and the call succeeds.
        if (!backEnd.IsAvailable() || HasGlyph(request.character, request.size, request.style) ||
            AddGlyphToAtlas(request.character, request.size, request.style))
        {
            ++i;
            continue;
        }
        if (!rebuilt)
        {
            // First miss: keep the size and drop only the glyphs this frame does not use.
            const uint32_t frame = static_cast<uint32_t>(GetPlayerFrameCounter());
            // The list must be made before ResetAtlas, which empties m_CharacterRects.
            widened.reserve(count + m_CharacterRects.size());
            for (size_t c = 0; c < count; ++c)
                widened.push_back({characters[c], size, style});
            for (const CharacterInfo& info : m_CharacterRects)
                if (info.lastUsedFrame == frame)
                    widened.push_back({uint16_t(info.index + m_AsciiStartOffset), info.size, info.style});
            total = widened.size();
            rebuilt = true;
        }
        else if (m_AtlasWidth < m_AtlasHeight)
            m_AtlasWidth *= 2;
        else
            m_AtlasHeight *= 2;
        if (!ResetAtlas())
            return false;
        // The reset dropped the glyphs placed so far, so the whole list is gone through again.
        i = 0;
    }
    // Text mesh components would rebuild here after a rebuild; that class is not registered.
    return true;
}

// ---- The built-in font ----

Font* GetBuiltinArialFont()
{
    // The ID is resolved again on each call. If the object is gone or is no Font, the resource is
    // fetched anew; a failed fetch leaves 0, so the next call tries again.
    if (gBuiltinFontID != 0)
        if (auto* font = dynamic_cast<Font*>(InstanceIDToObject(gBuiltinFontID)))
            return font;
    auto* font = dynamic_cast<Font*>(GetBuiltinFont("Arial.ttf"));
    gBuiltinFontID = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}
