// Fonts and the text they lay out, on a recording device: the glyph table of rect and grid fonts
// (index repair, duplicates, case conversion, grid cells, line spacing, kerning keys, size
// overrides, refused grids and too-narrow textures), the dynamic atlas with a fake glyph back end
// and with the null one, the cached GUI text meshes (lines, wrapping, tabs, anchors, the release of
// unused entries, the index cap) and the screen-text layout (anchors, alignment, snapping).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/DynamicFontNull.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "support/EngineClasses.h"
#include "support/RecordingGfxDevice.h"

namespace
{
// The list is a function-local static because the log hook is a lambda without captures and can
// reach no fixture member. It outlives each test, so SetUp has to empty it.
std::vector<std::string>& Reports()
{
    static std::vector<std::string> reports;
    return reports;
}

// A glyph back end that renders every character it knows as a solid block of its size.
class FakeBackEnd final : public GlyphBackEnd
{
public:
    // Maps a character to the width and height in pixels of its block. A test must fill this
    // before it caches the character, since a character missing here gets no glyph at all.
    std::map<uint16_t, std::pair<int32_t, int32_t>> sizes;
    // Backs the pointer handed out by RenderGlyph. The next rendered glyph overwrites it, so that
    // pointer holds good only until then.
    std::vector<uint8_t> pixels;
    int32_t rendered = 0;

    void SetupFont(Font&) override {}
    void CleanupFont(Font&) override {}
    bool IsAvailable() override { return true; }
    void LoadFont(Font&) override {}
    // The requested size and style are ignored: the block always has the dimensions listed in
    // sizes. Each pixel is one byte of full coverage and the rows are packed without gaps, which
    // is why the pitch equals the width.
    const uint8_t* RenderGlyph(Font&, uint16_t character, int32_t, uint32_t, RenderedGlyph& glyph) override
    {
        const auto found = sizes.find(character);
        if (found == sizes.end())
            return nullptr;
        ++rendered;
        pixels.assign(size_t(found->second.first * found->second.second), 255);
        glyph.pixels = pixels.data();
        glyph.width = found->second.first;
        glyph.height = found->second.second;
        glyph.pitch = found->second.first;
        // The height is negative because the rect starts at the glyph's top and reaches downwards,
        // the same convention as the rects written by hand in the bitmap fonts below.
        glyph.vert = Rectf(0, 0, float(glyph.width), -float(glyph.height));
        glyph.advance = float(glyph.width);
        return pixels.data();
    }
};

// Compares whole messages, so a report with as much as an extra word around the text counts as
// zero.
int Count(const std::string& message)
{
    return int(std::count(Reports().begin(), Reports().end(), message));
}

// The caller supplies the storage because the result is built from a pointer into it. A later call
// with the same storage overwrites the characters of the earlier one.
UTF16String Text(const std::u16string& text, std::vector<uint16_t>& storage)
{
    storage.assign(text.begin(), text.end());
    return UTF16String(storage.empty() ? nullptr : storage.data(), int32_t(storage.size()));
}
}

