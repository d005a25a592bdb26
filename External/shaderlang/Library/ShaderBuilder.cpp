/*
 * Converts the parser's tree into the runtime shader that gets drawn. ParseShader runs the parser
 * and passes the tree to BuildIntShader, which fills the default properties, builds each
 * sub-shader with its passes, programs and variants, and then resolves the fallback and
 * dependencies. Messages collect in the shared ShaderErrors, while a null result tells the caller
 * that a piece was given up. Property names that passes refer to are gathered in the sub-shader's
 * usedProperties along the way.
 */
#include "External/shaderlang/Library/ShaderBuilder.h"

#include <algorithm>

#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/IntShader.h"
#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/Program.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderParser.h"
#include "External/shaderlang/Library/properties.h"
#include "External/shaderlang/Library/texenv.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace ShaderLang
{
namespace
{
// Keeps each ID once, in order of first use; -1 means no property is bound.
void Record(std::vector<int32_t>& used, int32_t id)
{
    if (id != -1 && std::find(used.begin(), used.end(), id) == used.end())
        used.push_back(id);
}

// Replaces whatever the target held. Only targets that are both flagged in the mask and have a
// valid source are bound.
void CopyBindings(const ParserBindings& from, ChannelBindings& to)
{
    to = ChannelBindings();
    for (int32_t target = 0; target < kVertexCompCount; ++target)
        if ((from.targetMask & (1u << target)) != 0 && from.source[target] >= 0)
            to.Bind(from.source[target], target);
    // Sources can be in use without having a target, so they are merged in after the bindings.
    to.sourceMap |= from.sourceMask;
}

void AddParams(GpuProgramParameters& params, const std::vector<ParserValueParam>& values,
               const std::vector<ParserMatrixParam>& matrices)
{
    for (const ParserValueParam& value : values)
        params.AddValueParam(value.name.c_str(), value.index, value.dimension);
    for (const ParserMatrixParam& matrix : matrices)
        params.AddMatrixParam(matrix.name.c_str(), matrix.index, matrix.rowCount, 4);
    // Runs after both loops so that the indexes cover each parameter just added; a second
    // AddParams call on the same record rebuilds them.
    params.BuildIndexes();
}
}

// Parse errors reject the shader, but errors added while building do not as long as a sub-shader
// survives. The parsed tree stays with the caller even when the result is null.
std::unique_ptr<IntShader> ParseShader(const char* text, size_t length, std::unique_ptr<ParserShader>& parsed,
                                       ShaderErrors& errors, int32_t rendererKind)
{
    errors.Clear();
    parsed = ParseShaderText(text, length, rendererKind, errors);
    if (parsed == nullptr || errors.HasErrors())
        return nullptr;
    std::unique_ptr<IntShader> shader = BuildIntShader(*parsed, errors);
    if (!shader->subShaders.empty())
        return shader;
    // With the fallback switched off, ending up without sub-shaders is not reported as an error;
    // the caller just gets null.
    if (!parsed->fallbackOff)
        errors.AddError("No subshaders can run on this graphics card", -1, true);
    return nullptr;
}

std::unique_ptr<IntShader> BuildIntShader(const ParserShader& parsed, ShaderErrors& errors)
{
    auto shader = std::make_unique<IntShader>();
    // A shader naming itself keeps an empty fallbackName, so ResolveFallback has nothing to look
    // up. Two empty names also compare equal, which is why the error is limited to a non-empty
    // one.
    if (parsed.fallbackName != parsed.name)
        shader->fallbackName = parsed.fallbackName;
    else if (!parsed.fallbackName.empty())
        errors.AddError("can't fallback to the same shader name '" + parsed.name + "'", 0, true);
    shader->dependencies = parsed.dependencies;

    PropertySheet* sheet = new PropertySheet();
    for (const ParserProperty& property : parsed.properties)
    {
        const int32_t id = FastPropertyName::Init(property.name.c_str());
        switch (property.type)
        {
        case kParserPropColor:
            sheet->MarkAsColor(id);
            sheet->SetVector(id, Vector4f(property.value[0], property.value[1], property.value[2], property.value[3]));
            break;
        case kParserPropVector:
            sheet->SetVector(id, Vector4f(property.value[0], property.value[1], property.value[2], property.value[3]));
            break;
        case kParserPropFloat:
        case kParserPropRange:
            sheet->SetFloat(id, property.value[0]);
            break;
        default:
        {
            PropertySheet::TexEnvEntry& entry = sheet->GetOrCreateTexEnv(id);
            // The entry may already hold a texture environment, for instance when a property name
            // is declared twice, so the old one is freed before it is replaced.
            delete entry.texEnv;
            entry.texEnv = new TexEnv(property.matrixName.c_str(), property.defaultTexture.c_str(),
                                      property.textureDimension, property.texGenMode);
            break;
        }
        }
    }
    // Hands over the only reference and replaces the empty sheet made by the constructor. This
    // must precede ResolveDependencies, which tests sub-shaders against these defaults.
    shader->SetDefaultProperties(sheet);

    shader->subShaders.reserve(parsed.subShaders.size());
    for (const auto& parsedSub : parsed.subShaders)
    {
        std::unique_ptr<SubShader> sub = BuildSubShader(*parsedSub, shader->dependencyShaders, errors);
        // A sub-shader that could not be built is left out, and the remaining ones are still used.
        if (sub != nullptr)
            shader->subShaders.push_back(std::move(sub));
    }
    shader->ResolveFallback();
    shader->ResolveDependencies();
    return shader;
}

std::unique_ptr<SubShader> BuildSubShader(const ParserSubShader& parsed, std::vector<int32_t>& dependencyShaders,
                                          ShaderErrors& errors)
{
    auto sub = std::make_unique<SubShader>();
    sub->passes.reserve(parsed.passes.size());
    for (const auto& parsedPass : parsed.passes)
    {
        switch (parsedPass->kind)
        {
        case kParserPassUse:
        {
            const std::string& text = static_cast<const ParserUsePass&>(*parsedPass).name;
            // Shader names may contain slashes themselves, so the last one separates the pass:
            // "Folder/Name/BASE" means pass "BASE" of shader "Folder/Name".
            const size_t slash = text.rfind('/');
            // The shader name is held whole; one longer than 255 characters cannot name a shader
            // and is refused as the malformed form is.
            if (slash == std::string::npos || slash == 0 || slash > 255)
            {
                errors.AddError("UsePass: unable to separate shader/passname part in '" + text + "'", -1, false);
                return nullptr;
            }
            int32_t instanceID = 0;
            const IntShader* used = FindIntShader(text.substr(0, slash), instanceID);
            // Recorded before the pass is looked for, so the dependency remains even when this
            // sub-shader is given up below.
            if (instanceID != 0)
                dependencyShaders.push_back(instanceID);
            int32_t appended = 0;
            // Only the first sub-shader of the other shader is searched. FindPassesByName adds its
            // matches to sub directly and returns their number.
            if (used != nullptr && !used->subShaders.empty())
                appended = used->subShaders[0]->FindPassesByName(text.substr(slash + 1), *sub);
            // A UsePass that yields nothing discards the whole sub-shader, including passes
            // already added, and adds no error here.
            if (appended == 0)
                return nullptr;
            break;
        }
        case kParserPassGrab:
            sub->AddPass(BuildGrabPass(static_cast<const ParserGrabPass&>(*parsedPass)));
            break;
        default:
            sub->AddPass(BuildPass(static_cast<const ParserPass&>(*parsedPass), errors, sub->usedProperties));
            break;
        }
    }
    sub->tags = parsed.tags;
    sub->lod = parsed.lod;
    return sub;
}

Pass* BuildGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = new Pass(kPassGrab);
    pass->name = parsed.name;
    pass->tags = parsed.tags;
    // An unnamed grab keeps -1, which selects the default texture name.
    if (!parsed.textureName.empty())
        pass->grabTextureName = FastPropertyName::Init(parsed.textureName.c_str());
    return pass;
}

