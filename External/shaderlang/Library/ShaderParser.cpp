/*
 * Turns shader text into a ParserShader by recursive descent with one token of lookahead. Parser
 * pulls tokens from the scanner and keeps the inherited render state on a stack: Category,
 * SubShader and Pass blocks push a copy and pop it at their end, and a finished pass or sub-shader
 * copies what it needs from the top. Program blocks travel beside that stack, in a pending array
 * that the pass empties. A syntax error is recorded and thrown, which Run turns into null, while a
 * bad channel binding or program kind is recorded and parsing goes on.
 */
#include "External/shaderlang/Library/ShaderParser.h"

#include <cmath>
#include <climits>
#include <cstdio>
#include <strings.h>

#include "External/shaderlang/Library/ChannelBindings.h"
#include "External/shaderlang/Library/FastPropertyName.h"
#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderScanner.h"
#include "External/shaderlang/Library/ShaderTags.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace ShaderLang
{
namespace
{
// The parse ends at its first syntax error; the message is added where it is thrown.
struct ParseFailed
{
};

// Category blocks are the one construct that nests without bound. Each level holds three entries
// of a 10000-entry parse stack, so deeper texts fail as that stack would.
constexpr int kMaxCategoryDepth = 3300;

// One name for the whole process, built on first use and handed out by reference, so the parser
// and the setter write it in place.
std::string& CurrentShaderName()
{
    static std::string name;
    return name;
}

// Changes only the letters a to z, whatever the locale, so a pass named "Base" is stored as BASE.
std::string UpperCased(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Casting a float that does not fit is undefined in C++, so NaN becomes 0 and values past either
// end are clamped first. The literal 2147483647.0f rounds to 2147483648, so the test catches the
// first float that is too large. Otherwise the fraction is cut off: 2.9 gives 2 and -2.9 gives -2.
int32_t TruncateToInt32(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Whether a source channel may feed a target: generic attributes take any known channel; the
// fixed targets take their own channel (texture coordinates and tangents the coordinate targets).
bool IsValidBinding(int32_t source, int32_t target)
{
    // An unknown channel name arrives as -1 and has to be refused here, because the caller uses
    // the source as a shift count.
    if (source < 0 || source >= kShaderChannelCount)
        return false;
    if (target >= 13 && target <= 28)
        return true;
    switch (source)
    {
    case kShaderChannelVertex: return target == 1;
    case kShaderChannelNormal: return target == 3;
    case kShaderChannelColor: return target == 2;
    case kShaderChannelTexCoord0:
    case kShaderChannelTexCoord1:
    case kShaderChannelTangent: return target >= 4 && target <= 12;
    default: return false;
    }
}

class Parser
{
public:
    Parser(const char* text, size_t length, int32_t rendererKind, ShaderErrors& errors) : m_Errors(errors), m_RendererKind(rendererKind)
    {
        m_Scanner.ScanShaderText(text, length, &errors);
    }
    ~Parser() { m_Scanner.Release(); }

    std::unique_ptr<ParserShader> Run()
    {
        // The state a shader inherits when it sets nothing. Its fog operands refer to properties
        // by name, so a pass without a Fog block takes its fog from the sheet and not from fixed
        // numbers.
        ParserState bottom;
        bottom.fogStart = FloatVal::Property(FastPropertyName::Init("zentro_FogStart"));
        bottom.fogEnd = FloatVal::Property(FastPropertyName::Init("zentro_FogEnd"));
        bottom.fogDensity = FloatVal::Property(FastPropertyName::Init("zentro_FogDensity"));
        bottom.fogColor = VectorVal::Property(FastPropertyName::Init("zentro_FogColor"));
        m_States.push_back(std::move(bottom));
        m_Shader = std::make_unique<ParserShader>();
        try
        {
            // Loads the lookahead. Each parse method relies on m_Token holding the first token not
            // yet consumed.
            Advance();
            ParseShader();
        }
        catch (const ParseFailed&)
        {
            // The half-built shader stays in m_Shader and dies with the parser, so a caller gets a
            // complete shader or none.
            return nullptr;
        }
        // Errors recorded without a throw still end here, so a non-null result does not mean that
        // the error list is free of errors.
        return std::move(m_Shader);
    }

private:
    // Tokens.
    // The line of the last token consumed is kept for the messages of the blocks it ends.
    void Advance()
    {
        m_ConsumedLine = m_TokenLine;
        m_Token = m_Scanner.NextShaderToken();
        m_TokenLine = m_Scanner.GetCurrentLine();
    }
    // Callers rely on this not returning: the default cases that call it have no break, and Take
    // goes on to use the token once the check has passed.
    [[noreturn]] void Fail(const char* what = "syntax error")
    {
        m_Errors.AddError(std::string("Parse error: ") + what, m_Scanner.GetCurrentLine(), false);
        throw ParseFailed();
    }
    bool Is(ShaderTokenKind kind) const { return m_Token.kind == kind; }
    bool IsChar(char c) const { return m_Token.kind == kTokChar && m_Token.value == static_cast<unsigned char>(c); }
    bool Accept(ShaderTokenKind kind)
    {
        if (!Is(kind))
            return false;
        Advance();
        return true;
    }
    bool AcceptChar(char c)
    {
        if (!IsChar(c))
            return false;
        Advance();
        return true;
    }
    void Expect(ShaderTokenKind kind)
    {
        if (!Accept(kind))
            Fail();
    }
    void ExpectChar(char c)
    {
        if (!AcceptChar(c))
            Fail();
    }
    ShaderToken Take(ShaderTokenKind kind)
    {
        if (!Is(kind))
            Fail();
        // Moved out first, since Advance overwrites m_Token with the next token.
        ShaderToken token = std::move(m_Token);
        Advance();
        return token;
    }
    std::string TakeString() { return Take(kTokString).text; }
    float TakeNumber() { return Take(kTokNumber).number; }

    ParserState& State() { return m_States.back(); }
    // Copying the top lets a nested block start from what its parent has set so far, while its own
    // changes vanish at PopState. The vector may reallocate, so a reference from State() must not
    // be used after a push.
    void PushState() { m_States.push_back(m_States.back()); }
    void PopState() { m_States.pop_back(); }

    // Shader and its items.
    void ParseShader()
    {
        Expect(kKwShader);
        m_Shader->name = TakeString();
        // Set as soon as it is known, so GetCurrentShaderName answers with this name while the
        // body is parsed.
        CurrentShaderName() = m_Shader->name;
        ExpectChar('{');
        // Properties may appear once and only ahead of the other items; a later block reaches
        // ParseShaderItem and fails there.
        if (Accept(kKwProperties))
        {
            ExpectChar('{');
            std::vector<ParserProperty> properties;
            while (!AcceptChar('}'))
                properties.push_back(ParseProperty());
            m_Shader->properties = std::move(properties);
        }
        while (!AcceptChar('}'))
            ParseShaderItem(0);
        // The text must end with the shader's closing brace; a second shader after it is a syntax
        // error.
        if (!Is(kTokEnd))
            Fail();
    }

    void ParseShaderItem(int depth)
    {
        if (Accept(kKwCategory))
        {
            // depth is the number of Category blocks already open, so the 3300th nested block
            // passes and the 3301st fails. The check also bounds the recursion below.
            if (depth + 1 > kMaxCategoryDepth)
                Fail("memory exhausted");
            ExpectChar('{');
            PushState();
            // State commands are taken only at the head of a Category. One that follows a nested
            // item is not a shader item and fails, so the items of one block all inherit the same
            // state.
            while (ParseStateCommand())
            {
            }
            while (!AcceptChar('}'))
                ParseShaderItem(depth + 1);
            PopState();
        }
        else if (Accept(kKwSubShader))
            ParseSubShader();
        else if (Accept(kKwFallback))
        {
            if (Accept(kKwOff))
                m_Shader->fallbackOff = true;
            else
            {
                // A number after the fallback name is accepted and dropped.
                m_Shader->fallbackName = TakeString();
                if (AcceptChar(','))
                    TakeNumber();
            }
        }
        else if (Accept(kKwDependency))
        {
            std::string name = TakeString();
            ExpectChar('=');
            m_Shader->dependencies.emplace_back(std::move(name), TakeString());
        }
        else
            Fail();
    }

    void ParseSubShader()
    {
        ExpectChar('{');
        PushState();
        auto subShader = std::make_unique<ParserSubShader>();
        // State commands and passes may alternate. ParsePass copies the state as it stands, so a
        // Cull Off between two passes affects the second and leaves the first unchanged.
        while (!AcceptChar('}'))
        {
            if (ParseStateCommand())
                continue;
            if (Accept(kKwPass))
                subShader->passes.push_back(ParsePass());
            else if (Accept(kKwUsePass))
            {
                auto usePass = std::make_unique<ParserUsePass>();
                usePass->name = TakeString();
                subShader->passes.push_back(std::move(usePass));
            }
            else if (Accept(kKwGrabPass))
                subShader->passes.push_back(ParseGrabPass());
            else
                Fail();
        }
        // A sub-shader needs at least one entry, but a UsePass or GrabPass counts as much as a
        // Pass.
        if (subShader->passes.empty())
            Fail();
        // Read at the closing brace, so a LOD written after the last pass still counts, and before
        // PopState, which would bring back the parent's values.
        subShader->tags = State().tags;
        subShader->lod = State().lod;
        PopState();
        m_Shader->subShaders.push_back(std::move(subShader));
    }

    std::unique_ptr<ParserBasePass> ParsePass()
    {
        ExpectChar('{');
        PushState();
        // Program is a state command and so may also stand in a Category or SubShader. What such a
        // block left behind is dropped here, and the pass receives only programs from its own
        // braces.
        for (auto& pending : m_PendingPrograms)
            pending.reset();
        auto pass = std::make_unique<ParserPass>();
        // The order inside a pass is fixed: state commands, then SetTexture stages. A state
        // command after the first stage meets the check for the closing brace and fails.
        while (ParseStateCommand())
        {
        }
        while (Accept(kKwSetTexture))
            pass->stages.push_back(ParseTextureStage());
        ExpectChar('}');
        pass->state = State();
        // Moving leaves the pending slots null; a kind that the pass did not give stays null in
        // the pass too.
        for (int slot = 0; slot < kParserProgramSlots; ++slot)
            pass->programs[slot] = std::move(m_PendingPrograms[slot]);
        PopState();
        return pass;
    }

    std::unique_ptr<ParserBasePass> ParseGrabPass()
    {
        // A grab pass pushes no state and inherits none: the tags and name around it do not reach
        // it. A second texture name replaces the first.
        ExpectChar('{');
        auto grab = std::make_unique<ParserGrabPass>();
        while (!AcceptChar('}'))
        {
            if (Accept(kKwTags))
                MergeTags(grab->tags, ParseTagBlock());
            else if (Accept(kKwName))
                grab->name = UpperCased(TakeString());
            else if (Is(kTokString))
                grab->textureName = TakeString();
            else
                Fail();
        }
        return grab;
    }

    // Properties.
    ParserProperty ParseProperty()
    {
        ParserProperty property;
        property.name = Take(kTokWord).text;
        ExpectChar('(');
        property.description = TakeString();
        ExpectChar(',');
        // Both are saved before the type token is consumed, because Advance replaces m_Token. The
        // dimension is used only when the type turns out to be a texture.
        const ShaderTokenKind typeKind = m_Token.kind;
        const int32_t dimension = m_Token.value;
        float rangeMin = 0.0f, rangeMax = 0.0f;
        if (Accept(kKwRange))
        {
            ExpectChar('(');
            rangeMin = TakeNumber();
            ExpectChar(',');
            rangeMax = TakeNumber();
            ExpectChar(')');
        }
        else if (!Accept(kKwColor) && !Accept(kKwVector) && !Accept(kKwFloat) && !Accept(kTokTextureDimension))
            Fail();
        ExpectChar(')');
        ExpectChar('=');
        switch (typeKind)
        {
        case kKwColor:
        case kKwVector:
            property.type = typeKind == kKwColor ? kParserPropColor : kParserPropVector;
            ParseVectorLiteral(property.value);
            break;
        case kKwFloat:
            if (IsChar('('))
            {
                // A Float with a parenthesised default becomes a vector property: Float with (1,
                // 2, 3) is stored as a vector of 1, 2, 3, 1.
                property.type = kParserPropVector;
                ParseVectorLiteral(property.value);
            }
            else
            {
                property.type = kParserPropFloat;
                property.value[0] = TakeNumber();
            }
            break;
        case kKwRange:
            property.type = kParserPropRange;
            // The default comes first and then the limits, so Range(0, 2) with default 0.5 stores
            // 0.5, 0, 2. The default is not clamped to the limits.
            property.value[0] = TakeNumber();
            property.value[1] = rangeMin;
            property.value[2] = rangeMax;
            break;
        default:
            // Only a texture dimension can get here, since the check above refused other type
            // tokens.
            property.type = kParserPropTexture;
            property.defaultTexture = TakeString();
            if (AcceptChar('{'))
            {
                // Entries may come in any order and a repeated one replaces the earlier.
                // LightmapMode is accepted but leaves nothing in the property.
                while (!AcceptChar('}'))
                {
                    if (Is(kTokTextureDimension))
                        Advance(); // stored, then replaced by the dimension before ")"
                    else if (Accept(kKwTexGen))
                        property.texGenMode = Take(kTokTexGenMode).value;
                    else if (Accept(kKwMatrix))
                        property.matrixName = Take(kTokBracketName).text;
                    else if (!Accept(kKwLightmapMode))
                        Fail();
                }
            }
            property.textureDimension = dimension;
            break;
        }
        return property;
    }

    void ParseVectorLiteral(float (&value)[4])
    {
        ExpectChar('(');
        for (int i = 0; i < 3; ++i)
        {
            if (i > 0)
                ExpectChar(',');
            value[i] = TakeNumber();
        }
        // The fourth component may be left out and is then 1, so (1, 0, 0) becomes 1, 0, 0, 1.
        value[3] = AcceptChar(',') ? TakeNumber() : 1.0f;
        ExpectChar(')');
    }

    // Tags: a later key in one block replaces the earlier value; merging keeps existing keys.
    ParserTagMap ParseTagBlock()
    {
        ExpectChar('{');
        ParserTagMap block;
        while (!AcceptChar('}'))
        {
            // The key decides the form of both sides: a bare word needs a bare word as its value
            // and a quoted key a quoted value. A mixture fails in Take.
            const bool words = Is(kTokWord);
            const ShaderTokenKind kind = words ? kTokWord : kTokString;
            const std::string key = Take(kind).text;
            ExpectChar('=');
            const std::string value = Take(kind).text;
            block[GetShaderTagID(key)] = GetShaderTagID(value);
        }
        return block;
    }
    static void MergeTags(ParserTagMap& into, const ParserTagMap& block)
    {
        // emplace does not overwrite, and a nested block starts with its parent's tags, so the
        // outer value wins: if a Category sets a key, the same key in its SubShader is ignored.
        for (const auto& tag : block)
            into.emplace(tag.first, tag.second);
    }

    void ParseBindChannels()
    {
        ExpectChar('{');
        // Collected apart and then laid over the inherited bindings, so targets that this block
        // does not name keep the source they had.
        ParserBindings block;
        while (!AcceptChar('}'))
        {
            Expect(kKwBind);
            const std::string sourceName = TakeString();
            ExpectChar(',');
            const int32_t target = Take(kTokChannelTarget).value;
            const int32_t source = GetShaderChannelFromName(sourceName);
            if (!IsValidBinding(source, target))
            {
                char message[96];
                std::snprintf(message, sizeof(message), "Invalid channel binding (%d to %d)", source, target);
                m_Errors.AddError(message, 0, false);
                continue;
            }
            block.source[target] = source;
            // Accepted targets run from 1 to 28, so each has its own bit in a 32-bit mask; target
            // 4 sets 0x10.
            block.targetMask |= 1u << target;
            block.sourceMask |= 1u << source;
        }
        ParserBindings& bindings = State().bindings;
        for (int target = 0; target < 29; ++target)
            if (block.targetMask & (1u << target))
                bindings.source[target] = block.source[target];
        bindings.targetMask |= block.targetMask;
        bindings.sourceMask |= block.sourceMask;
    }

    // Operands.
    FloatVal ParseFloatOperand()
    {
        if (Is(kTokBracketName))
            return FloatVal::Property(FastPropertyName::Init(Take(kTokBracketName).text.c_str()));
        return FloatVal(TakeNumber());
    }
    VectorVal ParseColorOperand()
    {
        // A bracketed name here stands for the whole vector. Inside parentheses each component is
        // an operand of its own, so ([_A], 0, 0) takes x from a property, has literals for y and
        // z, and gets 1 for w.
        if (Is(kTokBracketName))
            return VectorVal::Property(FastPropertyName::Init(Take(kTokBracketName).text.c_str()));
        ExpectChar('(');
        VectorVal value;
        value.x = ParseFloatOperand();
        ExpectChar(',');
        value.y = ParseFloatOperand();
        ExpectChar(',');
        value.z = ParseFloatOperand();
        value.w = AcceptChar(',') ? ParseFloatOperand() : FloatVal(1.0f);
        ExpectChar(')');
        return value;
    }
    bool ParseOnOff()
    {
        if (Accept(kKwOn))
            return true;
        Expect(kKwOff);
        return false;
    }

    // One state command at the current level; false (nothing consumed) when the token starts none.
    bool ParseStateCommand()
    {
        // This reference is held across the nested block parsers, which works because none of them
        // pushes a state and so moves the stack.
        ParserState& state = State();
        switch (m_Token.kind)
        {
        case kKwTags:
            Advance();
            MergeTags(state.tags, ParseTagBlock());
            return true;
        case kKwName:
            Advance();
            state.name = UpperCased(TakeString());
            return true;
        case kKwLOD:
            Advance();
            state.lod = TruncateToInt32(TakeNumber());
            return true;
        case kKwBindChannels:
            Advance();
            ParseBindChannels();
            return true;
        case kKwZTest:
            Advance();
            state.depthFunc = Accept(kKwOff) ? 0 : Take(kTokCompareFunc).value;
            return true;
        case kKwZWrite:
            Advance();
            state.depthWrite = ParseOnOff();
            return true;
        case kKwAlphaTest:
            Advance();
            // Off takes no reference value and leaves the inherited alphaRef in place.
            if (Accept(kKwOff))
                state.alphaFunc = 0;
            else
            {
                state.alphaFunc = Take(kTokCompareFunc).value;
                state.alphaRef = ParseFloatOperand();
            }
            return true;
        case kKwCull:
            Advance();
            state.cullMode = Accept(kKwOff) ? 0 : Take(kTokCullMode).value;
            return true;
        case kKwBlend:
            Advance();
            if (Accept(kKwOff))
            {
                // Off is written as the factor pair 1 and 0, for colour and alpha alike, so it
                // also replaces an inherited separate alpha pair.
                state.srcBlend = state.srcBlendAlpha = 1;
                state.dstBlend = state.dstBlendAlpha = 0;
            }
            else
            {
                // Alpha follows colour unless a second pair comes after a comma. A Blend with one
                // pair therefore overrides an alpha pair set by an outer block.
                state.srcBlend = state.srcBlendAlpha = Take(kTokBlendFactor).value;
                state.dstBlend = state.dstBlendAlpha = Take(kTokBlendFactor).value;
                if (AcceptChar(','))
                {
                    state.srcBlendAlpha = Take(kTokBlendFactor).value;
                    state.dstBlendAlpha = Take(kTokBlendFactor).value;
                }
            }
            return true;
        case kKwBlendOp:
            Advance();
            state.blendOp = state.blendOpAlpha = Take(kTokBlendOp).value;
            if (AcceptChar(','))
                state.blendOpAlpha = Take(kTokBlendOp).value;
            return true;
        case kKwColorMask:
            Advance();
            state.colorMask = Take(kTokColorMask).value;
            return true;
        case kKwLighting:
            Advance();
            state.lighting = ParseOnOff();
            return true;
        case kKwSeparateSpecular:
            Advance();
            state.separateSpecular = ParseOnOff();
            return true;
        case kKwAlphaToMask:
            Advance();
            state.alphaToMask = ParseOnOff();
            return true;
        case kKwColorMaterial:
            Advance();
            state.colorMaterial = Take(kTokColorMaterialMode).value;
            return true;
        case kKwColor:
            Advance();
            state.color = ParseColorOperand();
            return true;
        case kKwOffset:
            Advance();
            // Plain numbers only: unlike the alpha reference or the fog values, an offset cannot
            // name a property.
            state.offsetFactor = TakeNumber();
            ExpectChar(',');
            state.offsetUnits = TakeNumber();
            return true;
        case kKwMaterial:
            Advance();
            ParseMaterialBlock(state);
            return true;
        case kKwFog:
            Advance();
            ParseFogBlock(state);
            return true;
        case kKwProgram:
            Advance();
            // The result goes to m_PendingPrograms and not into the state, so PushState and
            // PopState do not touch it.
            ParseProgramBlock();
            return true;
        default:
            return false;
        }
    }

    void ParseMaterialBlock(ParserState& state)
    {
        // Written straight into the current state, so colours that the block leaves out keep their
        // inherited values.
        ExpectChar('{');
        while (!AcceptChar('}'))
        {
            switch (m_Token.kind)
            {
            case kKwAmbient: Advance(); state.ambient = ParseColorOperand(); break;
            case kKwDiffuse: Advance(); state.diffuse = ParseColorOperand(); break;
            case kKwSpecular: Advance(); state.specular = ParseColorOperand(); break;
            case kKwEmission: Advance(); state.emission = ParseColorOperand(); break;
            case kKwShininess: Advance(); state.shininess = ParseFloatOperand(); break;
            default: Fail();
            }
        }
    }

    void ParseFogBlock(ParserState& state)
    {
        // Entries left out keep what an outer block set or, failing that, the property references
        // that Run put at the bottom of the stack.
        ExpectChar('{');
        while (!AcceptChar('}'))
        {
            switch (m_Token.kind)
            {
            case kKwColor: Advance(); state.fogColor = ParseColorOperand(); break;
            case kKwMode: Advance(); state.fogMode = Take(kTokFogMode).value; break;
            case kKwDensity: Advance(); state.fogDensity = ParseFloatOperand(); break;
            case kKwRange:
                Advance();
                state.fogStart = ParseFloatOperand();
                ExpectChar(',');
                state.fogEnd = ParseFloatOperand();
                break;
            default: Fail();
            }
        }
    }

    // Texture stages.
    TextureStage ParseTextureStage()
    {
        TextureStage stage;
        stage.textureID = FastPropertyName::Init(Take(kTokBracketName).text.c_str());
        // The braces are optional; without them the stage keeps its defaults for all but the
        // texture.
        if (!AcceptChar('{'))
            return stage;
        while (!AcceptChar('}'))
        {
            if (Accept(kKwConstantColor))
            {
                stage.constantColor = ParseColorOperand();
                stage.hasConstantColor = true;
            }
            else if (Accept(kKwCombine))
            {
                // One expression serves both colour and alpha until a comma brings a second. The
                // two fours OR-ed into that second word set its bits 18 and 2.
                stage.colorCombiner = stage.alphaCombiner = ParseCombineExpression();
                if (AcceptChar(','))
                    // Every source written for the alpha means its alpha; the sources inside
                    // the operation field stay as written.
                    stage.alphaCombiner = ParseCombineExpression() | (4u << 16) | 4u;
            }
            else if (Accept(kKwMatrix))
                stage.matrixID = FastPropertyName::Init(Take(kTokBracketName).text.c_str());
            else
                Fail();
        }
        return stage;
    }

    uint32_t ParseCombinerSource()
    {
        // The prefix "one -" adds 8 to the value of the source, so a source of 2 comes back as 10.
        uint32_t oneMinus = 0;
        if (Accept(kKwOne))
        {
            ExpectChar('-');
            oneMinus = 8;
        }
        return static_cast<uint32_t>(Take(kTokCombinerSource).value) + oneMinus;
    }

    uint32_t ParseCombineExpression()
    {
        // A lone source leaves operation and last at 0. With two sources the operation is a small
        // code and the second source goes into last. With three, the middle one is added to a base
        // of 128, 160, 192 or 224 and the third goes into last; the bases lie 32 apart, which
        // leaves room for a middle source with its 8 added.
        const uint32_t first = ParseCombinerSource();
        uint32_t operation = 0;
        uint32_t last = 0;
        if (AcceptChar('*'))
        {
            const uint32_t middle = ParseCombinerSource();
            if (AcceptChar('+'))
            {
                // With a middle source of 2, "* +" gives 162, "* + -" gives 194 and "* -" gives
                // 226. If that source has the "one -" prefix it is 10, and "* +" gives 170.
                operation = AcceptChar('-') ? 192 + middle : 160 + middle;
                last = ParseCombinerSource();
            }
            else if (AcceptChar('-'))
            {
                operation = 224 + middle;
                last = ParseCombinerSource();
            }
            else
            {
                // No third source followed, so what was read as the middle one is really the last.
                operation = 1;
                last = middle;
            }
        }
        else if (AcceptChar('+'))
        {
            // The signed form is a plus and a minus as two tokens, so the minus has to be tried
            // before a source is read.
            operation = AcceptChar('-') ? 3 : 2;
            last = ParseCombinerSource();
        }
        else if (AcceptChar('-'))
        {
            operation = 4;
            last = ParseCombinerSource();
        }
        else if (Accept(kKwDot3))
        {
            operation = 6;
            last = ParseCombinerSource();
        }
        else if (Accept(kKwDot3rgba))
        {
            operation = 7;
            last = ParseCombinerSource();
        }
        else if (Accept(kKwLerp))
        {
            ExpectChar('(');
            // Read with Take and not ParseCombinerSource, so the factor in parentheses cannot have
            // the "one -" prefix.
            operation = 128 + static_cast<uint32_t>(Take(kTokCombinerSource).value);
            ExpectChar(')');
            last = ParseCombinerSource();
        }
        // The suffix scales this expression only, so the colour and alpha halves may each have
        // their own.
        uint32_t scale = 1;
        if (Accept(kKwDouble))
            scale = 2;
        else if (Accept(kKwQuad))
            scale = 4;
        return MakeCombinerWord(scale, first, operation, last);
    }

    // GPU program blocks.
    void ParseProgramBlock()
    {
        const std::string kind = TakeString();
        ExpectChar('{');
        auto program = std::make_unique<ParserProgram>();
        while (!AcceptChar('}'))
        {
            Expect(kKwSubProgram);
            ParseSubProgram(*program);
        }
        // Judged only after the whole body has been consumed, so parsing can continue behind a
        // block of unknown kind. m_ConsumedLine is then the line of its closing brace.
        const int32_t slot = kind == "vp" ? kParserProgramVertex : kind == "fp" ? kParserProgramFragment : -1;
        if (slot < 0)
        {
            m_Errors.AddError("Shader program had errors", m_ConsumedLine, false);
            return;
        }
        // A second program of the same kind is reported, yet it still replaces the first.
        if (m_PendingPrograms[slot] != nullptr)
            m_Errors.AddError("Shader program of type '" + kind + "' already exists", m_ConsumedLine, false);
        m_PendingPrograms[slot] = std::move(program);
    }

    void ParseSubProgram(ParserProgram& program)
    {
        bool skip = false;
        if (Is(kTokString))
        {
            const std::string name = TakeString();
            const char* word = GetPlatformWord(m_RendererKind);
            // A named sub-program is kept when its name contains the renderer's word: kind 2 keeps
            // names with "d3d11" and drops those with only "opengl". Kind 5 drops all named ones,
            // and other kinds without a word keep them all. A sub-program without a name is kept
            // for any renderer.
            skip = m_RendererKind == 5 || (word != nullptr && name.find(word) == std::string::npos);
        }
        ExpectChar('{');
        // The body is parsed even if it will be dropped, since its tokens must be consumed. Its
        // errors therefore still count, and its keywords are still passed to
        // ShaderKeyword::Create.
        ParserSubProgram sub;
        while (!AcceptChar('}'))
            ParseSubProgramItem(sub);
        if (!skip)
            program.push_back(std::move(sub));
    }

    // Numbers arrive as floats, so an index loses its fraction, is clamped to the int32_t range
    // and is exact only up to 16777216.
    int32_t TakeIndex() { return TruncateToInt32(TakeNumber()); }

    void ParseSubProgramItem(ParserSubProgram& sub)
    {
        // After a ConstBuffer item, Float, Vector and Matrix items belong to the newest buffer;
        // before the first one they belong to the sub-program. The pointer is taken anew for each
        // item because adding a buffer may move the vector's contents.
        ParserConstantBuffer* buffer = sub.constantBuffers.empty() ? nullptr : &sub.constantBuffers.back();
        std::vector<ParserValueParam>& values = buffer != nullptr ? buffer->valueParams : sub.valueParams;
        std::vector<ParserMatrixParam>& matrices = buffer != nullptr ? buffer->matrixParams : sub.matrixParams;
        switch (m_Token.kind)
        {
        case kTokString:
            sub.programText = TakeString();
            return;
        case kKwBind:
        {
            Advance();
            const std::string sourceName = TakeString();
            const int32_t target = Take(kTokChannelTarget).value;
            const int32_t source = GetShaderChannelFromName(sourceName);
            if (source < 0)
            {
                // Refused: an unknown channel has no bit in the source mask.
                m_Errors.AddError("Bind of an unknown channel \"" + sourceName + "\" to target " + std::to_string(target),
                                  m_ConsumedLine, false);
                return;
            }
            // Any known channel may feed any target here, without the pairing check that
            // BindChannels makes. A repeated target takes the later source.
            sub.bindings.source[target] = source;
            sub.bindings.targetMask |= 1u << target;
            sub.bindings.sourceMask |= 1u << source;
            return;
        }
        case kKwFloat:
        case kKwVector:
        {
            // Decided before Advance, while the keyword is still the current token.
            const int32_t dimension = Is(kKwFloat) ? 1 : 4;
            Advance();
            ParserValueParam param;
            param.index = TakeIndex();
            param.name = Take(kTokBracketName).text;
            param.dimension = dimension;
            values.push_back(std::move(param));
            return;
        }
        case kKwMatrix:
        {
            Advance();
            ParserMatrixParam param;
            param.index = TakeIndex();
            param.name = Take(kTokBracketName).text;
            // No item starts with a number, so one that follows the name can only be the row
            // count.
            if (Is(kTokNumber))
                param.rowCount = TakeIndex();
            matrices.push_back(std::move(param));
            return;
        }
        case kKwSetTexture:
        {
            Advance();
            ParserTextureParam param;
            // Without a number the index is the count of textures so far, so a third SetTexture
            // gets 2 even if the earlier ones gave their own indices.
            param.index = Is(kTokNumber) ? TakeIndex() : static_cast<int32_t>(sub.textureParams.size());
            param.name = Take(kTokBracketName).text;
            param.dimension = Take(kTokTextureDimension).value;
            sub.textureParams.push_back(std::move(param));
            return;
        }
        case kKwKeywords:
            Advance();
            ExpectChar('{');
            // Cleared first, so a second Keywords block replaces the first and does not add to it.
            sub.keywords[0] = sub.keywords[1] = 0;
            while (!AcceptChar('}'))
            {
                const int32_t index = ShaderKeyword::Create(TakeString());
                // The mask holds 64 keywords in two words: index 37 sets bit 5 of word 1. An index
                // outside 0 to 63 sets no bit.
                if (index >= 0 && index < 64)
                    sub.keywords[index / 32] |= 1u << (index % 32);
            }
            return;
        case kKwConstBuffer:
        {
            Advance();
            ParserConstantBuffer added;
            added.name = TakeString();
            added.size = TakeIndex();
            sub.constantBuffers.push_back(std::move(added));
            return;
        }
        case kKwBindCB:
        {
            Advance();
            std::string name = TakeString();
            sub.bufferBindings.emplace_back(std::move(name), TakeIndex());
            return;
        }
        default:
            Fail();
        }
    }

    ShaderScanner m_Scanner;
    // Borrowed from the caller, so it must outlive the parser.
    ShaderErrors& m_Errors;
    int32_t m_RendererKind;
    // Filled by ParseProgramBlock and emptied into the pass by ParsePass; the index is the program
    // slot.
    std::unique_ptr<ParserProgram> m_PendingPrograms[kParserProgramSlots];
    ShaderToken m_Token;
    int32_t m_TokenLine = 1;
    int32_t m_ConsumedLine = 1;
    // Run adds the bottom entry before parsing starts and each PopState answers a PushState, so
    // State() always finds an entry. After a syntax error the extra entries go away with the
    // parser.
    std::vector<ParserState> m_States;
    std::unique_ptr<ParserShader> m_Shader;
};
}

std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, int32_t rendererKind, ShaderErrors& errors)
{
    // Cleared first, so a text that fails before its name does not leave the previous shader's
    // name behind. After a parse the new name stays set.
    CurrentShaderName().clear();
    Parser parser(text, length, rendererKind, errors);
    return parser.Run();
}

// Gives the word that ParseSubProgram looks for in sub-program names, or null when the kind has
// none. The space at the end of "gles " matters: without it the word would also match names that
// contain "glesdesktop ".
const char* GetPlatformWord(int32_t rendererKind)
{
    switch (rendererKind)
    {
    case 0: return "opengl";
    case 1: return "d3d9";
    case 2: return "d3d11";
    case 3: return "ps3";
    case 6: return "xbox360";
    case 8: return "gles ";
    case 9: return "flash";
    case 10: return "glesdesktop ";
    default: return nullptr;
    }
}

const std::string& GetCurrentShaderName()
{
    return CurrentShaderName();
}

// The name set here lasts until the next ParseShaderText, which clears it.
void SetCurrentShaderName(const std::string& name)
{
    CurrentShaderName() = name;
}

int32_t GetShaderChannelFromName(const std::string& name)
{
    // The position in this table is the channel number, so its order must match the channel
    // constants. Case is ignored but the whole name must match: "texcoord" gives 3, while
    // "TEXCOORD0" gives -1.
    static const char* const kNames[kShaderChannelCount] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT"};
    for (int32_t i = 0; i < kShaderChannelCount; ++i)
        if (strcasecmp(name.c_str(), kNames[i]) == 0)
            return i;
    return -1;
}
}