// Sets up the class table, a recording device and a time manager around each test, and keeps every
// object made through its helpers for destruction in TearDown. Tests fill a font first and then
// call OnLoadedOrCreated, as the glyph lookup works on what the load step prepared.
class FontTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Reports().clear();
        SetLogMessageHook([](const char* message, std::string&, std::string&, int32_t, std::string&, int32_t&, int32_t,
                             int32_t) { Reports().push_back(message); });
        // The classes have to be registered before the first Object::Produce, which follows a few
        // lines down for the time manager.
        StartClassesWith({
            {Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr},
            {Texture2D::kClassID, &Texture2D::RegisterClassInfo, nullptr, nullptr},
            {Shader::kClassID, &Shader::RegisterClassInfo, nullptr, nullptr},
            {Zentro::Material::kClassID, &Zentro::Material::RegisterClassInfo, nullptr, nullptr},
            {Mesh::kClassID, &Mesh::RegisterClassInfo, nullptr, nullptr},
            {Font::kClassID, &Font::RegisterClassInfo, nullptr, nullptr},
            {TimeManager::kClassID, &TimeManager::RegisterClassInfo, nullptr, nullptr},
        });
        SetGfxDevice(&m_Device);
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        SetManagerSlot(kTimeManagerSlot, m_Time);
    }

    // The order matters: the cached text meshes go first, while their fonts and the device still
    // exist, and the fonts and textures go before the device and the class table. The glyph back
    // end is detached here because it may be a member of the fixture, which dies right after. The
    // log hook goes last, so that messages logged during the teardown still have a receiver.
    void TearDown() override
    {
        TextMeshGenerator2::Flush();
        SetGlyphBackEnd(nullptr);
        SetManagerSlot(kTimeManagerSlot, nullptr);
        Object::DestroyObject(m_Time);
        for (Object* object : m_Objects)
            Object::DestroyObject(object);
        SetGfxDevice(nullptr);
        Object::CleanupAllClasses();
        SetLogMessageHook(nullptr);
    }

    // Returns a font that has not been through its load step, so the caller can still change its
    // settings and records. The fixture keeps ownership, and the name is what the report tests
    // search for.
    Font* MakeFont(bool grid = false)
    {
        auto* font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        font->Reset();
        font->SetName("Test Font");
        font->SetGridFont(grid);
        m_Objects.push_back(font);
        return font;
    }

    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeNormal));
        texture->Reset();
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and does not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1));
        m_Objects.push_back(texture);
        return texture;
    }

    // A rect font whose glyph c (a-z) is 10 wide, the space 5, and whose line spacing is 12.
    Font* MakeTextFont()
    {
        Font* font = MakeFont();
        font->SetLineSpacing(12.0f);
        for (int c = 'a'; c <= 'z'; ++c)
        {
            CharacterInfo info;
            info.index = c;
            info.vert = Rectf(0, 0, 10, -12);
            info.uv = Rectf(0, 0, 0.1f, 0.1f);
            info.width = 10;
            font->GetWritableCharacterRects().push_back(info);
        }
        CharacterInfo space;
        space.index = ' ';
        space.width = 5;
        font->GetWritableCharacterRects().push_back(space);
        // Loading comes after the last record is pushed, so that the lookup covers the space as
        // well as the letters. Capitals, digits, tabs and newlines have no record in this font.
        font->OnLoadedOrCreated(kCreatedAtRuntime);
        return font;
    }

    // The returned generator belongs to the cache, not to the test, and can disappear with a Flush
    // or a GarbageCollect. A wrap width of 0 leaves lines unbroken. All calls of one test share
    // m_Storage, so each one replaces the previous text there.
    TextMeshGenerator2& Generate(const std::u16string& text, Font* font, int32_t anchor = 0, float wrap = 0.0f,
                                 float tab = 16.0f)
    {
        return TextMeshGenerator2::GetCached(Text(text, m_Storage), font, anchor, wrap, tab, 0, 0);
    }

    // The first vertex of the quad of character i.
    static Vector3f QuadCorner(TextMeshGenerator2& generator, int i)
    {
        // Every character owns four consecutive vertices, including spaces, tabs and newlines, and
        // one more quad follows for the end of the text. Character i therefore starts at vertex 4
        // * i. There is no range check: i must not exceed the text's length.
        VertexData& data = generator.GetMesh()->GetVertexData();
        const auto* p = static_cast<const uint8_t*>(data.GetChannelPointer(kVertexChannelVertex));
        Vector3f v;
        // The stride counts bytes and may span other channels, so the position is reached by byte
        // arithmetic and copied out instead of being read through a Vector3f pointer.
        std::memcpy(&v, p + size_t(4 * i) * data.GetChannelStride(kVertexChannelVertex), sizeof v);
        return v;
    }
    static float QuadX(TextMeshGenerator2& generator, int i) { return QuadCorner(generator, i).x; }
    static float QuadY(TextMeshGenerator2& generator, int i) { return QuadCorner(generator, i).y; }

    // Advances the time manager by one frame, the unit in which the text mesh cache measures how
    // long an entry has gone unused.
    void NextFrame()
    {
        m_Time->Update();
    }

    RecordingGfxDevice m_Device;
    TimeManager* m_Time = nullptr;
    std::vector<Object*> m_Objects;
    std::vector<uint16_t> m_Storage;
};

// ---- The glyph table ----

TEST_F(FontTest, ARecordWithoutIndexTakesItsPosition)
{
    Font* font = MakeFont();
    for (int i = 0; i < 6; ++i)
    {
        // Five records carry the indices 60 to 64 and the sixth carries -1, which loading replaces
        // by its position, 5. The widths run from 1 to 6, so an advance tells which record
        // answered: index 61 is the second record and gives 2, which shows that the lookup goes by
        // index and not by position.
        CharacterInfo info;
        info.index = i == 5 ? -1 : 60 + i;
        info.width = float(i + 1);
        font->GetWritableCharacterRects().push_back(info);
    }
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    EXPECT_EQ(font->GetCharacterRects()[5].index, 5);
    EXPECT_EQ(font->GetCharacterRects()[0].index, 60);
    EXPECT_FLOAT_EQ(font->GetGlyphAdvance(5, 0, 0), 6.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphAdvance(61, 0, 0), 2.0f);
}

