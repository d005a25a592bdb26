// The shader text scanner: keywords by state, the lexical forms, directives, comments and lines.

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "External/shaderlang/Library/ShaderErrors.h"
#include "External/shaderlang/Library/ShaderScanner.h"

namespace
{
using namespace ShaderLang;

// One token as text: keywords by their name, valued kinds as kind(value), words w(text),
// strings s(text), bracketed names b(text), numbers n(value), characters 'c'.
std::string Show(const ShaderToken& token)
{
    // Expected texts in the tables below are written in this form, so a change to any case here
    // changes what the rows must say.
    std::ostringstream out;
    switch (token.kind)
    {
    case kTokWord: out << "w(" << token.text << ")"; break;
    case kTokString: out << "s(" << token.text << ")"; break;
    case kTokBracketName: out << "b(" << token.text << ")"; break;
    // The stream's default format drops trailing zeros, so "1." shows as n(1) and "-.5" as
    // n(-0.5). An infinite value prints as inf, which the long-input test relies on.
    case kTokNumber: out << "n(" << token.number << ")"; break;
    // The cast prints the character itself instead of its code as digits. A byte outside ASCII
    // comes out as the same single byte, so the two bytes of an accented letter show as two
    // tokens.
    case kTokChar: out << "'" << static_cast<char>(token.value) << "'"; break;
    // This kind and the valued kinds after it show their number, so two spellings with one meaning
    // can be seen to agree: Rect and 2D both give dim(2).
    case kTokCullMode: out << "cull(" << token.value << ")"; break;
    case kTokBlendFactor: out << "factor(" << token.value << ")"; break;
    case kTokBlendOp: out << "op(" << token.value << ")"; break;
    case kTokCompareFunc: out << "cmp(" << token.value << ")"; break;
    case kTokColorMask: out << "mask(" << token.value << ")"; break;
    case kTokChannelTarget: out << "target(" << token.value << ")"; break;
    case kTokFogMode: out << "fog(" << token.value << ")"; break;
    case kTokCombinerSource: out << "src(" << token.value << ")"; break;
    case kTokTextureDimension: out << "dim(" << token.value << ")"; break;
    case kTokTexGenMode: out << "texgen(" << token.value << ")"; break;
    case kTokColorMaterialMode: out << "cm(" << token.value << ")"; break;
    default: out << DescribeShaderToken(token); break;
    }
    return out.str();
}

// The result of one complete scan. Count tokens by the size of lines, not by splitting the text at
// blanks, because a string token may hold blanks itself, as in s(a b).
struct Scan
{
    std::string tokens; // blank-separated
    std::vector<int32_t> lines; // the line after each token
    ShaderErrors errors;
};

// Runs a fresh scanner over the whole text, so no keyword state is carried from one call to the
// next. Tokens are pulled one at a time until kTokEnd, which is not recorded, and each adds one
// entry to both the token text and the lines.
Scan ScanAll(const std::string& text)
{
    Scan scan;
    ShaderScanner scanner;
    scanner.ScanShaderText(text.data(), text.size(), &scan.errors);
    // The bound turns a scanner that never reaches the end into a failed check below instead of a
    // test that hangs.
    for (int guard = 0; guard < 100000; ++guard)
    {
        const ShaderToken token = scanner.NextShaderToken();
        if (token.kind == kTokEnd)
            break;
        if (!scan.tokens.empty())
            scan.tokens += ' ';
        scan.tokens += Show(token);
        // Read after the token has been taken, so a string that spans lines is recorded with the
        // line of its closing quote.
        scan.lines.push_back(scanner.GetCurrentLine());
    }
    // One more request after the loop checks that the end token repeats. It has to come before
    // Release().
    EXPECT_EQ(kTokEnd, scanner.NextShaderToken().kind) << "the end stays the end";
    scanner.Release();
    return scan;
}

// Puts each entry on its own line, such as "2 warning: look here", in the order reported. Warnings
// are included, so comparing with an empty string means that neither kind was reported.
std::string Errors(const ShaderErrors& errors)
{
    std::string out;
    for (const auto& error : errors.GetErrors())
        out += std::to_string(error.line) + (error.warning ? " warning: " : " error: ") + error.message + "\n";
    return out;
}

struct TokenCase
{
    const char* text;
    const char* tokens;
};

// Each row is scanned from the starting state, and the words within a row then switch that state.
// This is why the same word can differ by position: Off is a plain keyword at first, a fog mode
// inside a Fog block, and a keyword again after the '}'.
TEST(ShaderScanner, TokensByState)
{
    // Some expected numbers can be checked against each other. Colour masks add up: RGBA is 15,
    // RGB is 14 without alpha's 1, and rg is 12 without blue's 2. A source followed by Alpha is 4
    // higher, so primary is 3 and Primary alpha is 7. A state may also end after one value: in
    // "ZTest Never Less Equal" only Never is a compare function, and Less and Equal are words.
    const TokenCase cases[] = {
        // Keywords in any case; a longer word is a word.
        {"pass PASS Pass Passes _Pass Pass2", "pass pass pass w(Passes) w(_Pass) w(Pass2)"},
        {"Shader SubShader Properties Category Fallback Dependency Tags LOD Name UsePass GrabPass",
         "shader subshader properties category fallback dependency tags lod name usepass grabpass"},
        {"On True Off False", "on on off off"},
        {"Cull Front Back", "cull cull(1) cull(2)"},
        {"Blend SrcAlpha OneMinusSrcAlpha Zero One", "blend factor(5) factor(10) factor(0) factor(1)"},
        {"ConstantColor OneMinusConstantColor ConstantAlpha OneMinusConstantAlpha", "factor(1) factor(0) factor(1) factor(0)"},
        {"BlendOp Add Sub RevSub Min Max", "blendop op(0) op(1) op(2) op(3) op(4)"},
        // Numbers: a leading '-', no '+', no exponent, no suffix.
        {"-0.5 -.5 +1 1.5f 1e5 .", "n(-0.5) n(-0.5) '+' n(1) n(1.5) w(f) n(1) w(e5) '.'"},
        {"1. 1.2.3 0", "n(1) n(1.2) n(0.3) n(0)"},
        // Bracketed names take no blanks and must not start with a digit.
        {"[_MainTex] [_Main Tex] [0x] [#a1]", "b(_MainTex) '[' w(_Main) w(Tex) ']' '[' n(0) w(x) ']' b(#a1)"},
        {"\"a b\" \"\" \"open", "s(a b) s() '\"' w(open)"},
        // Compare functions, True, Off; On is a word there.
        {"ZTest LEqual ZTest True AlphaTest Off ZTest On", "ztest cmp(4) ztest cmp(4) alphatest off ztest w(On)"},
        {"ZTest Never Less Equal", "ztest cmp(1) w(Less) w(Equal)"},
        {"AlphaTest Greater [_Cutoff]", "alphatest cmp(5) b(_Cutoff)"},
        // Colour masks: the letter form wins over the number 0 and ends the state.
        {"ColorMask RGB ColorMask A ColorMask RGBA ColorMask 0 ColorMask rg", "colormask mask(14) colormask mask(1) colormask mask(15) colormask mask(0) colormask mask(12)"},
        {"ColorMask RGBx A", "colormask w(RGBx) mask(1)"},
        // Channel targets after Bind; Color is a target there, and an Attr past 15 is a word.
        {"Bind \"Color\", Color Bind \"t\", TexCoord3 Bind \"a\", Attr16", "bind s(Color) ',' target(2) bind s(t) ',' target(8) bind s(a) ',' w(Attr16)"},
        {"Bind \"v\", vertex Bind \"c\", color0 Bind \"n\", NORMAL Bind \"t\", texcoord Bind \"g\", Attr15 Color",
         "bind s(v) ',' target(1) bind s(c) ',' target(2) bind s(n) ',' target(3) bind s(t) ',' target(4) bind s(g) ',' target(28) color"},
        // Texture stages: combiners, sources with exactly one blank before Alpha, ONE, and '}'.
        {"SetTexture [_MainTex] { combine texture * primary double, Previous Alpha constantColor (1,1,1,1) One }",
         "settexture b(_MainTex) '{' combine src(1) '*' src(3) double ',' src(4) constantcolor '(' n(1) ',' n(1) ',' n(1) ',' n(1) ')' one '}'"},
        {"SetTexture [a] { Texture  Alpha Constant\tAlpha Primary alpha } Constant One",
         "settexture b(a) '{' src(1) w(Alpha) src(2) w(Alpha) src(7) '}' w(Constant) factor(1)"},
        {"SetTexture [a] { Quad Lerp Dot3 Dot3rgba LightmapMode Bind Color Matrix }",
         "settexture b(a) '{' quad lerp dot3 dot3rgba lightmapmode bind w(Color) matrix '}'"},
        // Dimensions enter the texture-stage state; TexGen and its modes.
        {"_T (\"t\", 2D) = \"white\" { TexGen CubeReflect } Color",
         "w(_T) '(' s(t) ',' dim(2) ')' '=' s(white) '{' texgen texgen(4) '}' color"},
        {"2D 3D Cube Rect Any 2Dx 20", "dim(2) dim(3) dim(4) dim(2) dim(5) dim(2) w(x) n(20)"},
        {"SetTexture [a] { TexGen SphereMap ObjectLinear TexGen EyeLinear CubeNormal }",
         "settexture b(a) '{' texgen texgen(1) w(ObjectLinear) texgen texgen(3) w(CubeNormal) '}'"},
        // A texture property without options leaves the texture-stage state on until a '}'.
        {"_T (\"t\", 2D) = \"white\" _C (\"c\", Color) = (1,1,1,1) _F (\"f\", Float) = 1 _R (\"r\", Range (0, 1)) = 0 }",
         "w(_T) '(' s(t) ',' dim(2) ')' '=' s(white) w(_C) '(' s(c) ',' w(Color) ')' '=' '(' n(1) ',' n(1) ',' n(1) ',' n(1) ')' "
         "w(_F) '(' s(f) ',' float ')' '=' n(1) w(_R) '(' s(r) ',' w(Range) '(' n(0) ',' n(1) ')' ')' '=' n(0) '}'"},
        // Fog block words; Off is a fog mode there.
        {"Fog { Mode Off Color (1,0,0,1) Density 0.5 Range 1, 2 Mode Exp2 Linear Exp Global } Off",
         "fog '{' mode fog(0) color '(' n(1) ',' n(0) ',' n(0) ',' n(1) ')' density n(0.5) range n(1) ',' n(2) mode fog(3) fog(1) fog(2) fog(-1) '}' off"},
        // ColorMaterial passes over everything up to its mode word, line breaks uncounted.
        {"ColorMaterial // x\n AmbientAndDiffuse Lighting", "colormaterial cm(2) lighting"},
        {"ColorMaterial Emission", "colormaterial cm(1)"},
        {"Float Vector Matrix Keywords ConstBuffer BindCB Program SubProgram", "float vector matrix keywords constbuffer bindcb program subprogram"},
        // Characters other than the forms, including bytes outside ASCII.
        {"{ } ( ) , = * + - \xc3\xa9", "'{' '}' '(' ')' ',' '=' '*' '+' '-' '\xc3' '\xa9'"},
        // Comments: nested blocks, runs of '*', a line comment at the very end.
        {"a /* b /* c */ d */ e /** f ***/ g // end", "w(a) w(e) w(g)"},
        {"a//x\nb", "w(a) w(b)"},
    };
    for (const TokenCase& row : cases)
    {
        const Scan scan = ScanAll(row.text);
        // Compares contents, since one side is a std::string. The source text is printed on
        // failure because the rows have no names.
        EXPECT_EQ(row.tokens, scan.tokens) << row.text;
        // Odd input in this table is still not an error: the unclosed quote in the string row
        // comes out as a plain character and scanning goes on after it.
        EXPECT_EQ("", Errors(scan.errors)) << row.text;
    }
}

// Line numbers are checked through the entry recorded after each token, so every expected list has
// one number per token.
TEST(ShaderScanner, LinesBreaksAndLineDirective)
{
    // CR LF, LF CR, lone CR and lone LF are each one line break; line feeds in strings count.
    Scan scan = ScanAll("a\r\nb\n\rc\rd\ne \"x\ny\" f\n\n/* \n */ g");
    EXPECT_EQ("w(a) w(b) w(c) w(d) w(e) s(x\ny) w(f) w(g)", scan.tokens);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 6, 9}), scan.lines);

    // The break that closes a #line directive is not counted, so c is on 40 itself and not on 41.
    // The directive word is accepted in any case.
    scan = ScanAll("a\nb\n#line 40\nc\n#LINE\nd");
    EXPECT_EQ("w(a) w(b) w(c) w(d)", scan.tokens);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 40, 0}), scan.lines) << "no digits give 0";

    // Blanks between digits are passed over, so "4 0" reads as 40. The x ends the directive and is
    // dropped, which leaves the line feed to count as usual and puts b on 41.
    scan = ScanAll("#line 4 0x\nb\r\n#line 7\r\nc");
    EXPECT_EQ("w(b) w(c)", scan.tokens) << "the first other character ends the directive and goes";
    EXPECT_EQ((std::vector<int32_t>{41, 7}), scan.lines) << "CR LF after #line is one break";

    // Three hundred digits are far beyond int32, and the result must stay at the limit instead of
    // wrapping round.
    scan = ScanAll("#line " + std::string(300, '9') + "\na");
    EXPECT_EQ((std::vector<int32_t>{INT_MAX}), scan.lines) << "clamped to the int32 range";
    scan = ScanAll("#line40\na");
    EXPECT_EQ("w(#line40) w(a)", scan.tokens) << "the directive word must stand alone";
}

