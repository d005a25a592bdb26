#pragma once
// An RGBA image drawn over a whole SDL window through an OpenGL ES 2.0 context of its own, so that
// the context of whoever else draws there (the engine's) is never touched: the window back end
// presents the engine's pixels with it where it cannot blit them, and the alert view draws itself
// with it. Main thread only.

#include <SDL.h>

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>

namespace Host
{
inline std::string SdlFailure(const char* call)
{
    const char* reason = SDL_GetError();
    return std::string(call) + " failed: " + (reason != nullptr && *reason != '\0' ? reason : "no reason given");
}

inline void SetContextAttributes(int major, int minor)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

// Draws an RGBA image (bottom row first) over the whole window with its own OpenGL ES 2.0
// context. Made current only inside Draw; the caller makes its own context current again.
class Presenter
{
public:
    ~Presenter()
    {
        if (m_Context != nullptr)
            SDL_GL_DeleteContext(m_Context);
    }

    bool Create(SDL_Window* window, std::string& error)
    {
        SetContextAttributes(2, 0);
        m_Context = SDL_GL_CreateContext(window);
        if (m_Context == nullptr)
        {
            error = SdlFailure("SDL_GL_CreateContext (the presenter's OpenGL ES 2.0 context)");
            return false;
        }
        static const char* const kVertex =
            "attribute vec2 position;\n"
            "varying vec2 uv;\n"
            "void main() { uv = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }\n";
        static const char* const kFragment =
            "precision mediump float;\n"
            "varying vec2 uv;\n"
            "uniform sampler2D image;\n"
            "void main() { gl_FragColor = texture2D(image, uv); }\n";
        const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertex);
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragment);
        m_Program = glCreateProgram();
        glAttachShader(m_Program, vertex);
        glAttachShader(m_Program, fragment);
        glBindAttribLocation(m_Program, 0, "position");
        glLinkProgram(m_Program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = GL_FALSE;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE)
        {
            error = "the presenter's shader program does not link";
            return false;
        }
        glGenTextures(1, &m_Texture);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return glGetError() == GL_NO_ERROR;
    }

    bool Draw(SDL_Window* window, const uint8_t* rgba, int width, int height)
    {
        if (SDL_GL_MakeCurrent(window, m_Context) != 0)
            return false;
        int drawableWidth = 0, drawableHeight = 0;
        SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
        glViewport(0, 0, drawableWidth, drawableHeight);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glUseProgram(m_Program);
        static const GLfloat kCorners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
        glEnableVertexAttribArray(0);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        const bool drawn = glGetError() == GL_NO_ERROR;
        SDL_GL_SwapWindow(window);
        return drawn;
    }

private:
    static GLuint Compile(GLenum kind, const char* source)
    {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    }

    SDL_GLContext m_Context = nullptr;
    GLuint m_Program = 0;
    GLuint m_Texture = 0;
};
}
