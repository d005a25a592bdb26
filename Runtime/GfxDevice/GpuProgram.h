#pragma once
// GPU programs made from the program texts of shader passes. The text's prefix names its kind;
// the current device decides whether it can run it. Only OpenGL ES 2.0 runs programs ("!!GLES").

#include <cstdint>
#include <string>

class ShaderErrors;

namespace ShaderLang
{
class SubProgram;
}

class GpuProgram
{
public:
    GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    virtual ~GpuProgram() = default;

    bool IsSupported() const { return m_NotSupported == 0; }
    void SetNotSupported(bool notSupported) { m_NotSupported = notSupported ? 1 : 0; }
    int32_t GetImplementation() const { return m_Implementation; }

protected:
    int32_t m_Implementation = -1;
    uint8_t m_NotSupported = 0;
    uint8_t m_Reserved = 0;
};

class GpuProgramGL : public GpuProgram
{
public:
    const std::string& GetSourceCode() const { return m_SourceCode; }
    void SetSourceCode(const std::string& text) { m_SourceCode = text; }

protected:
    std::string m_SourceCode;
    uint32_t m_Words[4] = {0, 0, 0, 0};
};

// Whether the current device can run a program text (checked before a sub-program is built).
bool IsGpuProgramTextSupported(const char* text);
// The body of GfxDevice::CreateGpuProgram: the program object for the text, or null (with the
// reason in errors where the text itself is at fault).
GpuProgram* CreateGpuProgramFromText(ShaderLang::SubProgram* subProgram, const char* text, ShaderErrors& errors);

// Makes the GLSL program of a "!!GLES" text (the text after the prefix); installed by the
// OpenGL ES 2.0 back end. Without one, "!!GLES" texts make no program.
using GlesProgramFactory = GpuProgram* (*)(ShaderLang::SubProgram* subProgram, const char* source,
                                           ShaderErrors& errors);
void SetGlesProgramFactory(GlesProgramFactory factory);
