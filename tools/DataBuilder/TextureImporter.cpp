/*
 * Fills a Texture2D from an image file or with a computed soft round spot. The file's suffix picks
 * the way: pictures are decoded and converted, DDS blocks are copied and then turned bottom row
 * first, and other files are taken as raw blocks in the texture's own layout. In each case
 * InitTexture has to succeed before pixel bytes are written, since it sets the size and format
 * they are laid out by. Errors leave as ContentError through Fail, with a pointer to the JSON
 * value concerned.
 */
#include "tools/DataBuilder/TextureImporter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/Word.h"
#include "tools/DataBuilder/ContentFile.h"

using nlohmann::json;

namespace
{
[[noreturn]] void Fail(const ContentFile& file, const std::string& pointer, const std::string& message)
{
    throw ContentError{file.Error(pointer, message)};
}

// The search starts at 1, which leaves 0 free to mean that no format has this name. The match is
// exact, including upper and lower case.
TextureFormat FormatNamed(const std::string& name)
{
    for (TextureFormat f = 1; f < kTextureFormatCount; ++f)
        if (IsValidTextureFormat(f) && name == GetTextureFormatName(f))
            return f;
    return 0;
}

// The size test comes first because text.size() - n would wrap round for a shorter text. Case
// counts: "A.PNG" does not end with ".png" and would be read as raw blocks.
bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Copied with memcpy because the offset need not be aligned for a uint32_t. The bytes are taken in
// the machine's own order, which matches the little-endian DDS header on a little-endian machine.
// The caller makes sure that four bytes exist at the offset.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

// The picture decoded by the engine, converted into the texture's level 0, the chain rebuilt.
void ImportPicture(Texture2D& texture, const std::vector<uint8_t>& bytes, TextureFormat format, bool mipmaps,
                   const ContentFile& source, const std::string& pointer, const std::string& name)
{
    if (IsCompressedTextureFormat(format))
        Fail(source, pointer + "/format", "a PNG or JPEG picture cannot be made into the compressed format " +
                                              std::string(GetTextureFormatName(format)));
    // A temporary texture to decode into. This function owns it and must destroy it before any
    // throw, so the steps below collect their outcome in made instead of failing at once.
    Object* object = Object::Produce(Texture2D::kClassID, 0, kMemTempAlloc, kCreationModeNormal);
    Texture2D* decoded = static_cast<Texture2D*>(object);
    const bool read = EndsWith(name, ".png") ? LoadPNGIntoTexture(*decoded, bytes.data(), bytes.size())
                                             : LoadJPEGIntoTexture(*decoded, bytes.data(), bytes.size());
    ImageReference from, to;
    // Each step needs the one before it, and && stops at the first that fails. The texture takes
    // its size from the decoded picture, and the blit converts the pixels to the wanted format.
    const bool made = read && decoded->GetWriteImageReference(&from, 0, 0) &&
                      texture.InitTexture(from.GetWidth(), from.GetHeight(), format, mipmaps ? Texture2D::kMipmapMask : 0, 1) &&
                      texture.GetWriteImageReference(&to, 0, 0) && to.BlitImage(from, ImageReference::kBlitCopy);
    // Runs on success and failure alike, and only after the blit has read the decoded pixels.
    Object::DestroyObject(decoded);
    if (!made)
        Fail(source, pointer + "/file", "'" + name + "' cannot be decoded into a " + GetTextureFormatName(format) +
                                            " texture");
    // The smaller levels are made from level 0, so this follows the blit. It precedes the face
    // copies so that they take the finished chain along.
    texture.RebuildMipMaps();
    // A cube map shows the picture on every face.
    for (int32_t face = 1; face < texture.GetImageCount(); ++face)
        std::memcpy(texture.GetRawImageData() + static_cast<size_t>(face) * texture.GetCompleteImageSize(),
                    texture.GetRawImageData(), static_cast<size_t>(texture.GetCompleteImageSize()));
}

// Copies blocks unchanged into the texture's storage. Bytes beyond what the texture needs are
// ignored, so a file with more mip levels than wanted is accepted.
void ImportBlocks(Texture2D& texture, const uint8_t* blocks, size_t size, int32_t width, int32_t height,
                  TextureFormat format, bool mipmaps, const ContentFile& source, const std::string& pointer)
{
    if (!texture.InitTexture(width, height, format, mipmaps ? Texture2D::kMipmapMask : 0, 1))
        Fail(source, pointer, FormatString("a %d x %d %s texture cannot be made", width, height, GetTextureFormatName(format)));
    // Asked of the texture after InitTexture, so it covers the mip chain when there is one. An 8 x
    // 8 DXT1 image without mipmaps needs 4 blocks of 8 bytes, 32 in all.
    const size_t needed = static_cast<size_t>(texture.GetCompleteImageSize());
    if (size < needed)
        Fail(source, pointer + "/file", FormatString("the file holds %zu bytes of blocks; a %d x %d %s image%s needs %zu",
                                                     size, width, height, GetTextureFormatName(format),
                                                     mipmaps ? " with its mip chain" : "", needed));
    std::memcpy(texture.GetRawImageData(), blocks, needed);
}

// Reverses the first `rows` pixel rows of a 4 x 4 block: the colour part's index bytes (one a row,
// DXT1 and the second half of DXT5) and DXT5's 3-bit alpha indices (12 bits a row, after its two
// reference alphas).
void FlipBlockRows(uint8_t* block, int32_t rows, TextureFormat format)
{
    uint8_t* colour = block;
    if (format == kTexFormatDXT5)
    {
        // Gathers the 48 index bits from bytes 2 to 7, lowest byte first, because a 12-bit row
        // straddles byte borders.
        uint64_t indices = 0;
        for (int i = 0; i < 6; ++i)
            indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
        // Starts as a copy so that rows past the given count stay as they are.
        uint64_t flipped = indices;
        for (int32_t r = 0; r < rows; ++r)
        {
            // Reads from indices and writes to flipped, so no row is overwritten before it is
            // used. With 4 rows, r = 0 takes bits 36 to 47; with 2 rows it takes bits 12 to 23.
            // The mask is 64 bits wide because the shift reaches 36.
            const uint64_t row = (indices >> (12 * (rows - 1 - r))) & 0xFFF;
            flipped = (flipped & ~(uint64_t{0xFFF} << (12 * r))) | (row << (12 * r));
        }
        for (int i = 0; i < 6; ++i)
            block[2 + i] = static_cast<uint8_t>(flipped >> (8 * i));
        colour = block + 8;
    }
    // With 4 rows, bytes 4 to 7 are turned round; with 2, only bytes 4 and 5 change places. The
    // two reference colours before them stay.
    std::reverse(colour + 4, colour + 4 + rows);
}

// DDS files store each image top row first; the engine's images start at the bottom row. Every
// level's rows of blocks are reversed, and so are the rows inside each block (of a level less than
// four rows high, only the rows it has). A level of four or more rows that are not a multiple of
// four cannot be turned over block by block: such a file is refused.
void FlipDDSBlocks(Texture2D& texture, TextureFormat format, const ContentFile& source, const std::string& pointer,
                   const std::string& name)
{
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
    const int32_t levels = texture.HasMipMap() ? CalculateMipMapCount(width, height, 1) : 1;
    // The caller lets only DXT1 and DXT5 through, so 8 bytes here means DXT1.
    const size_t blockBytes = format == kTexFormatDXT5 ? 16 : 8;
    for (int32_t level = 0; level < levels; ++level)
    {
        const int32_t h = std::max(height >> level, 1);
        // Without mipmaps a height of 12 passes. With them it is refused at level 1, which is 6
        // rows high. Heights that are powers of two pass at every level.
        if (h > 4 && h % 4 != 0)
            Fail(source, pointer + "/file", FormatString("'%s' cannot be turned bottom row first: level %d is %d rows high, "
                                                         "not a multiple of 4", name.c_str(), level, h));
        // Rounded up, as a partly used block is stored whole: a width of 10 takes 3 blocks.
        const size_t blocksX = static_cast<size_t>((std::max(width >> level, 1) + 3) / 4);
        const size_t blocksY = static_cast<size_t>((h + 3) / 4);
        const size_t rowBytes = blocksX * blockBytes;
        uint8_t* image = texture.GetRawImageData() + CalculateMipOffset(width, height, format, level);
        // Stops at half the rows, since going on would swap them back. An odd middle row stays in
        // place and is only turned inside its blocks below.
        for (size_t y = 0; y < blocksY / 2; ++y)
            std::swap_ranges(image + y * rowBytes, image + (y + 1) * rowBytes, image + (blocksY - 1 - y) * rowBytes);
        for (size_t b = 0; b < blocksX * blocksY; ++b)
            FlipBlockRows(image + b * blockBytes, std::min(h, 4), format);
    }
}
} // namespace

