/*
 * Decodes PNG and JPEG data into a texture's first level and encodes images as PNG. The public
 * loaders check the opening bytes, then call a decoder that reshapes the texture if necessary and
 * writes its rows bottom up. LoadImageIntoTexture tries JPEG, then PNG, then falls back to a
 * built-in picture, and finishes by rebuilding the mip chain and uploading; the two single-format
 * loaders leave that step to their caller. Encoding first blits to one of two plain layouts, then
 * collects libpng's output in a byte vector.
 */
#include "Runtime/Graphics/ImageConversion.h"

// libjpeg's header needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/WholeFile.h"
#include "Runtime/Utilities/Word.h"

// libpng and libjpeg report fatal errors by longjmp back to the setjmp of the decoding function.
// Those functions therefore hold nothing with a destructor: their locals are plain values, and
// anything owning memory lives in the caller's frame.

namespace
{
// --- PNG ---

struct PngInput
{
    const uint8_t* data;
    size_t size;
    // Never exceeds size, which keeps the subtraction in PngRead from wrapping.
    size_t position;
};

// Drops libpng's message and jumps to the setjmp of the running function, which cleans up and
// returns false. It must not return, since libpng cannot continue after an error.
[[noreturn]] void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t length)
{
    PngInput* input = static_cast<PngInput*>(png_get_io_ptr(png));
    // Comparing with the bytes left avoids the overflow that position + length could have. With 10
    // bytes of 100 left, a request for 12 ends the decode instead of returning a short read.
    if (length > input->size - input->position)
        png_error(png, "read past the end of the data");
    std::memcpy(out, input->data + input->position, length);
    input->position += length;
}

// Has libpng turn every colour type into four 8-bit channels, so a single texture format serves
// them all. The texture is untouched until the header has been accepted; an error in the pixel
// data after that leaves it reshaped and perhaps partly filled.
bool DecodePNG(Texture2D& texture, PngInput& input)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Errors raised by libpng from here on land in this branch. png and info are set before it and
    // not changed afterwards, so their values are still defined after the jump.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &input, PngRead);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // 16-bit channels to 8 with rounding (v * 255 / 65535), as image tools reduce them.
    png_set_scale_16(png);
    // Pixels of 1, 2 or 4 bits are spread to one byte each.
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Every pixel becomes A, R, G, B.
    png_set_swap_alpha(png);
    // Images with an alpha channel or a tRNS chunk already yield four channels. The others get an
    // opaque byte in front, where the alpha swap puts real alpha.
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    double fileGamma = 0.0;
    // Applies only to files that state their gamma; the rest keep their values. A file gamma of
    // 0.5 times the display gamma of 2.0 is 1, which means no change.
    if (png_get_gAMA(png, info, &fileGamma))
        png_set_gamma(png, 2.0, fileGamma);
    // Gives 7 for an interlaced file and 1 otherwise. It has to be requested before
    // png_read_update_info, which fixes the row layout.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Confirms that the transformations really produced four bytes per pixel, 400 for a width of
    // 100, since rows are written straight into the texture. The INT32_MAX tests protect the casts
    // below.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4 || width > INT32_MAX || height > INT32_MAX)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    // A texture that already has this size and format is overwritten in place. Otherwise it is set
    // up again, keeping its choice of having mipmaps.
    if (texture.GetDataWidth() != w || texture.GetDataHeight() != h ||
        texture.GetTextureFormat() != kTexFormatARGB32 || texture.GetRawImageData() == nullptr)
    {
        if (!texture.InitTexture(w, h, kTexFormatARGB32, texture.HasMipMap() ? Texture2D::kMipmapMask : 0, 1))
        {
            png_destroy_read_struct(&png, &info, nullptr);
            return false;
        }
    }
    ImageReference destination;
    if (!texture.GetWriteImageReference(&destination, 0, 0))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Each pass goes over all rows, and libpng adds its pixels to what earlier passes left there,
    // so the rows must stay in place between passes. With h = 4, the file's first row goes to
    // memory row 3.
    for (int pass = 0; pass < passes; ++pass)
        for (int32_t row = 0; row < h; ++row)
            png_read_row(png, destination.GetRowPtr(h - 1 - row), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct PngOutput
{
    std::vector<uint8_t>* bytes;
};

// Appends to the caller's vector. A failed allocation is caught here because a C++ exception must
// not travel through libpng's C frames; it becomes a libpng error instead.
void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    PngOutput* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    bool failed = false;
    try
    {
        output->bytes->insert(output->bytes->end(), data, data + length);
    }
    catch (const std::bad_alloc&)
    {
        failed = true;
    }
    // Leaves libpng only after the handler has ended.
    if (failed)
        png_error(png, "out of memory");
}

