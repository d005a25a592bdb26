// The capability record's rules on injected library strings and limits.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// A library that answers from tables.
struct FakeLibrary
{
    // Both tables are keyed by the GL enum value. A missing key stands for a library that gives no
    // answer, which is how the tests reach the fallback values.
    std::map<uint32_t, std::string> strings;
    std::map<uint32_t, int32_t> integers;
    // Answers by position for 565, 4444 and 5551, which end up in render texture formats 4, 5 and
    // 6.
    bool renderable[3] = {true, false, true};
    int32_t memoryMB = 1000;

    // The result holds a raw pointer to this object, so the library must stay alive and in place
    // while the queries are in use. Later changes to the tables are visible through queries
    // already handed out.
    GraphicsCapsQueries Queries()
    {
        GraphicsCapsQueries queries;
        queries.context = this;
        queries.getString = [](void* context, uint32_t name) -> const char* {
            auto& strings = static_cast<FakeLibrary*>(context)->strings;
            auto found = strings.find(name);
            // The pointer belongs to the map entry and is valid only until that entry changes or
            // goes, much like a driver string tied to its context.
            return found != strings.end() ? found->second.c_str() : nullptr;
        };
        queries.getInteger = [](void* context, uint32_t name, int32_t* value) {
            auto& integers = static_cast<FakeLibrary*>(context)->integers;
            // An unknown name leaves the output untouched, so the value the caller stored
            // beforehand survives.
            auto found = integers.find(name);
            if (found != integers.end())
                *value = found->second;
        };
        // The format pairs are ignored and only the index counts, so count must not exceed the
        // three entries of renderable.
        queries.probeRenderTextureFormats = [](void* context, const uint32_t (*)[2], int count, bool* complete) {
            for (int i = 0; i < count; ++i)
                complete[i] = static_cast<FakeLibrary*>(context)->renderable[i];
        };
        queries.physicalMemoryMB = [](void* context) { return static_cast<FakeLibrary*>(context)->memoryMB; };
        return queries;
    }
};

// These are the standard GL enum values, written out because no GL header is included here.
constexpr uint32_t kRenderer = 0x1F01;
constexpr uint32_t kExtensions = 0x1F03;
constexpr uint32_t kMaxTextureUnits = 0x84E2;

// Takes a non-const reference because the queries point back into the library; a fresh record is
// built on each call, so nothing carries over between calls.
GraphicsCaps Initialized(FakeLibrary& library)
{
    GraphicsCaps caps;
    caps.InitializeGLES11(library.Queries());
    return caps;
}