// Directives and comments that report something. Scanning goes on after a terminated #warning or
// #error, while an unterminated one or an open comment takes the rest of the text with it.
TEST(ShaderScanner, WarningErrorAndUnclosedComment)
{
    struct Row
    {
        const char* text;
        const char* tokens;
        const char* errors;
    };
    const Row rows[] = {
        {"a\n#warning  look here\nb", "w(a) w(b)", "2 warning: look here\n"},
        {"a\n#error broken\r\nb", "w(a) w(b)", "2 error: broken\n"},
        {"a\n#warning\nb", "w(a)", "2 error: Parse error: #warning not terminated\n"},
        {"a\n#error no line break", "w(a)", "2 error: Parse error: #error not terminated\n"},
        {"a\n/* one /* two */\n b", "w(a)", "3 error: Parse error: Block comment not closed (EOF in comment)\n"},
        {"a /* x /", "w(a)", "1 error: Parse error: Block comment not closed (EOF in comment)\n"},
    };
    for (const Row& row : rows)
    {
        const Scan scan = ScanAll(row.text);
        EXPECT_EQ(row.tokens, scan.tokens) << row.text;
        EXPECT_EQ(row.errors, Errors(scan.errors)) << row.text;
    }
}

TEST(ShaderScanner, ZeroByteEndsTheTextAndLongInputs)
{
    // The length is given because a constructor taking only the literal would stop at the zero: 4
    // characters, the zero and 6 more make 11.
    const std::string withZero("Pass\0Shader", 11);
    EXPECT_EQ("pass", ScanAll(withZero).tokens);

    // A string of 1048576 characters must come out as one token, so with the word after it there
    // are two lines entries.
    Scan scan = ScanAll("\"" + std::string(1 << 20, 'x') + "\" a");
    EXPECT_EQ(2u, scan.lines.size());
    // 400 digits exceed the range of a double, which ends near 1.8e308.
    scan = ScanAll(std::string(400, '9'));
    EXPECT_EQ("n(inf)", scan.tokens) << "a huge number is infinity, not a fault";

    ShaderErrors errors;
    ShaderScanner scanner;
    // A null text counts as empty even though the length says 10, and nothing is reported.
    scanner.ScanShaderText(nullptr, 10, &errors);
    EXPECT_EQ(kTokEnd, scanner.NextShaderToken().kind);
    EXPECT_EQ(0u, errors.GetErrorCount());
}