TEST_F(FontTest, DuplicatesTakeTheLaterBelow256AndTheEarlierAbove)
{
    Font* font = MakeFont();
    // The records end up in the order 65, 300, 65, 300 with the widths 1, 1, 2, 2, so the width
    // alone reveals which of two duplicates was taken.
    for (float width : {1.0f, 2.0f})
    {
        CharacterInfo ascii, wide;
        ascii.index = 65, ascii.width = width;
        wide.index = 300, wide.width = width;
        font->GetWritableCharacterRects().push_back(ascii);
        font->GetWritableCharacterRects().push_back(wide);
    }
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    EXPECT_FLOAT_EQ(font->GetGlyphAdvance(65, 0, 0), 2.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphAdvance(300, 0, 0), 1.0f);
}

TEST_F(FontTest, CaseConversionUsesTheLowByte)
{
    Font* font = MakeFont();
    font->SetConvertCase(1);
    font->SetAsciiStartOffset(32);
    CharacterInfo info;
    // The letter 'a' is 97, its capital is 65, and taking off the start offset of 32 gives 33, the
    // index of the only record.
    info.index = 33, info.width = 7, info.vert = Rectf(0, 0, 7, -9);
    font->GetWritableCharacterRects().push_back(info);
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    EXPECT_EQ(font->GetGlyphIndex('a'), 33);
    EXPECT_FLOAT_EQ(font->GetGlyphAdvance('a', 0, 0), 7.0f);
    // Above 127 the low byte reads negative: no glyph.
    EXPECT_LT(font->GetGlyphIndex(200), 0);
    Rectf vert, uv;
    bool flipped = true;
    font->GetGlyphRects(200, 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert.width, 0.0f);
    EXPECT_EQ(uv.width, 0.0f);
    EXPECT_EQ(font->GetGlyphAdvance(200, 0, 0), 0.0f);
}

// With 16 columns, index 17 is the second cell of the second row. Its u is 1/16 = 0.0625. Rows
// count from the top while v runs upwards, so its v is 1 - 2/16 = 0.875. The quad is one unit on
// each side, and the texel size follows from 256 / 16 = 16 pixels per cell.
TEST_F(FontTest, GridCellsFollowTheIndex)
{
    Font* font = MakeFont(true);
    font->SetFontCount(16, 16);
    font->SetTexture(MakeTexture(256, 256));
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    Rectf vert, uv;
    // Starts as true so that the check below proves the call wrote it.
    bool flipped = true;
    font->GetGlyphRects(17, 0, 0, vert, uv, flipped);
    EXPECT_FLOAT_EQ(uv.x, 0.0625f);
    EXPECT_FLOAT_EQ(uv.y, 0.875f);
    EXPECT_FLOAT_EQ(uv.width, 0.0625f);
    EXPECT_FLOAT_EQ(uv.height, 0.0625f);
    EXPECT_FLOAT_EQ(vert.x, 0.0f);
    EXPECT_FLOAT_EQ(vert.y, 0.0f);
    EXPECT_FLOAT_EQ(vert.width, 1.0f);
    EXPECT_FLOAT_EQ(vert.height, -1.0f);
    EXPECT_FALSE(flipped);
    EXPECT_FLOAT_EQ(font->GetTexelSize(), 1.0f / 16.0f);
}

TEST_F(FontTest, AGridWithoutColumnsIsRefusedAtLoad)
{
    // A cell's column and row come from dividing by the column count, so zero columns cannot be
    // laid out. The load step reports the field by name and turns the grid flag off. Glyph 17 is
    // then looked up like any glyph of a rect font, finds no record and comes back empty.
    Font* font = MakeFont(true);
    font->SetFontCount(0, 16);
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].find("Font 'Test Font'"), std::string::npos) << Reports()[0];
    EXPECT_NE(Reports()[0].find("m_FontCountX 0"), std::string::npos) << Reports()[0];
    EXPECT_FALSE(font->IsGridFont());
    Rectf vert, uv;
    bool flipped = false;
    font->GetGlyphRects(17, 0, 0, vert, uv, flipped);
    EXPECT_EQ(uv.width, 0.0f);
}

