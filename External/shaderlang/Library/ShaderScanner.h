#pragma once
// The shader text scanner: turns one shader text into tokens for the parser. It counts lines,
// skips blanks and comments, obeys #line, #warning and #error, and knows eight states, because
// which words are keywords depends on where in the text the scanner is (Color is a render-state
// keyword in a pass, a channel name after Bind, a property type in a declaration). Its own
// problems go into the error list of the text as "Parse error: ..." entries.

#include <cstddef>
#include <cstdint>
#include <string>

class ShaderErrors;

namespace ShaderLang
{
enum ShaderTokenKind : int32_t
{
    kTokEnd,
    kTokWord,
    kTokString,
    kTokBracketName,
    kTokNumber,
    kTokChar,
    kTokCullMode,          // 1 Front, 2 Back
    kTokBlendFactor,       // 0-10
    kTokBlendOp,           // 0 Add ... 4 Max
    kTokCompareFunc,       // 1 Never ... 8 Always
    kTokColorMask,         // R 8, G 4, B 2, A 1
    kTokChannelTarget,     // 1-28
    kTokFogMode,           // 0 Off, 1 Linear, 2 Exp, 3 Exp2, -1 Global
    kTokCombinerSource,    // 0-3, 4-7 with Alpha
    kTokTextureDimension,  // 2 2D/Rect, 3 3D, 4 Cube, 5 Any
    kTokTexGenMode,        // 1 SphereMap ... 5 CubeNormal
    kTokColorMaterialMode, // 1 Emission, 2 AmbientAndDiffuse

    // Keywords, one kind each.
    kKwShader,
    kKwSubShader,
    kKwProperties,
    kKwCategory,
    kKwFallback,
    kKwDependency,
    kKwTags,
    kKwLOD,
    kKwName,
    kKwPass,
    kKwUsePass,
    kKwGrabPass,
    kKwRange,
    kKwBind,
    kKwBindChannels,
    kKwOn,
    kKwOff,
    kKwLighting,
    kKwSeparateSpecular,
    kKwZWrite,
    kKwAlphaToMask,
    kKwOffset,
    kKwMaterial,
    kKwAmbient,
    kKwDiffuse,
    kKwSpecular,
    kKwEmission,
    kKwShininess,
    kKwBlend,
    kKwBlendOp,
    kKwColor,
    kKwCull,
    kKwProgram,
    kKwSubProgram,
    kKwZTest,
    kKwAlphaTest,
    kKwFog,
    kKwColorMask,
    kKwColorMaterial,
    kKwSetTexture,
    kKwFloat,
    kKwVector,
    kKwMatrix,
    kKwKeywords,
    kKwConstBuffer,
    kKwBindCB,
    kKwConstantColor,
    kKwCombine,
    kKwOne,
    kKwQuad,
    kKwDouble,
    kKwLerp,
    kKwDot3,
    kKwDot3rgba,
    kKwLightmapMode,
    kKwTexGen,
    kKwMode,
    kKwDensity,
};

struct ShaderToken
{
    ShaderTokenKind kind = kTokEnd;
    int32_t value = 0;     // the value of the valued kinds; the character of kTokChar
    float number = 0.0f;   // kTokNumber
    std::string text;      // kTokWord, kTokString, kTokBracketName
};

enum ShaderScanState : int32_t
{
    kScanInitial,
    kScanCompareFunction,
    kScanColorMaskLetters,
    kScanTextureStage,
    kScanFogBlock,
    kScanColorMaterialMode,
    kScanTexGenMode,
    kScanBindTarget,
};

// A name for messages and tests ("word", "'{'", "Pass" ...).
std::string DescribeShaderToken(const ShaderToken& token);

class ShaderScanner
{
public:
    // Copies the text (up to the first zero byte within length) and starts at line 1 in the
    // INITIAL state. Problems go into errors, which must outlive the scan.
    void ScanShaderText(const char* text, size_t length, ShaderErrors* errors);
    ShaderToken NextShaderToken();
    int32_t GetCurrentLine() const { return m_Line; }
    ShaderScanState GetState() const { return m_State; }
    // Frees the scan buffer.
    void Release();

private:
    char Peek(size_t offset = 0) const { return m_Pos + offset < m_Text.size() ? m_Text[m_Pos + offset] : '\0'; }
    void Fail(const char* what);
    bool SkipLineBreak(bool count);
    void SkipBlockComment();
    void ReadLineDirective();
    void ReadMessageDirective(bool isError);
    bool MatchKeyword(size_t spanLength, ShaderToken& token, size_t& length, int32_t& nextState) const;
    size_t MatchNumber(float& value) const;
    size_t MatchBracketName() const;
    size_t MatchColorMask(int32_t& mask) const;

    std::string m_Text;
    size_t m_Pos = 0;
    int32_t m_Line = 1;
    ShaderScanState m_State = kScanInitial;
    bool m_Ended = true;
    ShaderErrors* m_Errors = nullptr;
};
}
