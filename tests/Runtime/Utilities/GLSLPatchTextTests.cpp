// Exact texts produced by the fog patcher and the uniform-array name test (no GL needed).

#include "Runtime/Utilities/GLSLUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const std::string kVertexDeclarations =
    "uniform highp vec4 _zentro_FogParams;\nvarying lowp float _zentro_FogVar;\n";
const std::string kFragmentDeclarations =
    "uniform lowp vec4 _zentro_FogColor;\nvarying lowp float _zentro_FogVar;\n";
// The factor is the share of the shader's own colour that is kept: 1 leaves it unchanged and 0
// gives pure fog colour, as the mix in Blend shows.
const std::string kFogLinear =
    "  _zentro_FogVar = clamp (_zentro_FogParams.z * gl_Position.z + _zentro_FogParams.w, 0.0, 1.0);\n";
// With y = 0.5 and a position z of 2 the exponent is 1, and exp2(-1) keeps half of the colour.
const std::string kFogExp = "  float _patchFog = _zentro_FogParams.y * gl_Position.z;\n"
                            "  _zentro_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n";
// The product is squared before exp2, so fog starts more gently and then closes faster. With x =
// 0.5 and z = 4 it is 2, squared 4, and exp2(-4) gives 0.0625.
const std::string kFogExp2 = "  float _patchFog = _zentro_FogParams.x * gl_Position.z;\n"
                             "  _patchFog = _patchFog * _patchFog;\n"
                             "  _zentro_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n";
const std::string kDeclaration = "lowp vec4 _patchFragColor;\n";

// Only rgb is mixed, so alpha reaches the output as the shader wrote it. The leading spaces and
// the final line end belong to the exact text, even where the blend lands in the middle of a line.
std::string Blend(const std::string& outputName)
{
    return "  _patchFragColor.rgb = mix (_zentro_FogColor.rgb, _patchFragColor.rgb, _zentro_FogVar); " + outputName +
           " = _patchFragColor;\n";
}

// A statement follows the position write on purpose, since the patcher needs something after it to
// insert in front of. These programs are compared as text and not compiled, so v can stay
// undeclared.
const char kPlainVertex[] = "attribute vec4 p;\nvoid main() {\n  gl_Position = p;\n  v = p;\n}\n";
const char kPlainFragment[] = "void main() {\n  gl_FragColor = vec4(1.0);\n}\n";

// One fog mode with the lines it should add to the vertex program; an empty text means that only
// the declarations are added.
struct VertexRow
{
    int fogMode;
    std::string computation;
};

TEST(GLSLPatchText, VertexGetsDeclarationsAndTheFogOfItsModeAfterThePositionWrite)
{
    const VertexRow rows[] = {
        {1, kFogLinear}, {2, kFogExp}, {3, kFogExp2},
        // Any other mode declares and blends but computes no factor.
        {0, ""}, {4, ""}, {-1, ""},
    };
    for (const VertexRow& row : rows)
    {
        // PatchShaderFog rewrites both strings in place, so each mode starts from fresh copies.
        std::string vertex = kPlainVertex;
        std::string fragment = kPlainFragment;
        ASSERT_TRUE(PatchShaderFog(vertex, fragment, row.fogMode)) << "mode " << row.fogMode;
        EXPECT_EQ(kVertexDeclarations + "attribute vec4 p;\nvoid main() {\n  gl_Position = p;\n" + row.computation +
                      "  v = p;\n}\n",
                  vertex)
            << "mode " << row.fogMode;
        // The fragment program does not depend on the mode.
        EXPECT_EQ(kFragmentDeclarations + "void main() {\n  " + kDeclaration + "_patchFragColor = vec4(1.0);\n" +
                      Blend("gl_FragColor") + "}\n",
                  fragment)
            << "mode " << row.fogMode;
    }
}