TEST_F(FontTest, ATextureNarrowerThanTheGridIsReportedOnce)
{
    Font* font = MakeFont(true);
    font->SetFontCount(16, 16);
    // Eight pixels over 16 columns leave no whole pixel per cell, so there is no size to take the
    // reciprocal of and the result is 1. The single report has to cover the load and both calls.
    font->SetTexture(MakeTexture(8, 8));
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    EXPECT_FLOAT_EQ(font->GetTexelSize(), 1.0f);
    EXPECT_FLOAT_EQ(font->GetTexelSize(), 1.0f);
    EXPECT_EQ(Reports().size(), 1u);
}

// The spacing grows with the ratio of the requested to the font's own size: 12 * 24 / 16 = 18. A
// request of 0 stands for the font's own size, and a font whose size is 0 offers no ratio, so both
// give the plain 12.
TEST_F(FontTest, LineSpacingScalesWithTheRequestedSize)
{
    Font* font = MakeFont();
    font->SetLineSpacing(12.0f);
    font->SetFontSize(16);
    EXPECT_FLOAT_EQ(font->GetLineSpacing(24), 18.0f);
    EXPECT_FLOAT_EQ(font->GetLineSpacing(0), 12.0f);
    font->SetFontSize(0);
    EXPECT_FLOAT_EQ(font->GetLineSpacing(24), 12.0f);
}

TEST_F(FontTest, KerningKeysCompareTheLowBytes)
{
    Font* font = MakeFont();
    KerningPair pair;
    pair.first = 0x41, pair.second = 0x41;
    font->GetWritableKerningValues().push_back({pair, -2.0f});
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    // 0x141 and 0x41 share the low byte 0x41, so the stored pair answers for both. A pair without
    // a value gives a null pointer rather than a zero.
    const float* found = font->FindKerning(0x141, 0x41);
    ASSERT_NE(found, nullptr);
    EXPECT_FLOAT_EQ(*found, -2.0f);
    EXPECT_EQ(font->FindKerning(0x42, 0x41), nullptr);
}

TEST_F(FontTest, SizesOnABitmapFontAreReportedAndDropped)
{
    Font* font = MakeTextFont();
    font->SetFontSize(16);
    Rectf vert, uv;
    bool flipped = false;
    font->GetGlyphRects('a', 16, 0, vert, uv, flipped);
    EXPECT_TRUE(Reports().empty()) << "the font's own size is no override";
    EXPECT_FLOAT_EQ(vert.width, 10.0f);
    // The glyph is not stretched to the requested size either, which would make it 10 * 20 / 16 =
    // 12.5 wide.
    font->GetGlyphRects('a', 20, 0, vert, uv, flipped);
    EXPECT_EQ(Reports().size(), 1u);
    EXPECT_FLOAT_EQ(vert.width, 10.0f) << "the default glyph";
}

// ---- The dynamic atlas ----

class DynamicFontTest : public FontTest
{
protected:
    // The back end must be in place before the font loads, because loading already turns to it.
    // The font name keeps the load free of reports, and the 4 by 4 texture is only a start:
    // loading brings the atlas to 256 by 256.
    Font* MakeDynamicFont()
    {
        SetGlyphBackEnd(&m_BackEnd);
        Font* font = MakeFont();
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontNames({"Fake"});
        font->SetTexture(MakeTexture(4, 4));
        font->OnLoadedOrCreated(kCreatedAtRuntime);
        return font;
    }

    FakeBackEnd m_BackEnd;
};

TEST_F(DynamicFontTest, TheFirstGlyphTakesTheCornerAndLeavesTwo)
{
    // Each glyph is stored with one texel of padding per direction, so 10 by 12 takes up 11 by 13.
    // That leaves one free corner to its right and one at its other side, and the sums 11 and 13
    // decide their order.
    m_BackEnd.sizes['A'] = {10, 12};
    Font* font = MakeDynamicFont();
    const uint16_t text[] = {'A'};
    ASSERT_TRUE(font->CacheCharacters(text, 1, 0, 0));
    ASSERT_EQ(font->GetUsedRects().size(), 1u);
    const IntRect r = font->GetUsedRects()[0];
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 11);
    EXPECT_EQ(r.height, 13);
    // Copied into a vector so that the comparison does not depend on the container the font uses
    // for its corners.
    const std::vector<std::pair<int32_t, int32_t>> corners(font->GetFreeCorners().begin(), font->GetFreeCorners().end());
    EXPECT_EQ(corners, (std::vector<std::pair<int32_t, int32_t>>{{11, 0}, {0, 13}})) << "ordered by x + y";
    EXPECT_TRUE(font->HasGlyph('A', 0, 0));
    // The atlas texture holds the glyph's coverage.
    auto* texture = dynamic_cast<Texture2D*>(font->GetTexture().Resolve());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 256);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
}