// The new pass carries one reference, which goes to the caller. Property names used by its state
// and stages are added to used.
Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors, std::vector<int32_t>& used)
{
    Pass* pass = new Pass(kPassNormal);
    pass->state.Build(parsed.state, used);
    CopyBindings(parsed.state.bindings, pass->channels);
    pass->tags = parsed.state.tags;
    pass->name = parsed.state.name;
    for (int32_t slot = 0; slot < kParserProgramSlots; ++slot)
    {
        // A null slot means no program was declared, so the state keeps none for it; an empty
        // variant list would instead produce a program that counts as unsupported.
        if (parsed.programs[slot] == nullptr)
            continue;
        Program* program = BuildProgram(*parsed.programs[slot], errors);
        pass->programChannels |= pass->state.SetProgram(slot, program);
        // Gives up the builder's own reference; from here the program lives through the one held
        // by the pass state.
        program->Release();
    }
    pass->stages.reserve(parsed.stages.size());
    for (const TextureStage& from : parsed.stages)
    {
        TextureStage stage;
        stage.textureID = from.textureID;
        stage.matrixID = from.matrixID;
        Record(used, from.matrixID);
        stage.colorCombiner = from.colorCombiner;
        stage.alphaCombiner = from.alphaCombiner;
        if (from.hasConstantColor)
        {
            stage.constantColor = CanonicalVector(from.constantColor);
            stage.hasConstantColor = true;
            // A constant colour is either one vector property or four components that may each be
            // bound to a property, so one name or up to four are recorded.
            if (stage.constantColor.nameID != -1)
                Record(used, stage.constantColor.nameID);
            else
                for (const FloatVal* c : {&stage.constantColor.x, &stage.constantColor.y, &stage.constantColor.z, &stage.constantColor.w})
                    Record(used, c->nameID);
        }
        pass->stages.push_back(stage);
    }
    return pass;
}

