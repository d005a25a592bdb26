#pragma once
// PNG and JPEG data decoded into two-dimensional textures (bottom row first), and images encoded
// as PNG. Decoding runs on libpng and libjpeg; where both refuse the data the texture shows a
// built-in 8 x 8 question mark.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ImageReference;
class Texture2D;

// JPEG first, then PNG, else the fallback image (with one warning naming the texture); then the
// mip chain is rebuilt and the texture uploaded. markNonReadable drops the pixels after upload and
// keeps the texture as it is on reloads. The compress request has no effect: no device here
// compresses at run time.
bool LoadImageIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress, bool markNonReadable);
// Each fills the texture (ARGB32 for PNG, RGB24 for JPEG, resized when its size or format
// differs); false, with the decoder's structures freed, when the data cannot be decoded or the
// texture refuses the image's size.
bool LoadPNGIntoTexture(Texture2D& texture, const void* data, size_t size);
bool LoadJPEGIntoTexture(Texture2D& texture, const void* data, size_t size);

// 8-bit RGB (RGB24 and RGB565 images) or RGBA PNG, top row first; false when nothing was written.
bool ConvertImageToPNGBuffer(const ImageReference& image, std::vector<uint8_t>& bytes);
bool ConvertImageToPNGFile(const ImageReference& image, const std::string& path);
