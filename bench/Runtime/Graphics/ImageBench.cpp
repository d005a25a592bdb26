// Image decoding and conversion against the libraries and a plain loop: PNG and JPEG data
// (512 x 512) decoded into a texture by LoadImageIntoTexture against libpng's and libjpeg's own
// decode of the same bytes into a buffer, and the blitter's RGBA32 -> RGB565 conversion against a
// plain loop. Ratios engine / baseline are printed after the runs (below 1: the engine is faster).

#include <benchmark/benchmark.h>

#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RegisterAllClasses.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "support/BenchmarkRatios.h"

namespace
{
constexpr int kSize = 512;
constexpr double kMinTime = 0.2;

// Only the texture decoding benchmarks call this; the library decodes and both blits run without
// the class table. The static flag makes repeated calls return at once, which matters because the
// benchmark library may call one benchmark function several times while it settles on an iteration
// count.
void StartEngineOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    // Copied into a vector so that the two texture classes can be appended to the native
    // registrations, the base class Texture ahead of Texture2D.
    std::vector<NativeClassRegistration> all(natives, natives + count);
    all.push_back({Texture::kClassID, &Texture::RegisterClassInfo, nullptr, nullptr});
    all.push_back({Texture2D::kClassID, &Texture2D::RegisterClassInfo, &Texture2D::InitializeClass, nullptr});
    RegisterClassTable(all.data(), all.size());
    Object::InitializeAllClasses();
    MessageHandler::Instance().AssignMessageIDs();
    Object::CallInitializeClass();
}

// A picture with smooth parts and detail, bottom row first.
std::vector<uint8_t> Picture(int channels)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * channels);
    // Colour sums above 255 wrap in the cast, which gives sharp edges between smooth ramps. At x =
    // 100, y = 200 the product term is 20000 >> 7 = 156; red is (100 + 600 + 156) / 3 = 285,
    // stored as 29, green is 252 and blue 218. Alpha is 255 - (100 ^ 200) / 4 = 255 - 43 = 212,
    // and stays within 128 to 255 for this size.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(static_cast<size_t>(y) * kSize + x) * channels + c] =
                    static_cast<uint8_t>(c == 3 ? 255 - (x ^ y) / 4 : (x * (c + 1) + y * (3 - c) + ((x * y) >> 7)) / 3);
    return pixels;
}

// Encodes the picture on the first call and hands out the same bytes afterwards. Callers fetch
// them before their timed loop, so encoding is not measured, and engine and library decode
// identical input.
const std::vector<uint8_t>& PngBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> pixels = Picture(4);
        std::vector<uint8_t> out;
        ConvertImageToPNGBuffer(ImageReference(kSize, kSize, kSize * 4, kTexFormatRGBA32, pixels.data()), out);
        return out;
    }();
    return bytes;
}

// Works like PngBytes, but with three channels and with libjpeg as the encoder.
const std::vector<uint8_t>& JpegBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> pixels = Picture(3);
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        // The error manager must be in place before jpeg_create_compress, which may already report
        // through it. The standard one ends the process on a fatal error, so no return codes are
        // checked here.
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // Given a null buffer and size 0, libjpeg allocates the output itself and grows it as
        // needed. Both variables must stay alive until jpeg_finish_compress, which stores the
        // final pointer and length in them.
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = kSize;
        info.image_height = kSize;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set before, and the quality after, as
        // this call would overwrite it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height)
        {
            // jpeg_write_scanlines advances next_scanline, which moves the row pointer and ends
            // the loop. Rows are tightly packed at 512 * 3 = 1536 bytes.
            JSAMPROW row = &pixels[static_cast<size_t>(info.next_scanline) * kSize * 3];
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::vector<uint8_t> out(buffer, buffer + size);
        // jpeg_destroy_compress does not release the memory destination's buffer; it belongs to
        // the caller and is freed once its bytes are copied.
        std::free(buffer);
        return out;
    }();
    return bytes;
}

// Decodes into one texture again and again, so creating and destroying the object stays outside
// the timing. Reading the image data pointer afterwards keeps the result in use.
void DecodeIntoTexture(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    StartEngineOnce();
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    for (auto _ : state)
    {
        LoadImageIntoTexture(*texture, bytes.data(), bytes.size(), false, false);
        benchmark::DoNotOptimize(texture->GetRawImageData());
    }
    Object::DestroyObject(texture);
}

void PngEngine(benchmark::State& state)
{
    // The argument is evaluated before the call, so on first use the PNG is encoded before
    // StartEngineOnce has run. The encoder must therefore not depend on the class table.
    DecodeIntoTexture(state, PngBytes());
}