Program* BuildProgram(const std::vector<ParserSubProgram>& parsed, ShaderErrors& errors)
{
    // The capacity equals the number of parsed variants, so AddSubProgram cannot refuse one for
    // lack of room.
    Program* program = new Program(static_cast<int32_t>(parsed.size()));
    for (const ParserSubProgram& sub : parsed)
    {
        // The two words form one 64-bit mask with the second on top, so bit 1 of keywords[1]
        // becomes bit 33. The cast has to come before the shift, since shifting a 32-bit value by
        // 32 is undefined.
        const ShaderKeywordMask keywords = sub.keywords[0] | (static_cast<ShaderKeywordMask>(sub.keywords[1]) << 32);
        program->AddSubProgram(BuildSubProgram(sub, errors), keywords);
    }
    return program;
}

SubProgram* BuildSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors)
{
    // Null here makes AddSubProgram skip the variant without marking the program dropped, unlike a
    // variant whose GPU program fails to be created.
    if (!IsGpuProgramTextSupported(parsed.programText.c_str()))
        return nullptr;
    SubProgram* sub = new SubProgram(parsed.programText.c_str(), errors);
    ChannelBindings& channels = sub->GetChannels();
    // Bindings set by the device while creating the program take precedence over the parsed ones.
    // If neither gives a target, only the position is bound.
    if (channels.targetMap == 0)
        CopyBindings(parsed.bindings, channels);
    if (channels.targetMap == 0)
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    GpuProgramParameters& params = sub->GetParams(0);
    AddParams(params, parsed.valueParams, parsed.matrixParams);
    // Parameters of the first constant buffer join the loose ones in the same record.
    if (!parsed.constantBuffers.empty())
        AddParams(params, parsed.constantBuffers[0].valueParams, parsed.constantBuffers[0].matrixParams);
    for (const ParserTextureParam& texture : parsed.textureParams)
        params.AddTextureParam(texture.index, texture.name.c_str(), texture.dimension);
    GpuProgram* gpu = sub->GetGpuProgram();
    // A variant that samples more textures than the card has units is marked unsupported, which
    // later makes AddSubProgram drop it and mark the whole program unsupported.
    if (gpu != nullptr && static_cast<int32_t>(params.GetTextureParams().size()) > GetGraphicsCaps().maxTexImageUnits)
        gpu->SetNotSupported(true);
    return sub;
}
}