// Nothing is buffered outside the vector, so there is nothing to flush; passing a function keeps
// libpng from using its default, which expects a FILE.
void PngFlush(png_structp) {}

// Expects 8-bit pixels in RGB or, with alpha, RGBA order, with rows rowBytes apart. On failure the
// vector may hold the start of a file, so its content counts only when this returns true.
bool EncodePNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, bool alpha,
               std::vector<uint8_t>* bytes)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PngOutput output{bytes};
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &output, PngWrite, PngFlush);
    // Level 1 is zlib's fastest compression, at the price of larger files.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The picture's top row (the last in memory) first.
    for (int32_t row = height - 1; row >= 0; --row)
        png_write_row(png, pixels + static_cast<size_t>(row) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return !bytes->empty();
}

// --- JPEG ---

struct JpegErrorManager
{
    // Must stay first: libjpeg holds only a pointer to this member, and JpegErrorExit casts it
    // back to the whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. The message is printed before
// the jump, because DecodeJPEG then destroys the decoder state it is formatted from.
[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Sends libjpeg's text to the console, where the default would write to stderr.
void JpegOutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    console_printf("%s\n", text);
}

// The whole block at once; past its end, libjpeg's truncation warning and an end-of-image marker.
struct JpegMemorySource
{
    // Must stay first, as JpegFillInput casts libjpeg's source pointer back to the whole struct.
    jpeg_source_mgr manager;
    JOCTET endOfImage[2];
};

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// Called when the data has run out. The invented end marker lets a truncated image run to its end,
// and returning TRUE tells libjpeg that input is available, so decoding is never suspended.
boolean JpegFillInput(j_decompress_ptr info)
{
    JpegMemorySource* source = reinterpret_cast<JpegMemorySource*>(info->src);
    WARNMS(info, JWRN_JPEG_EOF);
    source->endOfImage[0] = 0xFF;
    source->endOfImage[1] = JPEG_EOI;
    source->manager.next_input_byte = source->endOfImage;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    // A skip beyond the end goes on through the invented markers, two bytes at a time. With 4
    // bytes left, a skip of 10 refills three times and then uses up the last 2.
    while (count > static_cast<long>(source->bytes_in_buffer))
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        JpegFillInput(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// The data is read where it lies, not copied, so it must outlive the decode. Init and term have
// nothing to do because the buffer is set here in full.
void UseJpegMemorySource(j_decompress_ptr info, const uint8_t* data, size_t size)
{
    // Memory from the permanent pool is released by jpeg_destroy_decompress, so no path has to
    // free it.
    if (info->src == nullptr)
        info->src = static_cast<jpeg_source_mgr*>(
            (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegMemorySource)));
    jpeg_source_mgr* source = info->src;
    source->init_source = JpegInitSource;
    source->fill_input_buffer = JpegFillInput;
    source->skip_input_data = JpegSkipInput;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = JpegTermSource;
    source->next_input_byte = data;
    source->bytes_in_buffer = size;
}

// info and errors belong to the caller, so they remain valid and defined after a longjmp back into
// this function, although they change after the setjmp.
bool DecodeJPEG(Texture2D& texture, const uint8_t* data, size_t size, jpeg_decompress_struct& info,
                JpegErrorManager& errors)
{
    // Fills in the default handlers, so it has to come before the two replacements, and all of it
    // before the first libjpeg call that can fail.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    errors.manager.output_message = JpegOutputMessage;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    UseJpegMemorySource(&info, data, size);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const uint64_t rowLength = static_cast<uint64_t>(info.output_width) * static_cast<uint64_t>(info.output_components);
    const int components = info.output_components;
    // Only grey and three-channel output can be stored below; a CMYK image, which libjpeg delivers
    // with four components, is refused.
    if (rowLength == 0 || rowLength > INT32_MAX || (components != 3 && components != 1) ||
        info.output_width > INT32_MAX || info.output_height > INT32_MAX)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Grey data is decoded into a row of its own and spread to the texture's three channels;
    // colour data goes straight into the texture's rows. Copying every row out of a staging row
    // took about a quarter of a load: the copy's stores into the texture, not yet in the cache,
    // stalled it, where libjpeg's own colour conversion hides them behind its arithmetic.
    JSAMPARRAY greyRow = nullptr;
    if (components == 1)
        greyRow = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                            static_cast<JDIMENSION>(rowLength), 1);
    const int32_t w = static_cast<int32_t>(info.output_width), h = static_cast<int32_t>(info.output_height);
    if (texture.GetDataWidth() != w || texture.GetDataHeight() != h ||
        texture.GetTextureFormat() != kTexFormatRGB24 || texture.GetRawImageData() == nullptr)
    {
        if (!texture.InitTexture(w, h, kTexFormatRGB24, texture.HasMipMap() ? Texture2D::kMipmapMask : 0, 1))
        {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    ImageReference destination;
    if (!texture.GetWriteImageReference(&destination, 0, 0))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height)
    {
        const int32_t line = static_cast<int32_t>(info.output_scanline);
        JSAMPROW out = destination.GetRowPtr(h - 1 - line);
        if (jpeg_read_scanlines(&info, greyRow != nullptr ? greyRow : &out, 1) != 1)
            break;
        if (greyRow != nullptr)
            for (int32_t x = 0; x < w; ++x)
                out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = greyRow[0][x];
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
} // namespace

// Checks the 8-byte PNG signature before any decoder state is created. Only level 0 is written,
// and nothing is uploaded.
bool LoadPNGIntoTexture(Texture2D& texture, const void* data, size_t size)
{
    if (data == nullptr || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)
        return false;
    PngInput input{static_cast<const uint8_t*>(data), size, 0};
    return DecodePNG(texture, input);
}

bool LoadJPEGIntoTexture(Texture2D& texture, const void* data, size_t size)
{
    // Data that does not open with the start-of-image marker is no JPEG; libjpeg would refuse it
    // with a line on the console for every PNG.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    // Leaves null pointers in the struct, so that destroying it after a very early error finds
    // nothing to free.
    std::memset(&info, 0, sizeof(info));
    return DecodeJPEG(texture, bytes, size, info, errors);
}

// Returns true even when the data cannot be decoded, so callers learn of that only from the
// warning and the question mark.
bool LoadImageIntoTexture(Texture2D& texture, const void* data, size_t size, bool /*compress*/, bool markNonReadable)
{
    // Each loader first looks at the opening bytes, so data of the other kind is turned away
    // before its library is started.
    if (!LoadJPEGIntoTexture(texture, data, size) && !LoadPNGIntoTexture(texture, data, size))
    {
        ZENTRO_REPORT(FormatString("Texture '%s': the image data (%zu bytes) is neither a PNG nor a JPEG image that "
                                   "can be decoded; it shows the 8 x 8 question mark instead.",
                                   texture.GetName(), size),
                      kLogModeScriptingWarning, texture.GetInstanceID());
        // A failed attempt may have left the texture with another size, so it is set up afresh.
        // Without mipmaps, the 192 bytes are the whole picture.
        if (texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1))
            std::memcpy(texture.GetRawImageData(), GetFallbackImageRGB24(), 8 * 8 * 3);
    }
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetKeepOnReload(true);
    }
    // The decoders and the fallback fill only the first level, so the smaller ones are built here.
    texture.RebuildMipMapsAndUpload();
    return true;
}

// The converted pixels are owned by this frame and not by EncodePNG, which a libpng error can
// leave by longjmp. An empty view or a failed conversion returns before bytes is cleared.
bool ConvertImageToPNGBuffer(const ImageReference& image, std::vector<uint8_t>& bytes)
{
    if (image.GetImageData() == nullptr)
        return false;
    // These two formats have no alpha and are written with three channels; all others are
    // converted to RGBA.
    const bool rgb = image.GetFormat() == kTexFormatRGB24 || image.GetFormat() == kTexFormatRGB565;
    ImageBuffer converted(image.GetWidth(), image.GetHeight(), rgb ? kTexFormatRGB24 : kTexFormatRGBA32);
    if (converted.GetImageData() == nullptr || !converted.BlitImage(image, ImageReference::kBlitCopy))
        return false;
    bytes.clear();
    bytes.reserve(4096);
    return EncodePNG(converted.GetImageData(), converted.GetWidth(), converted.GetHeight(), converted.GetRowBytes(),
                     !rgb, &bytes);
}

// The whole PNG is encoded in memory first, so a failed encode never touches the file at path.
bool ConvertImageToPNGFile(const ImageReference& image, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ConvertImageToPNGBuffer(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}
