// The GUI clip stack: nested areas cut to their parents, the pointer re-expressed in the innermost
// area, the half-open pointer test, clip and unclip, unbalanced pops, and what a repaint hands the
// device (no infinite clip-texture matrix for an empty area) and a style's content clip.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "support/RecordingGfxDevice.h"

namespace
{
class GUIClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        event.mousePosition = Vector2f(20, 15);
        clip.Begin(event, kGUILayout);
    }
    void TearDown() override { SetGfxDevice(nullptr); }

    RecordingGfxDevice device;
    GUIClipState clip;
    InputEvent event;
};

TEST_F(GUIClipTest, NestedAreasAreCutToTheirParents)
{
    clip.Push(event, kGUILayout, Rectf(10, 10, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    clip.Push(event, kGUILayout, Rectf(-5, 0, 20, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    const GUIClipRecord* top = clip.GetTop();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->rect, Rectf(10, 10, 15, 20));
    EXPECT_EQ(top->scrollOffset, Vector2f(-5, 0));
    // The pointer at (20, 15) on screen, in the inner area's contents: 20 - 10 + 5, 15 - 10.
    EXPECT_EQ(event.mousePosition, Vector2f(15, 5));
    EXPECT_TRUE(clip.GetEnabled());
}

TEST_F(GUIClipTest, AnAreaOutsideItsParentIsEmpty)
{
    clip.Push(event, kGUILayout, Rectf(10, 10, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false);
    clip.Push(event, kGUILayout, Rectf(100, 100, 20, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    const GUIClipRecord* top = clip.GetTop();
    EXPECT_EQ(top->rect.width, 0.0f);
    EXPECT_EQ(top->rect.height, 0.0f);
    EXPECT_FALSE(clip.GetEnabled());
}

TEST_F(GUIClipTest, ClipUndoesUnclipWithTheIdentityMatrix)
{
    clip.Push(event, kGUILayout, Rectf(10, 20, 50, 50), Vector2f(3, -4), Vector2f(0, 0), false);
    for (const Vector2f& local : {Vector2f(0, 0), Vector2f(7.5f, -2), Vector2f(100, 40)})
        EXPECT_EQ(clip.Clip(clip.Unclip(local)), local);
}

TEST_F(GUIClipTest, ThePointerOnTheRightOrBottomBorderIsOutside)
{
    // Area (10, 10, 50, 50): x 60 and y 60 are past it, 59.9 inside.
    for (auto [x, y, inside] : {std::tuple{59.9f, 30.0f, true}, std::tuple{60.0f, 30.0f, false},
                                std::tuple{30.0f, 60.0f, false}, std::tuple{10.0f, 10.0f, true}})
    {
        event.mousePosition = Vector2f(x, y);
        clip.Begin(event, kGUILayout);
        clip.Push(event, kGUILayout, Rectf(10, 10, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false);
        EXPECT_EQ(clip.GetEnabled(), inside) << x << ", " << y;
    }
}

TEST_F(GUIClipTest, TheRootIsNeverPopped)
{
    clip.Pop(event, kGUILayout);
    EXPECT_EQ(clip.GetDepth(), 1u);
    clip.End(kGUILayout);
    EXPECT_EQ(clip.GetDepth(), 0u);
}

TEST_F(GUIClipTest, AnEmptyGroupGivesTheDeviceNoInfiniteMatrix)
{
    clip.Begin(event, kGUIRepaint);
    clip.Push(event, kGUIRepaint, Rectf(10, 10, 0, 30), Vector2f(0, 0), Vector2f(0, 0), false);
    int index = 0;
    ASSERT_TRUE(LookupBuiltinMatrix("_GUIClipTextureMatrix", &index));
    const Matrix4x4f& m = device.GetBuiltinParamValues().GetMatrixParam(index);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(m.GetPtr()[i])) << i;
    // Every point lands on the clip texture's transparent corner.
    const Vector3f mapped = m.MultiplyPoint3(Vector3f(10, 20, 0));
    EXPECT_LT(mapped.x, 1.0f / 16.0f);
    EXPECT_LT(mapped.y, 1.0f / 16.0f);
    // A non-empty area maps its visible rectangle onto the texture's inner part.
    clip.Pop(event, kGUIRepaint);
    clip.Push(event, kGUIRepaint, Rectf(10, 10, 40, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    const Matrix4x4f& inner = device.GetBuiltinParamValues().GetMatrixParam(index);
    EXPECT_FLOAT_EQ(inner.MultiplyPoint3(Vector3f(0, 0, 0)).x, 0.0625f);
    EXPECT_FLOAT_EQ(inner.MultiplyPoint3(Vector3f(40, 20, 0)).y, 0.9375f);
}

TEST_F(GUIClipTest, AContentClipCutsTheVisibleRectangleForOneDrawAndIsRestored)
{
    clip.Begin(event, kGUIRepaint);
    clip.Push(event, kGUIRepaint, Rectf(10, 10, 40, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    int index = 0;
    ASSERT_TRUE(LookupBuiltinMatrix("_GUIClipTextureMatrix", &index));
    auto mapped = [&](float x, float y) {
        return device.GetBuiltinParamValues().GetMatrixParam(index).MultiplyPoint3(Vector3f(x, y, 0));
    };
    // A content rectangle reaching past the area's right edge: cut to (30, 5) - (40, 20).
    clip.SetClipRect(Rectf(30, 5, 50, 50));
    EXPECT_EQ(clip.GetClipRect(), Rectf(30, 5, 10, 15));
    EXPECT_FLOAT_EQ(mapped(30, 5).x, 0.0625f);
    EXPECT_FLOAT_EQ(mapped(40, 20).x, 0.9375f);
    EXPECT_FLOAT_EQ(mapped(40, 20).y, 0.9375f);
    clip.RestoreClipRect();
    EXPECT_EQ(clip.GetClipRect(), clip.GetVisibleRect());
    EXPECT_FLOAT_EQ(mapped(0, 0).x, 0.0625f);
    // A content rectangle wholly outside the area cuts everything.
    clip.SetClipRect(Rectf(100, 100, 10, 10));
    EXPECT_EQ(clip.GetClipRect().width, 0.0f);
    EXPECT_LT(mapped(100, 100).x, 1.0f / 16.0f);
}
}
