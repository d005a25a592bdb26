// libFuzzer target on the shader-language scanner and parser. Each input is parsed as a shader
// text for the OpenGL ES 2.0 device and for the OpenGL ES 1.1 device (which keeps every
// sub-program); seeds in shader_seeds/.

#include <cstddef>
#include <cstdint>

#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int32_t rendererKind : {8, 7})
    {
        ShaderErrors errors;
        auto shader = ShaderLang::ParseShaderText(reinterpret_cast<const char*>(data), size, rendererKind, errors);
        (void)shader;
    }
    return 0;
}
