#include "Runtime/Utilities/GLSLUtilities.h"

#include <cstring>

#include "Runtime/Utilities/Word.h"

namespace
{
const char kVertexFogDeclarations[] = "uniform highp vec4 _zentro_FogParams;\nvarying lowp float _zentro_FogVar;\n";
const char kFragmentFogDeclarations[] = "uniform lowp vec4 _zentro_FogColor;\nvarying lowp float _zentro_FogVar;\n";

const char kFogExp2[] = "  float _patchFog = _zentro_FogParams.x * gl_Position.z;\n"
                        "  _patchFog = _patchFog * _patchFog;\n"
                        "  _zentro_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n";
const char kFogExp[] = "  float _patchFog = _zentro_FogParams.y * gl_Position.z;\n"
                       "  _zentro_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n";
const char kFogLinear[] =
    "  _zentro_FogVar = clamp (_zentro_FogParams.z * gl_Position.z + _zentro_FogParams.w, 0.0, 1.0);\n";

const char kLocalColor[] = "_patchFragColor";
const char kLocalColorDeclaration[] = "lowp vec4 _patchFragColor;\n";
const char kFogBlend[] = "  _patchFragColor.rgb = mix (_zentro_FogColor.rgb, _patchFragColor.rgb, _zentro_FogVar); ";

// Just past the ';' that ends the statement at `from`, and past the line ends behind it. npos
// when there is no ';' or nothing follows: the patch needs a place inside the function.
size_t SkipPastStatementEnd(const std::string& text, size_t from)
{
    size_t position = text.find(';', from);
    if (position == std::string::npos)
        return std::string::npos;
    ++position;
    while (position < text.size() && (text[position] == '\r' || text[position] == '\n'))
        ++position;
    return position < text.size() ? position : std::string::npos;
}

// The last occurrence of `name` at or after `first` that lies in the block holding `first`:
// occurrences in blocks nested inside it, and anything after the block's closing brace, are not
// looked at.
size_t LastOccurrenceInSameBlock(const std::string& text, size_t first, const char* name)
{
    const size_t nameLength = std::strlen(name);
    size_t last = first;
    int depth = 0;
    for (size_t position = first + nameLength; position < text.size(); ++position)
    {
        const char c = text[position];
        if (c == '{')
            ++depth;
        else if (c == '}')
        {
            if (depth == 0)
                break;
            --depth;
        }
        else if (depth == 0 && text.compare(position, nameLength, name) == 0)
        {
            last = position;
            position += nameLength - 1;
        }
    }
    return last;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The start of the statement holding `position`: behind the previous ';' or '{' and the blanks
// after it.
size_t StatementStart(const std::string& text, size_t position)
{
    size_t start = position;
    while (start > 0 && text[start - 1] != ';' && text[start - 1] != '{')
        --start;
    while (start < position && IsBlank(text[start]))
        ++start;
    return start;
}

bool PatchVertexFog(std::string& vertexProgram, int fogMode)
{
    const size_t positionWrite = vertexProgram.find("gl_Position");
    if (positionWrite == std::string::npos)
        return false;
    const size_t afterWrite = SkipPastStatementEnd(vertexProgram, positionWrite);
    if (afterWrite == std::string::npos)
        return false;
    switch (fogMode)
    {
        case 3: vertexProgram.insert(afterWrite, kFogExp2); break;
        case 2: vertexProgram.insert(afterWrite, kFogExp); break;
        case 1: vertexProgram.insert(afterWrite, kFogLinear); break;
        default: break; // declarations only; the fragment program still blends
    }
    return true;
}

bool PatchFragmentFog(std::string& fragmentProgram)
{
    std::string outputName = "gl_FragData[0]";
    size_t firstWrite = fragmentProgram.find(outputName);
    if (firstWrite == std::string::npos)
    {
        outputName = "gl_FragColor";
        firstWrite = fragmentProgram.find(outputName);
        if (firstWrite == std::string::npos)
            return false;
    }
    // Every use of the output goes to a local colour; the output is written once, blended.
    ReplaceString(fragmentProgram, outputName, kLocalColor, 0);

    // The blend follows the statement of the last write in the block of the first write, so that
    // later writes (e.g. a tint after the texture fetch) are part of the blended colour.
    const size_t lastWrite = LastOccurrenceInSameBlock(fragmentProgram, firstWrite, kLocalColor);
    size_t blendPosition = SkipPastStatementEnd(fragmentProgram, lastWrite);
    if (blendPosition == std::string::npos)
        return false;

    const size_t declarationPosition = StatementStart(fragmentProgram, firstWrite);
    fragmentProgram.insert(declarationPosition, kLocalColorDeclaration);
    blendPosition += sizeof(kLocalColorDeclaration) - 1;

    fragmentProgram.insert(blendPosition, std::string(kFogBlend) + outputName + " = _patchFragColor;\n");
    return true;
}
} // namespace

bool PatchShaderFog(std::string& vertexProgram, std::string& fragmentProgram, int fogMode)
{
    vertexProgram.insert(0, kVertexFogDeclarations);
    fragmentProgram.insert(0, kFragmentFogDeclarations);
    if (!PatchVertexFog(vertexProgram, fogMode))
        return false;
    return PatchFragmentFog(fragmentProgram);
}

bool IsFirstArrayElementName(const char* name, int length, int arraySize, bool* outIsFirstElement)
{
    const bool isFirstElement = name != nullptr && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (outIsFirstElement != nullptr)
        *outIsFirstElement = isFirstElement;
    return arraySize < 2 ? isFirstElement : true;
}
