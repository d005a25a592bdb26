#pragma once
// Helpers of the GL surface tests: a framebuffer whose colour renderbuffer takes the layer's
// storage, the way the shell builds the screen's framebuffer.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Platform/Host/GLSurface.h"

struct LayerFramebuffer
{
    uint32_t framebuffer = 0;
    uint32_t colorRenderbuffer = 0;
};

// With the surface's context current: a colour renderbuffer with the layer's storage attached to a
// new framebuffer, both left bound. Fails the test when the storage is refused.
inline LayerFramebuffer MakeLayerFramebuffer(Host::GLSurface& surface)
{
    LayerFramebuffer result;
    result.colorRenderbuffer = surface.GenRenderbuffer();
    surface.BindRenderbuffer(result.colorRenderbuffer);
    EXPECT_TRUE(surface.RenderbufferStorageFromLayer());
    result.framebuffer = surface.GenFramebuffer();
    surface.BindFramebuffer(Host::GLFramebufferTarget::kFramebuffer, result.framebuffer);
    surface.FramebufferRenderbuffer(Host::GLFramebufferTarget::kFramebuffer, Host::GLAttachment::kColor,
                                    result.colorRenderbuffer);
    EXPECT_EQ(Host::kGLFramebufferComplete, surface.CheckFramebufferStatus(Host::GLFramebufferTarget::kFramebuffer));
    EXPECT_EQ(0u, surface.GetError());
    return result;
}

using Rgba = std::array<uint8_t, 4>;

// Every pixel of the rectangle, read from the bound read framebuffer.
inline std::vector<Rgba> ReadRect(Host::GLSurface& surface, int x, int y, int width, int height)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    EXPECT_TRUE(surface.ReadPixels(x, y, width, height, bytes.data()));
    std::vector<Rgba> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]};
    return pixels;
}

// How many pixels of the list differ from the colour.
inline size_t CountOther(const std::vector<Rgba>& pixels, const Rgba& colour)
{
    size_t count = 0;
    for (const Rgba& pixel : pixels)
        count += pixel != colour;
    return count;
}