TEST_F(DynamicFontTest, AWideGlyphIsStoredUpright)
{
    // A glyph wider than high is turned by a quarter, so 20 by 8 is stored as 8 by 20 and takes 9
    // by 21 with its padding. The flipped flag in its record lets whoever draws it turn the
    // texture coordinates back.
    m_BackEnd.sizes['W'] = {20, 8};
    Font* font = MakeDynamicFont();
    const uint16_t text[] = {'W'};
    ASSERT_TRUE(font->CacheCharacters(text, 1, 0, 0));
    ASSERT_EQ(font->GetUsedRects().size(), 1u);
    EXPECT_EQ(font->GetUsedRects()[0].width, 9);
    EXPECT_EQ(font->GetUsedRects()[0].height, 21);
    ASSERT_EQ(font->GetCharacterRects().size(), 1u);
    EXPECT_TRUE(font->GetCharacterRects()[0].flipped);
}

TEST_F(DynamicFontTest, AGlyphAtTheSecondCornerDoesNotSlideOverTheFirst)
{
    m_BackEnd.sizes['A'] = {10, 12};
    m_BackEnd.sizes['B'] = {4, 5};
    Font* font = MakeDynamicFont();
    const uint16_t text[] = {'A', 'B'};
    ASSERT_TRUE(font->CacheCharacters(text, 2, 0, 0));
    // The first glyph leaves the corners (11, 0) and (0, 13), and the second one takes (11, 0)
    // because its sum is smaller. Moving it further left from there would overlap the 11 by 13
    // rect already in use.
    ASSERT_EQ(font->GetUsedRects().size(), 2u);
    EXPECT_EQ(font->GetUsedRects()[1].x, 11);
    EXPECT_EQ(font->GetUsedRects()[1].y, 0);
}

// With padding each glyph needs 201 by 201, so 256 by 256 holds one of them. The second doubles
// the height, which makes room for two, and the third doubles the width, which makes room for all
// four.
TEST_F(DynamicFontTest, TheAtlasGrowsTallerBeforeWider)
{
    m_BackEnd.sizes['A'] = {200, 200};
    m_BackEnd.sizes['B'] = {200, 200};
    m_BackEnd.sizes['C'] = {200, 200};
    m_BackEnd.sizes['D'] = {200, 200};
    Font* font = MakeDynamicFont();
    EXPECT_EQ(font->GetAtlasWidth(), 256u);
    EXPECT_EQ(font->GetAtlasHeight(), 256u);
    const uint16_t first[] = {'A', 'B'};
    ASSERT_TRUE(font->CacheCharacters(first, 2, 0, 0));
    EXPECT_EQ(font->GetAtlasWidth(), 256u);
    EXPECT_EQ(font->GetAtlasHeight(), 512u);
    const uint16_t second[] = {'C', 'D'};
    ASSERT_TRUE(font->CacheCharacters(second, 2, 0, 0));
    EXPECT_EQ(font->GetAtlasWidth(), 512u);
    EXPECT_EQ(font->GetAtlasHeight(), 512u);
    // Growing must not lose what was cached before, so the first two glyphs are checked along with
    // the new ones.
    for (uint16_t c : {'A', 'B', 'C', 'D'})
        EXPECT_TRUE(font->HasGlyph(c, 0, 0)) << char(c);
    auto* texture = dynamic_cast<Texture2D*>(font->GetTexture().Resolve());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 512);
    EXPECT_EQ(texture->GetDataHeight(), 512);
}

// No back end is installed here and the font has no names, which accounts for the two reports. The
// font still gets a full-size atlas, cleared to zero, so a material that samples it draws nothing.
TEST_F(DynamicFontTest, TheNullBackEndDeclinesWithTwoReports)
{
    Font* font = MakeFont();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetTexture(MakeTexture(4, 4));
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    EXPECT_EQ(Count("Font does not contain font names!"), 1);
    EXPECT_EQ(Count("Dynamic Font Rendering is not supported on this platform!"), 1);
    auto* texture = dynamic_cast<Texture2D*>(font->GetTexture().Resolve());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 256);
    EXPECT_EQ(texture->GetDataHeight(), 256);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    const uint8_t* pixels = texture->GetRawImageData();
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(std::all_of(pixels, pixels + 256 * 256, [](uint8_t b) { return b == 0; }));
    const uint16_t text[] = {'A', 'B'};
    // True does not mean that the characters have glyphs: the back end delivered none and the
    // table stays empty.
    EXPECT_TRUE(font->CacheCharacters(text, 2, 0, 0));
    EXPECT_TRUE(font->GetCharacterRects().empty());
}

