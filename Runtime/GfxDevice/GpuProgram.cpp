/*
 * Sorts shader program texts by their leading characters and turns those the current device can
 * run into program objects. Both the support check and the creation call go through Classify and
 * then weigh the result against the renderer kind, so the two read prefixes alike. Creation hands
 * GLES texts to a factory held in a file-wide pointer, which has to be installed beforehand. Texts
 * of no known kind pass the check, and creation then reports them.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>
#include <string>

#include "External/shaderlang/Library/ShaderErrors.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
GlesProgramFactory s_GlesFactory = nullptr;

bool HasPrefix(const char* text, const char* prefix)
{
    // The comparison stops at the terminator, so a text shorter than the prefix simply fails to
    // match.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

enum class TextKind
{
    kUnsupported,
    kGles,
    kOther,
};

TextKind Classify(const char* text, bool& announceATI)
{
    // Cleared before any return, so it ends up true only for an ATIfs text.
    announceATI = false;
    static const char* const kRejected[] = {"!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0", "!!GLSL"};
    for (const char* prefix : kRejected)
        if (HasPrefix(text, prefix))
            return TextKind::kUnsupported;
    if (HasPrefix(text, "!!GLES"))
        return TextKind::kGles;
    if (HasPrefix(text, "!!ATIfs1.0"))
    {
        announceATI = true;
        return TextKind::kUnsupported;
    }
    static const char* const kOtherApis[] = {"vs_1_1", "vs_2_0",  "vs_3_0",     "ps_2_0",     "ps_3_0",
                                             "vs_dx11", "ps_dx11", "vs_360",     "ps_360",     "sce_vp_rsx",
                                             "sce_fp_rsx", "agal_vs", "agal_ps"};
    for (const char* prefix : kOtherApis)
        if (HasPrefix(text, prefix))
            return TextKind::kUnsupported;
    return TextKind::kOther;
}

bool KindRunsGles(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES20Any;
}

void AnnounceATI()
{
    console_printf("ATIfs1.0 shader found: such shaders are no longer supported\n");
}
}

void SetGlesProgramFactory(GlesProgramFactory factory)
{
    s_GlesFactory = factory;
}

bool IsGpuProgramTextSupported(const char* text)
{
    if (text == nullptr)
        text = "";
    const int32_t renderer = GetRealGfxDevice().GetRenderer();
    // This renderer kind accepts every text, so the prefix isn't examined at all.
    if (renderer == kGfxRendererAny)
        return true;
    bool announce = false;
    switch (Classify(text, announce))
    {
        case TextKind::kUnsupported:
            if (announce)
                AnnounceATI();
            return false;
        case TextKind::kGles:
            return KindRunsGles(renderer);
        case TextKind::kOther:
            // An unknown text counts as supported here so that CreateGpuProgramFromText gets to
            // see it and can put the reason into its errors.
            return true;
    }
    return false;
}

GpuProgram* CreateGpuProgramFromText(ShaderLang::SubProgram* subProgram, const char* text, ShaderErrors& errors)
{
    if (text == nullptr)
        text = "";
    const int32_t renderer = GetRealGfxDevice().GetRenderer();
    bool announce = false;
    switch (Classify(text, announce))
    {
        case TextKind::kUnsupported:
            if (announce)
                AnnounceATI();
            return nullptr;
        case TextKind::kGles:
            if (!KindRunsGles(renderer) || s_GlesFactory == nullptr)
                return nullptr;
            // Skips the six characters of "!!GLES", so the factory receives the bare source.
            return s_GlesFactory(subProgram, text + 6, errors);
        case TextKind::kOther:
            break;
    }
    // This marker is only logged to the console; errors gets no entry, unlike the two cases below.
    if (std::strcmp(text, "!!error") == 0)
    {
        console_printf("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    }
    if (text[0] == '\0')
    {
        errors.AddError("Empty program string", -1, false);
        return nullptr;
    }
    // The text reaches the message as an argument, cut to its first 10 characters.
    const std::string head(text, strnlen(text, 10));
    errors.AddError("Unrecognized program string: " + head + " ...", -1, false);
    return nullptr;
}