void PngLibrary(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = PngBytes();
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4);
    for (auto _ : state)
    {
        png_image image;
        // libpng's simplified API expects a zeroed structure with the version set before reading
        // begins.
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
        // Set between the two calls on purpose: beginning the read fills in the file's own format,
        // and finishing it converts to the one found here. This one has four bytes per pixel,
        // alpha first, which gives the 2048-byte stride. No background colour is needed because
        // alpha is kept.
        image.format = PNG_FORMAT_ARGB;
        // Negative stride: the last row first, as the texture keeps it.
        png_image_finish_read(&image, nullptr, pixels.data(), -static_cast<png_int_32>(kSize * 4), nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void JpegEngine(benchmark::State& state)
{
    DecodeIntoTexture(state, JpegBytes());
}

void JpegLibrary(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = JpegBytes();
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 3);
    for (auto _ : state)
    {
        // The decompressor is built and destroyed in every iteration, so its setup counts, just as
        // the engine's decode starts from the bare bytes each time.
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), bytes.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height)
        {
            // Stores the picture bottom row first: scanline 0 goes to row 511 and scanline 511 to
            // row 0. The index is worked out before jpeg_read_scanlines, which advances
            // output_scanline. The buffer is sized for kSize, so the JPEG must have exactly these
            // dimensions.
            JSAMPROW row = &pixels[static_cast<size_t>(kSize - 1 - info.output_scanline) * kSize * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BlitEngine(benchmark::State& state)
{
    std::vector<uint8_t> source = Picture(4);
    std::vector<uint8_t> destination(static_cast<size_t>(kSize) * kSize * 2);
    // Rows are packed without padding: 1024 bytes for RGB565 and 2048 for RGBA32. The references
    // are given pointers into the vectors, so neither vector may be resized while they are in use.
    ImageReference to(kSize, kSize, kSize * 2, kTexFormatRGB565, destination.data());
    const ImageReference from(kSize, kSize, kSize * 4, kTexFormatRGBA32, source.data());
    for (auto _ : state)
    {
        to.BlitImage(from, ImageReference::kBlitCopy);
        benchmark::DoNotOptimize(destination.data());
    }
}

void BlitPlain(benchmark::State& state)
{
    std::vector<uint8_t> source = Picture(4);
    std::vector<uint16_t> destination(static_cast<size_t>(kSize) * kSize);
    for (auto _ : state)
    {
        for (size_t i = 0; i < destination.size(); ++i)
        {
            const uint8_t* p = &source[i * 4];
            // Scales each channel to 5, 6 or 5 bits, with 127 added so that the division rounds to
            // nearest, and drops alpha. For (200, 128, 50): 6327 / 255 = 24, 8191 / 255 = 32 and
            // 1677 / 255 = 6, packed as 24 << 11 | 32 << 5 | 6 = 0xC406. Division binds tighter
            // than the shifts, and the shifts tighter than the ors.
            destination[i] = static_cast<uint16_t>((p[0] * 31 + 127) / 255 << 11 | (p[1] * 63 + 127) / 255 << 5 |
                                                   (p[2] * 31 + 127) / 255);
        }
        benchmark::DoNotOptimize(destination.data());
    }
}

// The names given here replace the function names and must match the strings that main pairs up.
BENCHMARK(PngEngine)->Name("PNG/engine")->MinTime(kMinTime)->Unit(benchmark::kMillisecond);
BENCHMARK(PngLibrary)->Name("PNG/libpng")->MinTime(kMinTime)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEngine)->Name("JPEG/engine")->MinTime(kMinTime)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegLibrary)->Name("JPEG/libjpeg")->MinTime(kMinTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BlitEngine)->Name("RGBA32toRGB565/blitter")->MinTime(kMinTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlitPlain)->Name("RGBA32toRGB565/plain")->MinTime(kMinTime)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Each pair lists the engine's benchmark first and the baseline second, which is why a ratio
    // below 1 favours the engine.
    return RunBenchmarksWithRatios(argc, argv, "Engine against library or plain loop, CPU time (below 1 the engine is faster):",
                                   {{"PNG/engine", "PNG/libpng", "decode into a texture, 512 x 512 RGBA"},
                                    {"JPEG/engine", "JPEG/libjpeg", "decode into a texture, 512 x 512 RGB"},
                                    {"RGBA32toRGB565/blitter", "RGBA32toRGB565/plain", "512 x 512"}},
                                   BenchmarkClock::kCPUTime);
}