// ---- Cached GUI text meshes ----

TEST_F(FontTest, AnEmptyTextIsOneEndQuad)
{
    Font* font = MakeTextFont();
    TextMeshGenerator2& g = Generate(u"", font);
    // The four vertices are the quad that marks the end of the text. It has no indices, so nothing
    // is drawn, yet the block is one line high and there is a cursor position to place a caret at.
    EXPECT_EQ(g.GetMesh()->GetVertexCount(), 4u);
    EXPECT_EQ(g.GetMesh()->GetSubMeshes().empty() ? 0u : g.GetMesh()->GetSubMeshes()[0].indexCount, 0u);
    EXPECT_EQ(g.GetBlockSize().x, 0.0f);
    EXPECT_EQ(g.GetBlockSize().y, 12.0f);
    ASSERT_EQ(g.GetCursorPositions().size(), 1u);
    EXPECT_EQ(g.GetCursorPositions()[0].x, 0.0f);
    EXPECT_EQ(g.GetCursorPositions()[0].y, 0.0f);
}

// A text of three characters has four cursor positions, the last one after the newline. GUI
// coordinates run downwards, so the second line lies at 12, and it adds to the height although it
// holds no glyph.
TEST_F(FontTest, ANewlineStartsASecondLine)
{
    TextMeshGenerator2& g = Generate(u"ab\n", MakeTextFont());
    EXPECT_EQ(g.GetBlockSize().y, 24.0f);
    EXPECT_EQ(g.GetBlockSize().x, 20.0f);
    ASSERT_EQ(g.GetCursorPositions().size(), 4u);
    EXPECT_EQ(g.GetCursorPositions()[3].x, 0.0f);
    EXPECT_EQ(g.GetCursorPositions()[3].y, 12.0f);
}

// The first word ends at 40 and the space at 45, and the next glyph would end at 55, past the
// width of 50. The whole second word moves down, so its first letter, character 5, is at 0 and its
// last, character 8, at 30.
TEST_F(FontTest, WrappingBreaksAfterTheSpace)
{
    TextMeshGenerator2& g = Generate(u"aaaa bbbb", MakeTextFont(), 0, 50.0f);
    EXPECT_EQ(g.GetBlockSize().y, 24.0f);
    EXPECT_EQ(g.GetBlockSize().x, 40.0f) << "the first line's width without its space";
    EXPECT_EQ(QuadX(g, 5), 0.0f);
    EXPECT_EQ(QuadY(g, 5), 12.0f);
    EXPECT_EQ(QuadX(g, 8), 30.0f);
}

// Without a space there is nowhere earlier to break. Five glyphs end at exactly 50, which still
// fits.
TEST_F(FontTest, AWordWiderThanTheWidthBreaksBeforeTheGlyphThatDoesNotFit)
{
    TextMeshGenerator2& g = Generate(u"aaaaaaa", MakeTextFont(), 0, 50.0f);
    EXPECT_EQ(QuadX(g, 4), 40.0f);
    EXPECT_EQ(QuadY(g, 4), 0.0f);
    EXPECT_EQ(QuadX(g, 5), 0.0f) << "the sixth glyph would end at 60";
    EXPECT_EQ(QuadY(g, 5), 12.0f);
    EXPECT_EQ(QuadX(g, 6), 10.0f);
}

TEST_F(FontTest, TabsMoveToTheNextStop)
{
    Font* font = MakeTextFont();
    // Stops lie at multiples of 16. The second tab begins on a stop and still moves on, from 16 to
    // 32, so a tab never has zero width here.
    TextMeshGenerator2& g = Generate(u"\t\ta", font);
    EXPECT_EQ(g.GetCursorPositions()[1].x, 16.0f);
    EXPECT_EQ(g.GetCursorPositions()[2].x, 32.0f);
    // Wrapping at 20 with the pen at 18: the stop 32 is past the width, the next line starts at 16.
    CharacterInfo eight;
    eight.index = 'e', eight.width = 18, eight.vert = Rectf(0, 0, 18, -12);
    Font* other = MakeFont();
    other->SetLineSpacing(12.0f);
    other->GetWritableCharacterRects().push_back(eight);
    other->OnLoadedOrCreated(kCreatedAtRuntime);
    TextMeshGenerator2& w = Generate(u"e\ta", other, 0, 20.0f);
    EXPECT_EQ(w.GetCursorPositions()[2].x, 16.0f);
    EXPECT_EQ(w.GetCursorPositions()[2].y, 12.0f);
}

