#pragma once
// Views of pixel memory and the operations on them: conversion and resize through the pixel
// blitter, mip chains, padding of pictures and compressed blocks into larger images. Images are
// stored bottom row first: the first row in memory is the bottom row of the picture.

#include <cstdint>

#include "Runtime/Graphics/TextureFormat.h"

class ImageReference
{
public:
    enum BlitMode
    {
        kBlitCopy = 0,
        kBlitPointResize = 1,
        kBlitFilteredResize = 2,
    };

    ImageReference() = default;
    // Keeps the data only for sizes above 0 and formats 1-8 or 37 (the formats the blitter can
    // describe); otherwise the view is empty, whatever was passed.
    ImageReference(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data);

    TextureFormat GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int32_t y) const { return m_Image + static_cast<intptr_t>(y) * m_RowBytes; }

    ImageReference ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const;
    // False (and nothing done) for an empty view or a float layout, which is reported.
    bool BlitImage(const ImageReference& source, BlitMode mode);

protected:
    TextureFormat m_Format = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// An ImageReference that owns its pixels (16-byte aligned, 16 bytes of slack).
class ImageBuffer : public ImageReference
{
public:
    ImageBuffer() = default;
    ImageBuffer(int32_t width, int32_t height, TextureFormat format);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    void ReformatImage(const ImageReference& source, int32_t width, int32_t height, TextureFormat format,
                       BlitMode mode);
    void ReformatIfNeeded(int32_t width, int32_t height, TextureFormat format, BlitMode mode);

private:
    void Allocate(int32_t width, int32_t height, TextureFormat format);
};

// Repeats the last used pixel of each used row to the right, and the last used row (extended)
// downward in memory, so that a picture filling width x height of a larger image has no seam.
void PadImageBorder(ImageReference& image, int32_t usedWidth, int32_t usedHeight);
// Copies compressed blocks into a destination with a larger block grid; with clear, the bytes
// right of the copied blocks and the block rows below are zeroed.
void PadCompressedImage(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                        uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, bool clear);
// Builds levels 1 and up of a chain whose level 0 is filled, each by a filtered half-size blit.
void CreateMipMapChain(uint8_t* data, int32_t width, int32_t height, int32_t bytesPerPixel, TextureFormat format);
// False for -3..-1 read unsigned, for width x height that overflows 32 bits, and for
// width x height x 16 outside a signed 32-bit integer.
bool CheckImageDimensions(int32_t width, int32_t height);
float LinearToGammaSpace(float value);

// The built-in 8 x 8 RGB24 question mark (192 bytes, bottom row first).
const uint8_t* GetFallbackImageRGB24();