// Cuts a shader at every possible place, so the text ends inside strings, comments, numbers and
// directives. Only termination is checked; errors are ignored because many cuts leave a comment
// open.
TEST(ShaderScanner, EveryPrefixOfAShaderScans)
{
    const std::string text =
        "Shader \"A/B\" { Properties { _MainTex (\"Base\", 2D) = \"white\" { TexGen CubeReflect } "
        "_Color (\"C\", Color) = (1, .5, -1, 1) }\n/* c /* d */ */ SubShader { Tags { \"Queue\" = \"Geometry\" }\n"
        "Pass { ZTest LEqual ColorMask RGB Fog { Mode Off } ColorMaterial AmbientAndDiffuse\n"
        "BindChannels { Bind \"vertex\", vertex Bind \"texcoord\", TexCoord0 }\n#line 10\n"
        "SetTexture [_MainTex] { combine texture * primary Double, texture alpha } } } Fallback \"VertexLit\" }";
    // The bound is inclusive so that both the empty text and the complete shader are scanned.
    for (size_t length = 0; length <= text.size(); ++length)
    {
        ShaderErrors errors;
        ShaderScanner scanner;
        // Only the length marks the cut. Except at full length the next byte in memory is more
        // shader text and not a zero, so the scanner has to stop by count.
        scanner.ScanShaderText(text.data(), length, &errors);
        int tokens = 0;
        while (scanner.NextShaderToken().kind != kTokEnd)
            ASSERT_LT(++tokens, 1000) << length;
    }
}
}