void ImportTextureImage(Texture2D& texture, const json& image, const ContentFile& source, const std::string& pointer,
                        const std::string& contentFolder)
{
    if (!image.is_object() || !image.contains("file") || !image["file"].is_string() || !image.contains("format") ||
        !image["format"].is_string())
        Fail(source, pointer, "expected {\"file\": ..., \"format\": ...}");
    const std::string name = image["file"].get<std::string>();
    const TextureFormat format = FormatNamed(image["format"].get<std::string>());
    if (format == 0)
        Fail(source, pointer + "/format", "'" + image["format"].get<std::string>() + "' is not a texture format");
    const bool mipmaps = image.value("mipmaps", false);
    std::ifstream file(contentFolder + "/" + name, std::ios::binary);
    if (!file)
        Fail(source, pointer + "/file", "'" + name + "' cannot be read");
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    if (EndsWith(name, ".png") || EndsWith(name, ".jpg"))
        ImportPicture(texture, bytes, format, mipmaps, source, pointer, name);
    else if (EndsWith(name, ".dds"))
    {
        // The header takes 128 bytes with its "DDS " mark. This size test covers the reads at
        // offsets 12, 16 and 84 and keeps the size - 128 below from wrapping.
        if (bytes.size() < 128 || std::memcmp(bytes.data(), "DDS ", 4) != 0)
            Fail(source, pointer + "/file", "'" + name + "' is not a DDS file");
        // Any other format leaves a null pointer, which is tested before memcmp could use it.
        const char* fourCC = format == kTexFormatDXT1 ? "DXT1" : format == kTexFormatDXT5 ? "DXT5" : nullptr;
        if (fourCC == nullptr || std::memcmp(&bytes[84], fourCC, 4) != 0)
            Fail(source, pointer + "/format", "'" + name + "' does not hold " + GetTextureFormatName(format) + " blocks");
        ImportBlocks(texture, bytes.data() + 128, bytes.size() - 128, static_cast<int32_t>(ReadU32(bytes, 16)),
                     static_cast<int32_t>(ReadU32(bytes, 12)), format, mipmaps, source, pointer);
        FlipDDSBlocks(texture, format, source, pointer, name);
    }
    else
    {
        // Raw files have no header, so the size must come from the description. Their blocks are
        // not turned over and must already start at the bottom row.
        if (!image.contains("width") || !image.contains("height"))
            Fail(source, pointer, "raw blocks need the image's \"width\" and \"height\"");
        ImportBlocks(texture, bytes.data(), bytes.size(), image["width"].get<int32_t>(), image["height"].get<int32_t>(),
                     format, mipmaps, source, pointer);
    }
    if (image.contains("readable"))
        texture.SetIsReadable(image["readable"].get<bool>());
}

