/*
 * Turns shader text into tokens for the parser, one for each NextShaderToken call. Which words
 * count as keywords depends on the scan state: a keyword may carry a next state, so that "One" is
 * a blend factor in a pass but a combiner word in a texture stage. ScanShaderText must load a text
 * first and resets position, line and state. Each call then skips blanks and comments, acts on
 * directives itself, and weighs the longest word, number or bracketed name against the current
 * state's keyword table. A scan failure is reported with its line and sets the ended flag, after
 * which the parser receives only end tokens.
 */
#include "External/shaderlang/Library/ShaderScanner.h"

#include <climits>
#include <cstring>
#include <new>
#include <unordered_map>

#include "External/shaderlang/Library/ShaderErrors.h"

namespace ShaderLang
{
namespace
{
// A directive is matched like a keyword but acted on by the scanner itself.
constexpr int32_t kDirectiveLine = -1;
constexpr int32_t kDirectiveWarning = -2;
constexpr int32_t kDirectiveError = -3;

struct KeywordEntry
{
    // Must be written in lower case: MatchKeyword lowers the scanned word before the lookup, so an
    // entry with a capital letter would not be found.
    const char* lower;
    int32_t kind; // a ShaderTokenKind, or a directive above
    int32_t value;
    int32_t nextState; // -1: unchanged
    // Previous, Texture, Constant and Primary followed by exactly one space and Alpha form one
    // combiner source (value + 4).
    bool alphaForm = false;
};

using KeywordTable = std::unordered_map<std::string, KeywordEntry>;

// No directive changes the scan state, so one can stand in the middle of a state that is still
// waiting for its word, such as after ZTest. Each state's table holds them except that of
// ColorMaterialMode, which is empty.
const KeywordEntry kDirectives[] = {
    {"#line", kDirectiveLine, 0, -1},
    {"#warning", kDirectiveWarning, 0, -1},
    {"#error", kDirectiveError, 0, -1},
};

// Keywords of the INITIAL state, also active after TexGen and after Bind (except Color there).
const KeywordEntry kInitialKeywords[] = {
    {"shader", kKwShader, 0, -1},
    {"subshader", kKwSubShader, 0, -1},
    {"properties", kKwProperties, 0, -1},
    {"category", kKwCategory, 0, -1},
    {"fallback", kKwFallback, 0, -1},
    {"dependency", kKwDependency, 0, -1},
    {"tags", kKwTags, 0, -1},
    {"lod", kKwLOD, 0, -1},
    {"name", kKwName, 0, -1},
    {"pass", kKwPass, 0, -1},
    {"usepass", kKwUsePass, 0, -1},
    {"grabpass", kKwGrabPass, 0, -1},
    {"range", kKwRange, 0, -1},
    {"bind", kKwBind, 0, kScanBindTarget},
    {"bindchannels", kKwBindChannels, 0, -1},
    {"on", kKwOn, 0, -1},
    {"true", kKwOn, 0, -1},
    {"off", kKwOff, 0, -1},
    {"false", kKwOff, 0, -1},
    {"lighting", kKwLighting, 0, -1},
    {"separatespecular", kKwSeparateSpecular, 0, -1},
    {"zwrite", kKwZWrite, 0, -1},
    {"alphatomask", kKwAlphaToMask, 0, -1},
    {"offset", kKwOffset, 0, -1},
    {"material", kKwMaterial, 0, -1},
    {"ambient", kKwAmbient, 0, -1},
    {"diffuse", kKwDiffuse, 0, -1},
    {"specular", kKwSpecular, 0, -1},
    {"emission", kKwEmission, 0, -1},
    {"shininess", kKwShininess, 0, -1},
    {"blend", kKwBlend, 0, -1},
    {"blendop", kKwBlendOp, 0, -1},
    {"color", kKwColor, 0, -1},
    {"cull", kKwCull, 0, -1},
    {"program", kKwProgram, 0, -1},
    {"subprogram", kKwSubProgram, 0, -1},
    {"ztest", kKwZTest, 0, kScanCompareFunction},
    {"alphatest", kKwAlphaTest, 0, kScanCompareFunction},
    {"fog", kKwFog, 0, kScanFogBlock},
    {"colormask", kKwColorMask, 0, kScanColorMaskLetters},
    {"colormaterial", kKwColorMaterial, 0, kScanColorMaterialMode},
    {"front", kTokCullMode, 1, -1},
    {"back", kTokCullMode, 2, -1},
    {"zero", kTokBlendFactor, 0, -1},
    {"one", kTokBlendFactor, 1, -1},
    {"dstcolor", kTokBlendFactor, 2, -1},
    {"srccolor", kTokBlendFactor, 3, -1},
    {"oneminusdstcolor", kTokBlendFactor, 4, -1},
    {"srcalpha", kTokBlendFactor, 5, -1},
    {"oneminussrccolor", kTokBlendFactor, 6, -1},
    {"dstalpha", kTokBlendFactor, 7, -1},
    {"oneminusdstalpha", kTokBlendFactor, 8, -1},
    {"srcalphasaturate", kTokBlendFactor, 9, -1},
    {"oneminussrcalpha", kTokBlendFactor, 10, -1},
    // The constant-colour factors have no device counterpart: they read as One and Zero.
    {"constantcolor", kTokBlendFactor, 1, -1},
    {"oneminusconstantcolor", kTokBlendFactor, 0, -1},
    {"constantalpha", kTokBlendFactor, 1, -1},
    {"oneminusconstantalpha", kTokBlendFactor, 0, -1},
    {"add", kTokBlendOp, 0, -1},
    {"sub", kTokBlendOp, 1, -1},
    {"revsub", kTokBlendOp, 2, -1},
    {"min", kTokBlendOp, 3, -1},
    {"max", kTokBlendOp, 4, -1},
};

// Keywords of INITIAL that texture stages know as well.
const KeywordEntry kSharedTextureKeywords[] = {
    {"settexture", kKwSetTexture, 0, kScanTextureStage},
    {"2d", kTokTextureDimension, 2, kScanTextureStage},
    {"3d", kTokTextureDimension, 3, kScanTextureStage},
    {"cube", kTokTextureDimension, 4, kScanTextureStage},
    {"rect", kTokTextureDimension, 2, kScanTextureStage},
    {"any", kTokTextureDimension, 5, kScanTextureStage},
    {"float", kKwFloat, 0, -1},
    {"vector", kKwVector, 0, -1},
    {"matrix", kKwMatrix, 0, -1},
    {"keywords", kKwKeywords, 0, -1},
    {"constbuffer", kKwConstBuffer, 0, -1},
    {"bindcb", kKwBindCB, 0, -1},
};

// In this state some words change meaning: "one" and "constantcolor" become combiner keywords
// here, while the initial table gives both as blend factor 1. "bind" here also leaves the state
// alone instead of moving on to the channel targets.
const KeywordEntry kTextureStageKeywords[] = {
    {"bind", kKwBind, 0, -1},
    {"constantcolor", kKwConstantColor, 0, -1},
    {"combine", kKwCombine, 0, -1},
    {"previous", kTokCombinerSource, 0, -1, true},
    {"texture", kTokCombinerSource, 1, -1, true},
    {"constant", kTokCombinerSource, 2, -1, true},
    {"primary", kTokCombinerSource, 3, -1, true},
    {"one", kKwOne, 0, -1},
    {"quad", kKwQuad, 0, -1},
    {"double", kKwDouble, 0, -1},
    {"lerp", kKwLerp, 0, -1},
    {"dot3", kKwDot3, 0, -1},
    {"dot3rgba", kKwDot3rgba, 0, -1},
    {"lightmapmode", kKwLightmapMode, 0, -1},
    {"texgen", kKwTexGen, 0, kScanTexGenMode},
};

// Each word found here leads back to the initial state, so the compare words apply to a single
// token after ZTest or AlphaTest. "True" reads as 4, the same as LEqual, while "False" and "Off"
// give the plain Off keyword rather than a compare function.
const KeywordEntry kCompareKeywords[] = {
    {"never", kTokCompareFunc, 1, kScanInitial},
    {"less", kTokCompareFunc, 2, kScanInitial},
    {"equal", kTokCompareFunc, 3, kScanInitial},
    {"lequal", kTokCompareFunc, 4, kScanInitial},
    {"greater", kTokCompareFunc, 5, kScanInitial},
    {"notequal", kTokCompareFunc, 6, kScanInitial},
    {"gequal", kTokCompareFunc, 7, kScanInitial},
    {"always", kTokCompareFunc, 8, kScanInitial},
    {"true", kTokCompareFunc, 4, kScanInitial},
    {"false", kKwOff, 0, kScanInitial},
    {"off", kKwOff, 0, kScanInitial},
};

// No entry leaves the state, because a fog block can hold several commands; the closing brace in
// NextShaderToken does that. "Off" is a fog mode here, not the Off keyword, and "Global" gives -1,
// the value ParserState starts with.
const KeywordEntry kFogKeywords[] = {
    {"color", kKwColor, 0, -1},
    {"mode", kKwMode, 0, -1},
    {"density", kKwDensity, 0, -1},
    {"range", kKwRange, 0, -1},
    {"off", kTokFogMode, 0, -1},
    {"linear", kTokFogMode, 1, -1},
    {"exp", kTokFogMode, 2, -1},
    {"exp2", kTokFogMode, 3, -1},
    {"global", kTokFogMode, -1, -1},
};

// A mode word returns to the texture stage, since TexGen stands inside the braces of a texture
// property or stage and the words after it belong there.
const KeywordEntry kTexGenKeywords[] = {
    {"spheremap", kTokTexGenMode, 1, kScanTextureStage},
    {"objectlinear", kTokTexGenMode, 2, kScanTextureStage},
    {"eyelinear", kTokTexGenMode, 3, kScanTextureStage},
    {"cubereflect", kTokTexGenMode, 4, kScanTextureStage},
    {"cubenormal", kTokTexGenMode, 5, kScanTextureStage},
};

// Stores by assignment, so when two lists share a word the one added later wins. The word given as
// except is left out, which keeps an entry already in the table from being replaced.
template <size_t N>
void AddAll(KeywordTable& table, const KeywordEntry (&entries)[N], const char* except = nullptr)
{
    for (const KeywordEntry& entry : entries)
        if (except == nullptr || std::strcmp(entry.lower, except) != 0)
            table[entry.lower] = entry;
}

// Builds the words that may follow Bind, numbered like the targets in ParserBindings. The numbers
// run without a gap: 1 to 4 for the fixed names, 5 to 12 for texcoord0 to texcoord7, and 13 to 28
// for attr0 to attr15, which is the last index of the source array.
KeywordTable MakeBindTargets()
{
    KeywordTable table;
    static const KeywordEntry fixed[] = {
        {"vertex", kTokChannelTarget, 1, kScanInitial},
        {"color", kTokChannelTarget, 2, kScanInitial},
        {"color0", kTokChannelTarget, 2, kScanInitial},
        {"normal", kTokChannelTarget, 3, kScanInitial},
        {"texcoord", kTokChannelTarget, 4, kScanInitial},
    };
    // Plain "texcoord" is target 4 and differs from "texcoord0", which the loop below makes 5.
    // "Color" and "color0" are the same target.
    AddAll(table, fixed);
    // The names are static: the table keeps their pointers.
    static std::string names[8 + 16];
    for (int i = 0; i < 8; ++i)
    {
        names[i] = "texcoord" + std::to_string(i);
        table[names[i]] = {names[i].c_str(), kTokChannelTarget, 5 + i, kScanInitial};
    }
    for (int i = 0; i < 16; ++i)
    {
        names[8 + i] = "attr" + std::to_string(i);
        table[names[8 + i]] = {names[8 + i].c_str(), kTokChannelTarget, 13 + i, kScanInitial};
    }
    return table;
}

// Gives the keyword table of a state. The tables are built once, on the first call, and are
// indexed by the state's number, so their order must follow the order of ShaderScanState: a new
// state needs its table at the matching place. The last one leaves out the initial "color", which
// would otherwise overwrite channel target 2.
const KeywordTable& KeywordsOf(ShaderScanState state)
{
    static const KeywordTable tables[8] = {
        [] { KeywordTable t; AddAll(t, kDirectives); AddAll(t, kInitialKeywords); AddAll(t, kSharedTextureKeywords); return t; }(),
        [] { KeywordTable t; AddAll(t, kDirectives); AddAll(t, kCompareKeywords); return t; }(),
        [] { KeywordTable t; AddAll(t, kDirectives); return t; }(),
        [] { KeywordTable t; AddAll(t, kDirectives); AddAll(t, kSharedTextureKeywords); AddAll(t, kTextureStageKeywords); return t; }(),
        [] { KeywordTable t; AddAll(t, kDirectives); AddAll(t, kFogKeywords); return t; }(),
        KeywordTable(), // ColorMaterialMode matches its two words itself
        [] { KeywordTable t; AddAll(t, kDirectives); AddAll(t, kInitialKeywords); AddAll(t, kTexGenKeywords); return t; }(),
        [] { KeywordTable t = MakeBindTargets(); AddAll(t, kDirectives); AddAll(t, kInitialKeywords, "color"); return t; }(),
    };
    return tables[state];
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// '#' counts as a word character so that "#line" and the other directives form one run and go
// through the same keyword lookup as ordinary words.
bool IsWordStart(char c) { return IsLetter(c) || c == '_' || c == '#'; }
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text must end in a zero byte. At the end of the text that byte differs from the next
// expected letter, so the comparison stops there and does not read past it.
bool StartsWithNoCase(const char* text, const char* lower)
{
    for (; *lower != '\0'; ++text, ++lower)
        if (Lower(*text) != *lower)
            return false;
    return true;
}

// Indexed directly by token kind, so the order must follow ShaderTokenKind from kTokEnd to
// kTokColorMaterialMode. A kind added in that range needs its name at the same place.
const char* const kKindNames[] = {
    "end of text", "word", "string", "bracketed name", "number", "character", "cull mode",
    "blend factor", "blend operation", "compare function", "colour mask", "channel target",
    "fog mode", "combiner source", "texture dimension", "texture generation mode",
    "colour material mode",
};
}

// Gives a readable name of a token for messages. A character is shown in quotes, a general kind by
// its name, and a keyword by its spelling in the tables.
std::string DescribeShaderToken(const ShaderToken& token)
{
    if (token.kind == kTokChar)
        return std::string("'") + static_cast<char>(token.value) + "'";
    if (token.kind >= kTokEnd && token.kind <= kTokColorMaterialMode)
        return kKindNames[token.kind];
    // The first entry of a kind gives the name, so a token written as "True" is described as "on",
    // the earlier of the two words with that kind.
    for (const KeywordEntry& entry : kInitialKeywords)
        if (entry.kind == token.kind)
            return entry.lower;
    for (const KeywordEntry& entry : kSharedTextureKeywords)
        if (entry.kind == token.kind)
            return entry.lower;
    for (const KeywordEntry& entry : kTextureStageKeywords)
        if (entry.kind == token.kind)
            return entry.lower;
    for (const KeywordEntry& entry : kFogKeywords)
        if (entry.kind == token.kind)
            return entry.lower;
    return "keyword";
}

// Starts a new text and drops what was left of the last one. The scanner keeps its own copy, so
// the caller's buffer is not needed after the call, but the error list is kept by pointer and must
// outlive the scan. A null text counts as an empty one.
void ShaderScanner::ScanShaderText(const char* text, size_t length, ShaderErrors* errors)
{
    // The error list and line are set before the copy is made, because Fail uses both if the
    // allocation fails.
    m_Errors = errors;
    m_Pos = 0;
    m_Line = 1;
    m_State = kScanInitial;
    m_Ended = false;
    // A zero byte ends the text, so the copy stops at the first one.
    const void* zero = text != nullptr ? std::memchr(text, 0, length) : nullptr;
    if (text == nullptr)
        length = 0;
    else if (zero != nullptr)
        length = static_cast<size_t>(static_cast<const char*>(zero) - text);
    try
    {
        m_Text.assign(text != nullptr ? text : "", length);
    }
    catch (const std::bad_alloc&)
    {
        // The scan buffer could not be made: this text fails, the process goes on.
        m_Text.clear();
        Fail("out of dynamic memory for the scan buffer");
    }
}

// Swapping with an empty string gives the buffer back, where clear() could keep its capacity. With
// the ended flag set, NextShaderToken returns end tokens until another text is loaded.
void ShaderScanner::Release()
{
    std::string().swap(m_Text);
    m_Pos = 0;
    m_Ended = true;
}

// Reports the problem at the current line and stops the scan. Setting the flag makes the loop in
// NextShaderToken end, so callers only need to return after this.
void ShaderScanner::Fail(const char* what)
{
    if (m_Errors != nullptr)
        m_Errors->AddError(std::string("Parse error: ") + what, m_Line, false);
    m_Ended = true;
}

// Steps over one line break and returns true, or returns false without moving. The line number
// stops at INT_MAX instead of overflowing.
bool ShaderScanner::SkipLineBreak(bool count)
{
    const char c = Peek();
    if (c != '\r' && c != '\n')
        return false;
    const char next = Peek(1);
    // Two different break characters in a row, CR LF or LF CR, are one break. Two equal ones are
    // two breaks, so an empty line between LF endings still counts.
    m_Pos += ((next == '\r' || next == '\n') && next != c) ? 2 : 1;
    if (count && m_Line < INT_MAX)
        ++m_Line;
    return true;
}

void ShaderScanner::SkipBlockComment()
{
    m_Pos += 2;
    int depth = 1;
    while (depth > 0)
    {
        const char c = Peek();
        if (c == '\0')
        {
            Fail("Block comment not closed (EOF in comment)");
            return;
        }
        if (c == '/' && Peek(1) == '*')
        {
            ++depth;
            m_Pos += 2;
        }
        else if (c == '*' && Peek(1) == '/')
        {
            --depth;
            m_Pos += 2;
        }
        else if (!SkipLineBreak(true))
            ++m_Pos;
    }
}

// Reads the number after #line and makes it the number of the following line. Blanks between
// digits are skipped, so "1 2" reads as 12, and with no digits the line becomes 0.
void ShaderScanner::ReadLineDirective()
{
    // The value is clamped to the int32 range; digits beyond the 255th are not collected.
    int64_t value = 0;
    int digits = 0;
    for (;;)
    {
        const char c = Peek();
        if (c == ' ' || c == '\t')
        {
            ++m_Pos;
            continue;
        }
        if (IsDigit(c))
        {
            // The test comes before the multiplication, so the value passes INT_MAX by one digit
            // at most, about 2.1e10, which fits in 64 bits. Further digits are then dropped and
            // the clamp at the end applies.
            if (digits < 255 && value <= INT_MAX)
                value = value * 10 + (c - '0');
            ++digits;
            ++m_Pos;
            continue;
        }
        if (c != '\0')
        {
            // A CR LF pair is one line break: both go, or the next line would count twice.
            ++m_Pos;
            if (c == '\r' && Peek() == '\n')
                ++m_Pos;
        }
        break;
    }
    m_Line = value > INT_MAX ? INT_MAX : static_cast<int32_t>(value);
}

// Adds the rest of the line to the error list as an error or a warning. Scanning goes on
// afterwards, even for #error. The line break stays unread, so the main loop counts it.
void ShaderScanner::ReadMessageDirective(bool isError)
{
    const char* notTerminated = isError ? "#error not terminated" : "#warning not terminated";
    while (Peek() == ' ' || Peek() == '\t')
        ++m_Pos;
    const size_t start = m_Pos;
    while (Peek() != '\0' && Peek() != '\r' && Peek() != '\n')
        ++m_Pos;
    // A message needs at least one character and a line break after it. Text that ends right
    // behind the message counts as not terminated and stops the scan.
    if (m_Pos == start || Peek() == '\0')
    {
        Fail(notTerminated);
        return;
    }
    if (m_Errors != nullptr)
        m_Errors->AddError(m_Text.substr(start, m_Pos - start), m_Line, !isError);
}

// Returns the length of the number at the position, or 0 with value untouched. For "-2.5" it skips
// the sign, builds 2, adds 5 * 0.1, negates the sum and returns 4. There is no exponent form:
// "1e3" is the number 1 followed by the word "e3".
size_t ShaderScanner::MatchNumber(float& value) const
{
    size_t i = 0;
    bool negative = false;
    if (Peek() == '-')
    {
        negative = true;
        i = 1;
    }
    const size_t intStart = i;
    double result = 0.0;
    while (IsDigit(Peek(i)))
        result = result * 10.0 + (Peek(i++) - '0');
    const bool hasInteger = i > intStart;
    // A point needs a digit on at least one side: "5." and ".5" are numbers, while a lone "." is
    // left to become a character token.
    if (Peek(i) == '.' && (hasInteger || IsDigit(Peek(i + 1))))
    {
        ++i;
        double weight = 0.1;
        while (IsDigit(Peek(i)))
        {
            result += (Peek(i++) - '0') * weight;
            weight *= 0.1;
        }
    }
    else if (!hasInteger)
        return 0;
    value = static_cast<float>(negative ? -result : result);
    return i;
}

// Returns the length with both brackets, or 0 unless the form is complete. Blanks are not allowed
// inside, and the name cannot start with a digit, so "[0]" becomes separate tokens.
size_t ShaderScanner::MatchBracketName() const
{
    if (Peek() != '[' || !IsWordStart(Peek(1)))
        return 0;
    size_t i = 2;
    while (IsWordChar(Peek(i)))
        ++i;
    return Peek(i) == ']' ? i + 1 : 0;
}

// Collects mask letters in any order and case, with red 8, green 4, blue 2 and alpha 1: "RGB"
// gives 14 and length 3. A '0' adds length but no bit, so "0" is a valid mask of nothing. The
// returned length, not the mask, tells whether something matched.
size_t ShaderScanner::MatchColorMask(int32_t& mask) const
{
    size_t i = 0;
    mask = 0;
    for (;; ++i)
    {
        switch (Lower(Peek(i)))
        {
        case 'r': mask |= 8; continue;
        case 'g': mask |= 4; continue;
        case 'b': mask |= 2; continue;
        case 'a': mask |= 1; continue;
        case '0': continue;
        default: break;
        }
        break;
    }
    return i;
}

// Looks up the next spanLength characters, which must lie inside the text, in the current state's
// table. The position does not move and the outputs are set only on a match. The token kind may be
// a directive's negative number, which the caller must act on and not return.
bool ShaderScanner::MatchKeyword(size_t spanLength, ShaderToken& token, size_t& length, int32_t& nextState) const
{
    if (spanLength == 0)
        return false;
    std::string lower(spanLength, ' ');
    for (size_t i = 0; i < spanLength; ++i)
        lower[i] = Lower(m_Text[m_Pos + i]);
    const KeywordTable& table = KeywordsOf(m_State);
    auto found = table.find(lower);
    if (found == table.end())
        return false;
    const KeywordEntry& entry = found->second;
    token.kind = static_cast<ShaderTokenKind>(entry.kind);
    token.value = entry.value;
    nextState = entry.nextState;
    length = spanLength;
    if (entry.alphaForm && Peek(spanLength) == ' ' && StartsWithNoCase(m_Text.c_str() + m_Pos + spanLength + 1, "alpha"))
    {
        // "Previous Alpha" becomes value 0 + 4 with length 8 + 6 = 14: the six are the space and
        // the five letters. With two spaces or a tab between the words, only the first word is
        // taken.
        token.value += 4;
        length = spanLength + 6;
    }
    return true;
}

// Returns the next token, or an end token once the text is used up or the scan has failed; further
// calls then repeat the end token. Words and state changes depend on each other, so tokens must be
// read in order.
ShaderToken ShaderScanner::NextShaderToken()
{
    ShaderToken token;
    while (!m_Ended)
    {
        const char c = Peek();
        if (c == '\0')
        {
            m_Ended = true;
            break;
        }
        if (m_State == kScanColorMaterialMode)
        {
            // Only the two mode words mean anything here; everything else is passed over.
            const char* rest = m_Text.c_str() + m_Pos;
            if (StartsWithNoCase(rest, "emission") || StartsWithNoCase(rest, "ambientanddiffuse"))
            {
                const bool emission = Lower(c) == 'e';
                // These are the lengths of "emission" and "ambientanddiffuse". The first letter is
                // enough to tell them apart, as one of the two has already matched.
                m_Pos += emission ? 8 : 17;
                m_State = kScanInitial;
                token.kind = kTokColorMaterialMode;
                token.value = emission ? 1 : 2;
                return token;
            }
            ++m_Pos;
            continue;
        }
        if (c == ' ' || c == '\t')
        {
            ++m_Pos;
            continue;
        }
        if (SkipLineBreak(true))
            continue;
        if (c == '/' && Peek(1) == '/')
        {
            while (Peek() != '\0' && Peek() != '\r' && Peek() != '\n')
                ++m_Pos;
            continue;
        }
        if (c == '/' && Peek(1) == '*')
        {
            SkipBlockComment();
            continue;
        }

        // The longest lexical form at this position, then the state's words, which win a tie.
        size_t lexical = 0;
        enum { kNone, kNumber, kWord, kBracket } form = kNone;
        float number = 0.0f;
        size_t span = 0; // word characters from here, the candidates for a keyword
        while (IsWordChar(Peek(span)))
            ++span;
        if (IsWordStart(c))
        {
            lexical = span;
            form = kWord;
        }
        else if (c == '[')
        {
            lexical = MatchBracketName();
            form = lexical != 0 ? kBracket : kNone;
        }
        else if ((lexical = MatchNumber(number)) != 0)
            form = kNumber;

        if (m_State == kScanColorMaskLetters)
        {
            int32_t mask = 0;
            const size_t maskLength = MatchColorMask(mask);
            // A tie goes to the mask, so "RGB" is a mask although it is also a word of length 3.
            // In "Range" only "Ra" matches, 2 against 5, and it stays a word.
            if (maskLength != 0 && maskLength >= lexical)
            {
                m_Pos += maskLength;
                m_State = kScanInitial;
                token.kind = kTokColorMask;
                token.value = mask;
                return token;
            }
        }

        ShaderToken keyword;
        size_t keywordLength = 0;
        int32_t nextState = -1;
        // A keyword is a whole run of word characters, except the dimensions 2D and 3D, which
        // start like numbers and end where the number does not.
        bool isKeyword = IsWordStart(c) && MatchKeyword(span, keyword, keywordLength, nextState);
        // In "2D" the number form covers only "2", so the keyword with length 2 wins. In a state
        // whose table has no dimensions the lookup fails, and the text reads as the number 2 and
        // the word "D".
        if (!isKeyword && (c == '2' || c == '3') && Lower(Peek(1)) == 'd' && lexical < 2)
            isKeyword = MatchKeyword(2, keyword, keywordLength, nextState);
        if (isKeyword && keywordLength >= lexical)
        {
            m_Pos += keywordLength;
            if (keyword.kind == kDirectiveLine)
            {
                ReadLineDirective();
                continue;
            }
            if (keyword.kind == kDirectiveWarning || keyword.kind == kDirectiveError)
            {
                ReadMessageDirective(keyword.kind == kDirectiveError);
                continue;
            }
            // The state changes before the keyword is returned, so the very next token is already
            // read with the new table.
            if (nextState >= 0)
                m_State = static_cast<ShaderScanState>(nextState);
            return keyword;
        }

        switch (form)
        {
        case kWord:
            token.kind = kTokWord;
            token.text.assign(m_Text, m_Pos, lexical);
            m_Pos += lexical;
            return token;
        case kBracket:
            token.kind = kTokBracketName;
            token.text.assign(m_Text, m_Pos + 1, lexical - 2);
            m_Pos += lexical;
            return token;
        case kNumber:
            token.kind = kTokNumber;
            token.number = number;
            m_Pos += lexical;
            return token;
        case kNone:
            break;
        }

        if (c == '"')
        {
            // A string runs to the next quote, with no escapes, and may span lines. Without a
            // closing quote the opening one is returned as a character token.
            const size_t close = m_Text.find('"', m_Pos + 1);
            if (close != std::string::npos)
            {
                token.kind = kTokString;
                token.text.assign(m_Text, m_Pos + 1, close - m_Pos - 1);
                // Only LF is counted, so a CR LF pair inside a string moves the line by one.
                for (char inside : token.text)
                    if (inside == '\n' && m_Line < INT_MAX)
                        ++m_Line;
                m_Pos = close + 1;
                return token;
            }
        }
        ++m_Pos;
        token.kind = kTokChar;
        // The cast through unsigned char keeps bytes above 127 positive.
        token.value = static_cast<unsigned char>(c);
        // Dimension words such as "2D" and the SetTexture and Fog commands switch state, and the
        // next closing brace switches back. Without this the commands after a texture property or
        // a fog block would be looked up in the wrong table.
        if (c == '}' && (m_State == kScanTextureStage || m_State == kScanFogBlock))
            m_State = kScanInitial;
        return token;
    }
    token.kind = kTokEnd;
    return token;
}
}