TEST(GLSLPatchText, VertexFogFollowsTheLineEndsOfThePositionStatement)
{
    std::string vertex = "void main()\r\n{\r\n\tgl_Position = p;\r\n\r\n\tv = p;\r\n}\r\n";
    std::string fragment = kPlainFragment;
    ASSERT_TRUE(PatchShaderFog(vertex, fragment, 1));
    // The insertion point skips the whole run of CR and LF after the ';', including the blank
    // line, and stops before the tab that indents the next statement. The inserted lines keep
    // their own plain LF.
    EXPECT_EQ(kVertexDeclarations + "void main()\r\n{\r\n\tgl_Position = p;\r\n\r\n" + kFogLinear + "\tv = p;\r\n}\r\n",
              vertex);
}

// One fragment program before and after patching. The text in what is printed on a mismatch to
// tell the rows apart.
struct FragmentRow
{
    const char* what;
    std::string input;
    std::string expected; // after the declarations at the start
};

TEST(GLSLPatchText, FragmentOutputIsRedirectedDeclaredAndBlended)
{
    // The local colour is declared directly in front of the first write, behind that line's
    // indentation, so the indentation now precedes the declaration and the write itself starts at
    // column one. The blend follows the last write that stands in the same block as the first.
    // Later names are still replaced, even where the blend does not cover them.
    const FragmentRow rows[] = {
        {"gl_FragData[0] is the output when present",
         "void main()\n{\n  gl_FragData[0] = c;\n}\n",
         "void main()\n{\n  " + kDeclaration + "_patchFragColor = c;\n" + Blend("gl_FragData[0]") + "}\n"},
        {"first write right after a brace on the same line",
         "void main() { gl_FragColor = c; }",
         "void main() { " + kDeclaration + "_patchFragColor = c;" + Blend("gl_FragColor") + " }"},
        {"declaration goes behind the previous statement's ';'",
         "void main()\n{\n  lowp vec4 c = t;\n  gl_FragColor = c;\n}\n",
         "void main()\n{\n  lowp vec4 c = t;\n  " + kDeclaration + "_patchFragColor = c;\n" + Blend("gl_FragColor") +
             "}\n"},
        {"CRLF line ends: the blend follows the CR LF of the writing statement",
         "void main()\r\n{\r\n  gl_FragColor = c;\r\n}\r\n",
         "void main()\r\n{\r\n  " + kDeclaration + "_patchFragColor = c;\r\n" + Blend("gl_FragColor") + "}\r\n"},
        // Both writes go to the local colour, and the blend comes after the second one: blending
        // after the first would drop the tint from the output.
        {"two writes",
         "void main() {\n  gl_FragColor = t;\n  gl_FragColor.rgb *= k;\n}\n",
         "void main() {\n  " + kDeclaration + "_patchFragColor = t;\n  _patchFragColor.rgb *= k;\n" +
             Blend("gl_FragColor") + "}\n"},
        {"a nested write before the last write of the block is covered",
         "void main() {\n  gl_FragColor = a;\n  if (c) {\n    gl_FragColor.a = 0.0;\n  }\n  gl_FragColor.rgb *= k;\n}\n",
         "void main() {\n  " + kDeclaration +
             "_patchFragColor = a;\n  if (c) {\n    _patchFragColor.a = 0.0;\n  }\n  _patchFragColor.rgb *= k;\n" +
             Blend("gl_FragColor") + "}\n"},
        // A blend inside the if would leave the output unwritten when the branch is not taken.
        {"the blend never moves into a nested block",
         "void main() {\n  gl_FragColor = a;\n  if (c) { gl_FragColor.a = 0.0; }\n}\n",
         "void main() {\n  " + kDeclaration + "_patchFragColor = a;\n" + Blend("gl_FragColor") +
             "  if (c) { _patchFragColor.a = 0.0; }\n}\n"},
        {"a write behind the end of the first write's block is not followed",
         "void main() {\n  { gl_FragColor = a; }\n  gl_FragColor.a = 1.0;\n}\n",
         "void main() {\n  { " + kDeclaration + "_patchFragColor = a;" + Blend("gl_FragColor") +
             " }\n  _patchFragColor.a = 1.0;\n}\n"},
    };
    for (const FragmentRow& row : rows)
    {
        std::string vertex = kPlainVertex;
        std::string fragment = row.input;
        // Mode 2 stands in for the others, because the fragment text was shown above to be the
        // same for them.
        ASSERT_TRUE(PatchShaderFog(vertex, fragment, 2)) << row.what;
        EXPECT_EQ(kFragmentDeclarations + row.expected, fragment) << row.what;
    }
}

