// A renderer's custom properties: the block's entries and its device form, and what
// ApplyCustomProperties writes into a property sheet for a pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "External/shaderlang/Library/Pass.h"
#include "External/shaderlang/Library/SubShader.h"
#include "External/shaderlang/Library/properties.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CustomProperties.h"
#include "support/RecordingGfxDevice.h"

namespace
{
// Only the custom-property part of a renderer is used here.
class CustomPropsTestRenderer : public BaseRenderer
{
public:
    CustomPropsTestRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int32_t, const ChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    PPtr<Zentro::Material> GetMaterial(int32_t) const override { return PPtr<Zentro::Material>(); }
    void SetSceneHandle(int32_t) override {}
};

struct CustomPropsSheetDeleter
{
    // Sheets are given up through Release, which the default deleter of unique_ptr would not call.
    void operator()(ShaderLang::PropertySheet* sheet) const { sheet->Release(); }
};

// Only x varies, so a test can recognise its matrix by the one element at row 0, column 3.
Matrix4x4f CustomPropsTranslation(float x)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, 2, 3));
    return matrix;
}
}

TEST(CustomProperties, EntriesKeepTheirTypeAndTheDeviceFormFollowsThem)
{
    CustomProperties block;
    block.SetFloat(10, 0.5f);
    block.SetVector(11, Vector4f(1, 2, 3, 4));
    block.SetMatrix(12, CustomPropsTranslation(7));
    ASSERT_EQ(block.GetProperties().size(), 3u);
    // Entries stand in the order they were set, and the type code follows the setter: 0x101 from
    // SetFloat, 0x401 from SetVector, 0x404 from SetMatrix.
    EXPECT_EQ(block.GetProperties()[0].type, 0x101u);
    EXPECT_EQ(block.GetProperties()[1].type, 0x401u);
    EXPECT_EQ(block.GetProperties()[2].type, 0x404u);

    // Records of kind 1 (vector) or 4 (matrix) with their offsets into one float array; the float
    // travels as (value, 0, 0, 0).
    const GfxProgramParameterBuffer& device = block.GetParameterBuffer();
    // Asserted before the loop, which indexes three records.
    ASSERT_EQ(device.records.size(), 3u);
    const int32_t ids[] = {10, 11, 12};
    const uint8_t kinds[] = {GfxProgramParameterBuffer::kVector, GfxProgramParameterBuffer::kVector,
                             GfxProgramParameterBuffer::kMatrix};
    // Offsets count floats, not bytes. The float is widened to four and fills 0 to 3, the vector
    // fills 4 to 7, and the matrix starts at 8 with 16 more, which gives the 24 values checked
    // below.
    const int32_t offsets[] = {0, 4, 8};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(device.records[i].nameID, ids[i]) << i;
        EXPECT_EQ(device.records[i].kind, kinds[i]) << i;
        EXPECT_EQ(device.records[i].offset, offsets[i]) << i;
    }
    ASSERT_EQ(device.values.size(), 24u);
    EXPECT_EQ(std::vector<float>(device.values.begin(), device.values.begin() + 8),
              (std::vector<float>{0.5f, 0, 0, 0, 1, 2, 3, 4}));
    // The matrix starts at 8 and is stored column by column, so its element 12, the x of the
    // translation, sits at index 20.
    EXPECT_EQ(device.values[8 + 12], 7.0f) << "the matrix's translation";

    // Setting a name again replaces its entry, type included, and the device form with it.
    block.SetMatrix(10, CustomPropsTranslation(9));
    // The count stays at three and the entry keeps its place at index 0, so the order of the
    // records does not change.
    ASSERT_EQ(block.GetProperties().size(), 3u);
    EXPECT_EQ(block.GetProperties()[0].type, 0x404u);
    EXPECT_EQ(block.GetParameterBuffer().records[0].kind, GfxProgramParameterBuffer::kMatrix);
    // The first record has grown from 4 to 16 floats, which pushes the vector from offset 4 to 16.
    // The total becomes 16 + 4 + 16 = 36.
    EXPECT_EQ(block.GetParameterBuffer().records[1].offset, 16);
    EXPECT_EQ(block.GetParameterBuffer().values.size(), 36u);
    block.Clear();
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_TRUE(block.GetParameterBuffer().records.empty());
}

