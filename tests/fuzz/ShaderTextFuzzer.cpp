// libFuzzer target on ShaderLang::ParseShader: each input is scanned, parsed and built into a
// runtime shader on the null device, for the OpenGL ES 2.0 renderer kind and for the OpenGL ES
// 1.1 kind (which keeps every sub-program); a built shader is post-loaded and its passes'
// channels finalised. Seeds in shader_seeds/.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/ShaderBuilder.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderLang.h"
#include "External/shaderlang/Library/ShaderParser.h"
#include "Runtime/GfxDevice/null/GfxDeviceNull.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Reports of bad texts (queues, light modes) go to standard output; keep the run quiet.
    if (std::getenv("ZENTRO_FUZZ_REPORTS") == nullptr && std::freopen("/dev/null", "w", stdout) == nullptr)
        std::fprintf(stderr, "standard output stays open: reports will be printed\n");
    static GfxDeviceNull device;
    SetGfxDevice(&device);
    ShaderLang::InitShaderLang();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int32_t rendererKind : {8, 7})
    {
        ShaderErrors errors;
        std::unique_ptr<ShaderLang::ParserShader> parsed;
        std::unique_ptr<ShaderLang::IntShader> shader =
            ShaderLang::ParseShader(reinterpret_cast<const char*>(data), size, parsed, errors, rendererKind);
        if (shader != nullptr)
            shader->PostLoad();
    }
    return 0;
}