// A pair of programs in which one is unusable; the other is a plain one that patches well, so the
// failure can be put down to a single cause.
struct FailureRow
{
    const char* what;
    const char* vertex;
    const char* fragment;
};

TEST(GLSLPatchText, PatchingFailsWhenNoPlaceForTheFogIsFound)
{
    // Both programs need a ';' after the write and further text behind it. Trailing line ends do
    // not count as such text: the search skips them and arrives at the end of the string. Output
    // index 1 is no substitute for gl_FragData[0].
    const FailureRow rows[] = {
        {"no gl_Position", "void main() { v = p; }", kPlainFragment},
        {"gl_Position write is the very last statement", "void main() { gl_Position = p;", kPlainFragment},
        {"only line ends after the gl_Position write", "void main() {\r\n gl_Position = p;\r\n", kPlainFragment},
        {"gl_Position without a ';'", "void main() { gl_Position = p }", kPlainFragment},
        {"neither gl_FragColor nor gl_FragData[0]", kPlainVertex, "void main() { gl_FragData[1] = c; }"},
        {"output write is the very last statement", kPlainVertex, "void main() { gl_FragColor = c;\n"},
        {"output write without a ';'", kPlainVertex, "void main() { gl_FragColor = c }"},
    };
    for (const FailureRow& row : rows)
    {
        // Mode 0 is included because a missing place for the fog is a failure even when no factor
        // would be computed.
        for (int mode : {0, 1, 2, 3})
        {
            std::string vertex = row.vertex;
            std::string fragment = row.fragment;
            EXPECT_FALSE(PatchShaderFog(vertex, fragment, mode)) << row.what << ", mode " << mode;
        }
    }
}

// A name with its reported size, and the two answers expected: whether it denotes an array, and
// whether it ends in "[0]".
struct ArrayNameRow
{
    const char* name;
    int length; // -1: the whole name
    int arraySize;
    bool expectedResult;
    bool expectedFlag;
};

TEST(GLSLPatchText, IsFirstArrayElementName)
{
    // Either sign is enough for a true result: a size above 1, or an ending "[0]" with at least
    // one character before it. The flag reports the ending alone, so "color" with size 2 gives
    // true with a false flag, while "light[0]" with size 4 gives true for both.
    const ArrayNameRow rows[] = {
        {"light[0]", -1, 4, true, true},
        {"color", -1, 1, false, false},
        {"color", -1, 2, true, false},     // a reported size of 2 or more is an array
        {"color[0]", -1, 1, true, true},   // a one-element array
        {"color[0]", -1, 0, true, true},
        {"[0]", -1, 1, false, false},      // shorter than 4 characters
        {"a[0]", -1, 1, true, true},
        {"light[1]", -1, 1, false, false},
        {"light[0]", 5, 1, false, false},  // only the given length counts: "light"
        {"light[0]x", 8, 1, true, true},   // "light[0]"
    };
    for (const ArrayNameRow& row : rows)
    {
        const int length = row.length < 0 ? static_cast<int>(std::strlen(row.name)) : row.length;
        // Starting from the opposite value exposes a call that never writes the flag, also in rows
        // that expect false.
        bool flag = !row.expectedFlag;
        EXPECT_EQ(row.expectedResult, IsFirstArrayElementName(row.name, length, row.arraySize, &flag))
            << row.name << " length " << length << " size " << row.arraySize;
        EXPECT_EQ(row.expectedFlag, flag) << row.name << " length " << length << " size " << row.arraySize;
        // The flag pointer is optional, and leaving it out must not change the result.
        EXPECT_EQ(row.expectedResult, IsFirstArrayElementName(row.name, length, row.arraySize, nullptr)) << row.name;
    }
}
} // namespace