TEST(GraphicsCaps, ExtensionsAreWholeWords)
{
    struct Case
    {
        const char* extensions;
        const char* name;
        bool expected;
    };
    // The fourth row needs the search to continue after a rejected hit: the name first appears
    // inside XGL_OES_depth24 and only then as a word. A name containing a space is refused even
    // though the list contains that exact text, and empty or null input on either side gives
    // false.
    const Case cases[] = {
        {"GL_OES_depth24_extended GL_OES_rgb8", "GL_OES_depth24", false},
        {"GL_OES_rgb8 GL_OES_depth24", "GL_OES_depth24", true},
        {"GL_OES_depth24 GL_OES_rgb8", "GL_OES_depth24", true},
        {"XGL_OES_depth24 GL_OES_depth24", "GL_OES_depth24", true},
        {"XGL_OES_depth24", "GL_OES_depth24", false},
        {"GL_A GL_B", "GL_A GL_B", false},
        {"GL_A GL_B", "", false},
        {"GL_A GL_B", nullptr, false},
        {"", "GL_A", false},
        {nullptr, "GL_A", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ExtensionListHas(c.extensions, c.name))
            << (c.extensions ? c.extensions : "null") << " / " << (c.name ? c.name : "null");

    FakeLibrary library;
    // The longer word stands before the real one, so the first substring hit is the wrong one.
    library.strings[kExtensions] = "GL_OES_depth24x GL_IMG_texture_npot GL_OES_depth24";
    SetGLExtensionQueries(library.Queries());
    EXPECT_TRUE(IsGLExtensionSupported("GL_OES_depth24"));
    EXPECT_FALSE(IsGLExtensionSupported("GL_OES_depth"));
}

TEST(GraphicsCaps, AMissingExtensionStringIsAskedForAgain)
{
    FakeLibrary library;
    SetGLExtensionQueries(library.Queries());
    // The library returns null here. That result must not be remembered as an empty list, or the
    // second question below would fail too.
    EXPECT_FALSE(IsGLExtensionSupported("GL_OES_depth24"));
    library.strings[kExtensions] = "GL_OES_depth24";
    EXPECT_TRUE(IsGLExtensionSupported("GL_OES_depth24"));
}

TEST(GraphicsCaps, TheExtensionStringIsACopy)
{
    FakeLibrary library;
    library.strings[kExtensions] = "GL_OES_depth24";
    // The copy must be made inside this call when a string is available: the table changes before
    // the first question is asked, and the old name is still expected to be found.
    SetGLExtensionQueries(library.Queries());
    // The library's string goes away with its context; the record must not read it afterwards.
    library.strings[kExtensions] = "GL_OTHER_changed_after_the_copy";
    library.strings.clear();
    EXPECT_TRUE(IsGLExtensionSupported("GL_OES_depth24"));
}

TEST(GraphicsCaps, NonPowerOfTwoLevels)
{
    struct Case
    {
        const char* extensions;
        int32_t level;
    };
    // The stronger extension wins when both kinds are listed: the fourth row names a level 1 and a
    // level 2 extension and gives 2. With neither kind the level is 0.
    const Case cases[] = {
        {"GL_EXT_other", 0},
        {"GL_IMG_texture_npot", 1},
        {"GL_APPLE_texture_2D_limited_npot", 1},
        {"GL_IMG_texture_npot GL_OES_texture_npot", 2},
        {"GL_ARB_texture_non_power_of_two", 2},
    };
    for (const Case& c : cases)
    {
        FakeLibrary library;
        library.strings[kExtensions] = c.extensions;
        EXPECT_EQ(c.level, Initialized(library).npotLevel) << c.extensions;
    }
}

TEST(GraphicsCaps, TextureUnitsAreClampedToOneToEight)
{
    struct Case
    {
        int32_t reported;
        int32_t expected;
    };
    // The lower limit also covers negative reports, so -3 becomes 1 just as 0 does.
    const Case cases[] = {{16, 8}, {0, 1}, {4, 4}, {8, 8}, {-3, 1}};
    for (const Case& c : cases)
    {
        FakeLibrary library;
        library.integers[kMaxTextureUnits] = c.reported;
        EXPECT_EQ(c.expected, Initialized(library).maxTexUnits) << c.reported;
    }
    // With empty tables the limit queries write nothing, so the checks below see the values set
    // before asking.
    FakeLibrary silent;
    EXPECT_EQ(2, Initialized(silent).maxTexUnits) << "a query that leaves the value keeps 2";
    EXPECT_EQ(1024, Initialized(silent).maxTextureSize);
    EXPECT_EQ(1024, Initialized(silent).maxRenderTextureSize);
}

TEST(GraphicsCaps, RendererFamilies)
{
    FakeLibrary library;
    library.strings[kRenderer] = "PowerVR SGX 535";
    GraphicsCaps caps = Initialized(library);
    EXPECT_TRUE(caps.gles11.isPowerVR);
    EXPECT_FALSE(caps.gles11.isMali);
    // Only the text changes; the PowerVR flag must be false again because the next call builds a
    // new record.
    library.strings[kRenderer] = "Mali-400 MP";
    caps = Initialized(library);
    EXPECT_FALSE(caps.gles11.isPowerVR);
    EXPECT_TRUE(caps.gles11.isMali);
}

TEST(GraphicsCaps, MissingStringsBecomeUnknown)
{
    FakeLibrary library;
    GraphicsCaps caps = Initialized(library);
    // Null strings are replaced by readable text, since building a std::string from a null pointer
    // is not allowed.
    EXPECT_EQ("<unknown>", caps.rendererString);
    EXPECT_EQ("<unknown>", caps.vendorString);
    EXPECT_EQ("<unknown>", caps.fixedVersionString);
    EXPECT_EQ("<unknown>", caps.driverVersionString);
}

TEST(GraphicsCaps, VideoMemoryEstimate)
{
    struct Case
    {
        int32_t physical;
        int32_t estimate;
    };
    // Up to 1000 the results equal a sixteenth rounded down: 1000 / 16 is 62.5 and gives 62, and 1
    // gives 0. The same division would turn 3000 into 187, but 1024 is expected, so large sizes
    // follow a different rule.
    const Case cases[] = {{1000, 62}, {256, 16}, {1, 0}, {0, 0}, {3000, 1024}, {512, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(c.estimate, EstimateVideoMemoryMB(c.physical)) << c.physical;
    FakeLibrary library;
    library.memoryMB = 1000;
    // The estimate is a whole number before it is stored as a float, so exact comparison works.
    EXPECT_EQ(62.0f, Initialized(library).videoMemoryMB);
}

TEST(GraphicsCaps, DefaultsAndTheES11Column)
{
    // Values of a record that no initialisation has touched. Several differ from the ES 1.1
    // results below, so the initialisation has to overwrite them: hasLightmapFlag goes from true
    // to false, and format 11 is expected to be off.
    const GraphicsCaps defaults;
    EXPECT_EQ(5, defaults.shaderCaps);
    EXPECT_EQ(16.0f, defaults.videoMemoryMB);
    EXPECT_EQ(256, defaults.maxTextureSize);
    EXPECT_EQ(128, defaults.maxRenderTextureSize);
    EXPECT_TRUE(defaults.hasLightmapFlag);
    EXPECT_TRUE(defaults.supportsTextureFormat[12]);
    EXPECT_FALSE(defaults.supportsTextureFormat[13]);
    EXPECT_TRUE(defaults.supportsRenderTextureFormat[7]);
    EXPECT_TRUE(defaults.supportsRenderTextureFormat[9]);
    EXPECT_FALSE(defaults.supportsRenderTextureFormat[0]);

    FakeLibrary library;
    // Only DXT1 and ETC1 are listed, which accounts for formats 10 and 34 below.
    library.strings[kExtensions] = "GL_EXT_texture_compression_dxt1 GL_OES_compressed_ETC1_RGB8_texture";
    const GraphicsCaps caps = Initialized(library);
    EXPECT_EQ(6, caps.shaderCaps);
    EXPECT_EQ(0, caps.maxTexImageUnits);
    EXPECT_EQ(2, caps.maxTexCoords);
    EXPECT_EQ(0, caps.maxCubeMapSize);
    EXPECT_TRUE(caps.hasBlendSrcColorSwap);
    EXPECT_TRUE(caps.hasRenderToTexture);
    EXPECT_FALSE(caps.hasLightmapFlag);
    EXPECT_TRUE(caps.supportsTextureFormat[10]);
    EXPECT_FALSE(caps.supportsTextureFormat[11]);
    EXPECT_TRUE(caps.supportsTextureFormat[34]);
    // True although no BGRA extension is in the list; the ES 2.0 tests expect this format to be
    // off on their context.
    EXPECT_TRUE(caps.supportsTextureFormat[37]);
    EXPECT_FALSE(caps.supportsTextureFormat[5]);
    // The fake probe makes 565 and 5551 complete, 4444 not.
    EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[4]);
    // Follows the false in the middle of renderable, which shows that the probe's results are
    // stored format by format.
    EXPECT_FALSE(caps.supportsRenderTextureFormat[5]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[6]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[1]);
    EXPECT_EQ(1, caps.maxAnisoLevel) << "no anisotropic extension";
}
}