void GenerateTextureImage(Texture2D& texture, const json& generate, const ContentFile& source, const std::string& pointer)
{
    if (!generate.is_object() || generate.value("kind", std::string()) != "soft-round")
        Fail(source, pointer + "/kind", "expected \"soft-round\"");
    // Fetched as json and not as an integer, so that a value of the wrong kind reaches the check
    // below and is reported with its pointer.
    const json size = generate.value("size", json(64));
    if (!size.is_number_integer() || size.get<int64_t>() < 2 || size.get<int64_t>() > 1024)
        Fail(source, pointer + "/size", "expected a whole number of texels from 2 to 1024");
    const int32_t n = size.get<int32_t>();
    if (!texture.InitTexture(n, n, kTexFormatRGBA32, Texture2D::kMipmapMask, 1))
        Fail(source, pointer, FormatString("a %d x %d RGBA32 texture cannot be made", n, n));
    uint8_t* texels = texture.GetRawImageData();
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
        {
            // Distance of the texel's centre from the image centre, 1 at the inscribed circle.
            const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(n) * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(n) * 2.0f - 1.0f;
            // Clamped at 0 before squaring: in the corners the sum nears 2, and the square of -1
            // would make them opaque.
            const float falloff = std::max(0.0f, 1.0f - (dx * dx + dy * dy));
            uint8_t* texel = texels + 4 * (static_cast<size_t>(y) * static_cast<size_t>(n) + static_cast<size_t>(x));
            // White even where alpha is 0, so that filtering and the smaller levels blend in no
            // dark fringe.
            texel[0] = texel[1] = texel[2] = 255;
            // Adding 0.5 rounds to the nearest value. For n = 2 each centre lies at 0.5 on both
            // axes, so falloff is 0.5 and alpha is 64.
            texel[3] = static_cast<uint8_t>(falloff * falloff * 255.0f + 0.5f);
        }
    texture.RebuildMipMaps();
}
