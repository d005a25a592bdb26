// What the OpenGL ES 2.0 pixel tests share: a framebuffer of their own to draw into, reading it back
// and comparing colours within one step per channel. The GL function table must be loaded first
// (the tests' context set-up does that).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "Runtime/GfxDevice/opengles20/GLES20Functions.h"

namespace GLES20PixelTest
{
constexpr int kTargetSize = 64;

struct Pixel
{
    int r, g, b, a;
};

// Each channel within one step of the expected one (rounding differs between drivers).
inline ::testing::AssertionResult Near(const Pixel& expected, const Pixel& actual)
{
    const int e[] = {expected.r, expected.g, expected.b, expected.a};
    const int a[] = {actual.r, actual.g, actual.b, actual.a};
    for (int i = 0; i < 4; ++i)
        if (std::abs(e[i] - a[i]) > 1)
            return ::testing::AssertionFailure() << "expected (" << e[0] << ", " << e[1] << ", " << e[2] << ", "
                                                 << e[3] << "), read (" << a[0] << ", " << a[1] << ", " << a[2]
                                                 << ", " << a[3] << ")";
    return ::testing::AssertionSuccess();
}

// One pixel of the bound framebuffer, the target's centre unless named.
inline Pixel Read(int x = kTargetSize / 2, int y = kTargetSize / 2)
{
    unsigned char rgba[4] = {0, 0, 0, 0};
    GLES2.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// A kTargetSize x kTargetSize RGBA8 colour and 24/8 depth-stencil framebuffer of its own, bound while
// it lives.
class PixelTarget
{
public:
    PixelTarget()
    {
        GLES2.GenFramebuffers(1, &m_Framebuffer);
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        GLES2.GenRenderbuffers(2, m_Renderbuffers);
        GLES2.BindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[0]);
        GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kTargetSize, kTargetSize);
        GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffers[0]);
        GLES2.BindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[1]);
        GLES2.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, kTargetSize, kTargetSize);
        GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
        GLES2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
        m_Complete = GLES2.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    ~PixelTarget()
    {
        GLES2.BindFramebuffer(GL_FRAMEBUFFER, 0);
        GLES2.DeleteFramebuffers(1, &m_Framebuffer);
        GLES2.DeleteRenderbuffers(2, m_Renderbuffers);
    }
    PixelTarget(const PixelTarget&) = delete;
    PixelTarget& operator=(const PixelTarget&) = delete;

    bool IsComplete() const { return m_Complete; }
    GLuint Framebuffer() const { return m_Framebuffer; }

private:
    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = {0, 0};
    bool m_Complete = false;
};
} // namespace GLES20PixelTest