// The wildcard finds the entry laid out with anchor 4 and returns that same object instead of
// adding one. When no entry matches, the new one cannot store a wildcard and gets anchor 0.
TEST_F(FontTest, AnyAnchorMatchesEveryEntry)
{
    Font* font = MakeTextFont();
    TextMeshGenerator2& centred = Generate(u"abc", font, 4);
    EXPECT_EQ(&Generate(u"abc", font, TextMeshGenerator2::kAnyAnchor), &centred);
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 1u);
    TextMeshGenerator2& fresh = Generate(u"xyz", font, TextMeshGenerator2::kAnyAnchor);
    EXPECT_EQ(fresh.GetAnchor(), 0);
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 2u);
}

TEST_F(FontTest, EntriesUnusedForSixFramesAreReleased)
{
    Font* font = MakeTextFont();
    Generate(u"kept", font);
    Generate(u"dropped", font);
    // One text is requested in every frame before the collection and so never ages. The other was
    // last used before the loop and is six frames old at the final collection.
    for (int frame = 0; frame < 6; ++frame)
    {
        NextFrame();
        Generate(u"kept", font);
        TextMeshGenerator2::GarbageCollect();
    }
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 1u);
    // Four letters and the end make five positions. The unchanged cache size afterwards shows that
    // the entry was found again and not rebuilt beside an old one.
    EXPECT_EQ(Generate(u"kept", font).GetCursorPositions().size(), 5u);
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 1u);
    TextMeshGenerator2::Flush();
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 0u);
}

TEST_F(FontTest, CursorIndexAndCentredLines)
{
    Font* font = MakeTextFont();
    TextMeshGenerator2& g = Generate(u"ab\ncd", font);
    // Left of the second line's first character: its index; beyond the end: the end.
    EXPECT_EQ(g.GetCursorIndex(0, 0, 100, 100, Vector2f(-5, 18)), 3);
    EXPECT_EQ(g.GetCursorIndex(0, 0, 100, 100, Vector2f(500, 500)), 5);
    // A centre-anchored line 7 wide moves by floor(-3.5 + 0.5) = -3.
    CharacterInfo seven;
    seven.index = 's', seven.width = 7, seven.vert = Rectf(0, 0, 7, -12);
    Font* other = MakeFont();
    other->SetLineSpacing(12.0f);
    other->GetWritableCharacterRects().push_back(seven);
    other->OnLoadedOrCreated(kCreatedAtRuntime);
    EXPECT_EQ(QuadX(Generate(u"s", other, 1), 0), -3.0f);
}

TEST_F(FontTest, LongTextsAreCutWithOneWarning)
{
    Font* font = MakeTextFont();
    // One hundred characters too many. The end quad is kept on top of the limit, hence the + 1
    // below, and the total must stay within the 65536 vertices that 16-bit indices can address.
    std::u16string text(TextMeshGenerator2::kMaxCharacters + 100, u'a');
    TextMeshGenerator2& g = Generate(text, font);
    EXPECT_EQ(g.GetMesh()->GetVertexCount(), 4u * (TextMeshGenerator2::kMaxCharacters + 1));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].find("Test Font"), std::string::npos) << Reports()[0];
    EXPECT_LE(g.GetMesh()->GetVertexCount(), 65536u);
}

// ---- Screen-text layout ----