TEST(CustomProperties, ApplyWritesTheUsedPropertiesByTypeOnly)
{
    RecordingGfxDevice device;
    // ApplyCustomProperties takes no device as an argument, so the recording one is installed
    // globally for its calls to reach the log.
    SetGfxDevice(&device);
    // A sub-shader of one pass whose fixed-function operands name 10, 11 and 12; 13 is not used.
    ShaderLang::SubShader passes;
    passes.AddPass(new ShaderLang::Pass(ShaderLang::kPassNormal));
    passes.usedProperties = {10, 11, 12};
    std::unique_ptr<ShaderLang::PropertySheet, CustomPropsSheetDeleter> sheet(new ShaderLang::PropertySheet);
    sheet->SetVector(11, Vector4f(9, 9, 9, 9));
    sheet->SetVector(13, Vector4f(5, 5, 5, 5));

    CustomPropsTestRenderer renderer;
    // False means that the renderer has no block at all. Once a block is set, every case below
    // expects true, even those that write nothing.
    EXPECT_FALSE(renderer.ApplyCustomProperties(*sheet, passes, 0)) << "no block: nothing to apply";
    EXPECT_TRUE(device.GetLog().empty());

    auto block = std::make_unique<CustomProperties>();
    block->SetFloat(10, 0.25f);
    block->SetVector(11, Vector4f(1, 2, 3, 4));
    block->SetMatrix(12, CustomPropsTranslation(6));
    // The block has a value for 13 as well, so the checks can tell a skipped entry from an absent
    // one.
    block->SetVector(13, Vector4f(7, 7, 7, 7));
    renderer.SetCustomProperties(std::move(block));

    struct Case
    {
        const char* name;
        std::vector<int32_t> used;
        int32_t passIndex;
        // Writing and invalidating are separate outcomes. A pass that uses only 20 finds no entry
        // in the block, so nothing is written, yet the cache is still invalidated. A pass without
        // used properties, or a pass index past the end, does neither.
        bool writes;
        bool invalidates; // the pass names some property it uses
    };
    const Case cases[] = {
        {"the pass uses three of the four", {10, 11, 12}, 0, true, true},
        {"the pass uses none of them", {20}, 0, false, true},
        {"the pass uses no property at all", {}, 0, false, false},
        {"no such pass", {10, 11, 12}, 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        passes.usedProperties = c.used;
        // Each case gets a new sheet, so values written by an earlier case cannot satisfy a later
        // one. The 9s and 5s show whether 11 and 13 were overwritten.
        std::unique_ptr<ShaderLang::PropertySheet, CustomPropsSheetDeleter> fresh(new ShaderLang::PropertySheet);
        fresh->SetVector(11, Vector4f(9, 9, 9, 9));
        fresh->SetVector(13, Vector4f(5, 5, 5, 5));
        // Leaves only the calls of this case in the log for the exact comparison below.
        device.ClearLog();
        EXPECT_TRUE(renderer.ApplyCustomProperties(*fresh, passes, c.passIndex));
        EXPECT_EQ(*fresh->GetVector(13), Vector4f(5, 5, 5, 5)) << "an unused property is left alone";
        if (c.writes)
        {
            ASSERT_NE(fresh->GetFloat(10), nullptr);
            EXPECT_EQ(*fresh->GetFloat(10), 0.25f) << "0x101 as a float";
            // The widening to four floats belongs to the device form; in the sheet the value is a
            // float and not a vector.
            EXPECT_EQ(fresh->GetVector(10), nullptr);
            EXPECT_EQ(*fresh->GetVector(11), Vector4f(1, 2, 3, 4)) << "0x401 as a vector";
            ASSERT_NE(fresh->GetMatrix(12), nullptr);
            EXPECT_EQ(fresh->GetMatrix(12)->Get(0, 3), 6.0f) << "0x404 as a matrix";
        }
        else
        {
            EXPECT_EQ(fresh->GetFloat(10), nullptr);
            EXPECT_EQ(*fresh->GetVector(11), Vector4f(9, 9, 9, 9));
            EXPECT_EQ(fresh->GetMatrix(12), nullptr);
        }
        // The whole log is compared, so a second invalidation or any other recorded call fails the
        // case too.
        EXPECT_EQ(device.GetLog(), c.invalidates ? std::vector<std::string>{"InvalidateTextureCombinerCache()"}
                                                 : std::vector<std::string>{});
    }
    // The device is a local of this test, so the global pointer is cleared before it goes out of
    // scope.
    SetGfxDevice(nullptr);
}

TEST(CustomProperties, HandedToTheDeviceOnlyWhenTheRendererHasThem)
{
    RecordingGfxDevice device;
    CustomPropsTestRenderer renderer;
    // The device is passed in directly here, so none has to be installed globally.
    renderer.HandCustomPropertiesTo(device);
    EXPECT_TRUE(device.CallsOf("SetProgramParameterBuffers").empty());
    auto block = std::make_unique<CustomProperties>();
    block->SetVector(11, Vector4f(1, 2, 3, 4));
    renderer.SetCustomProperties(std::move(block));
    renderer.HandCustomPropertiesTo(device);
    // The count covers both hand-overs: none from the first, without a block, and one from the
    // second.
    EXPECT_EQ(device.CallsOf("SetProgramParameterBuffers").size(), 1u);
}