TEST_F(FontTest, LayoutAnchorsAlignmentAndSnapping)
{
    Font* font = MakeTextFont();
    TextLayout layout;
    layout.SetFont(font);
    layout.m_LineSpacing = 1.0f;
    layout.m_Anchor = 4;
    // The lines are 100, 60 and 10 wide. GetExtent gives half sizes, so the expected values are
    // 100 / 2 = 50 and 3 * 12 / 2 = 18.
    layout.SetText("aaaaaaaaaa\naaaaaa\na");
    AABB bounds = layout.GetBounds();
    // 100 wide, 3 lines of 12: the block is centred on the origin.
    EXPECT_FLOAT_EQ(bounds.GetCenter().x, 0.0f);
    EXPECT_FLOAT_EQ(bounds.GetExtent().x, 50.0f);
    EXPECT_FLOAT_EQ(bounds.GetExtent().y, 18.0f);
    // BuildMesh writes into buffers of the caller, who must provide four vertices and six indices
    // per character of the text, newlines included.
    std::vector<TextVertex> vertices(4 * layout.m_Text.size());
    std::vector<uint16_t> indices(6 * layout.m_Text.size());
    uint32_t vertexCount = 0, indexCount = 0;
    layout.m_Alignment = 1;
    layout.BuildMesh(vertices.data(), indices.data(), vertexCount, indexCount, bounds);
    EXPECT_FLOAT_EQ(vertices[0].x, -50.0f) << "x0";
    // Ten letters and the newline come before the second line, so its first glyph is character 11.
    // Centring shifts it by (100 - 60) / 2 = 20 from the block's left edge.
    EXPECT_FLOAT_EQ(vertices[4 * 11].x, -50.0f + 20.0f) << "the 60-wide line centred in 100";
    // A trailing space does not widen the block; one between glyphs does.
    layout.m_Anchor = 0, layout.m_Alignment = 0;
    layout.SetText("aa ");
    EXPECT_FLOAT_EQ(layout.GetBounds().GetExtent().x, 10.0f);
    layout.SetText("a a");
    EXPECT_FLOAT_EQ(layout.GetBounds().GetExtent().x, 12.5f);
}

TEST_F(FontTest, ATabOfAnUnusableSizeMovesThePenNowhere)
{
    // A level's GUIText with a tab size of 0 (or a font without a space) once truncated an
    // infinite quotient to an integer, and the glyph after the tab went back to the line's start.
    Font* font = MakeTextFont();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The pen is at 10 after the first letter. A tab size of 16 takes it to 16, and the other
    // sizes must leave it at 10. The last size is finite and positive, but 10 / 1e-30 is far
    // beyond the range of an integer, so a test for zero or infinity in the size alone would not
    // catch it.
    const struct
    {
        float tabSize;
        float afterTab;
    } cases[] = {{16.0f, 16.0f}, {0.0f, 10.0f}, {nan, 10.0f}, {inf, 10.0f}, {1e-30f, 10.0f}};
    for (const auto& c : cases)
    {
        TextLayout layout;
        layout.SetFont(font);
        layout.m_LineSpacing = 1.0f;
        layout.m_TabSize = c.tabSize;
        layout.SetText("a\ta");
        std::vector<TextVertex> vertices(12);
        std::vector<uint16_t> indices(18);
        uint32_t vertexCount = 0, indexCount = 0;
        AABB bounds;
        layout.BuildMesh(vertices.data(), indices.data(), vertexCount, indexCount, bounds);
        // Vertex 8 opens the third character, since the tab occupies a quad of its own. The
        // measured block must agree with the built mesh: doubling the half size gives the pen
        // after the tab plus one glyph of 10.
        EXPECT_NEAR(vertices[8].x - vertices[0].x, c.afterTab, 1e-3f) << "tab size " << c.tabSize;
        EXPECT_NEAR(layout.GetBounds().GetExtent().x * 2.0f, c.afterTab + 10.0f, 1e-3f) << "tab size " << c.tabSize;
    }
}

// The pen is rounded after every glyph, not just when a quad is placed. Steps of 7.4 summed
// without rounding would put the third glyph at 14.8, which rounds to 15 and makes the second gap
// 8 instead of 7.
TEST_F(FontTest, PixelCorrectLayoutSnapsThePen)
{
    Font* font = MakeFont();
    font->SetLineSpacing(12.0f);
    CharacterInfo odd;
    odd.index = 'o', odd.width = 7.4f, odd.vert = Rectf(0, 0, 7, -12);
    font->GetWritableCharacterRects().push_back(odd);
    font->OnLoadedOrCreated(kCreatedAtRuntime);
    TextLayout layout;
    layout.SetFont(font);
    layout.m_LineSpacing = 1.0f;
    layout.m_PixelCorrect = true;
    layout.SetText("ooo");
    std::vector<TextVertex> vertices(12);
    std::vector<uint16_t> indices(18);
    uint32_t vertexCount = 0, indexCount = 0;
    AABB bounds;
    layout.BuildMesh(vertices.data(), indices.data(), vertexCount, indexCount, bounds);
    EXPECT_FLOAT_EQ(vertices[4].x - vertices[0].x, 7.0f);
    EXPECT_FLOAT_EQ(vertices[8].x - vertices[4].x, 7.0f);
    EXPECT_EQ(indexCount, 18u);
}
