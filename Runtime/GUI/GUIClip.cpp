/*
 * Keeps a stack of clip areas whose rectangles are held in one shared space, ahead of the GUI
 * matrix, while callers work in the innermost area's local coordinates. Begin lays down a root
 * record, and Push, Pop and SetMatrix then change the state and hand over to Apply, which derives
 * the pointer, the visible rectangle and, on repaint, the device state from the top record. End
 * removes the root. Pointer values are recomputed from the absolute positions saved in Begin, so
 * nesting accumulates no error.
 */
#include "Runtime/GUI/GUIClip.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
Vector2f Transform(const Matrix4x4f& m, const Vector2f& p)
{
    const Vector3f v = m.MultiplyPoint3(Vector3f(p.x, p.y, 0.0f));
    return Vector2f(v.x, v.y);
}

// The left and top edges belong to the area and the right and bottom edges do not, so a pointer on
// the border of two adjoining areas is inside just one. A zero-sized area contains nothing.
bool Contains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

void ScreenSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    if (auto get = GetPlayerLoopHooks().getScreenSize)
        get(width, height);
}
}

Matrix4x4f GUIClipTextureMatrix(const Rectf& visible)
{
    Matrix4x4f m;
    m.SetIdentity();
    // Written as a negated comparison so that a NaN size also takes this branch. With zero scale
    // and no translation, every point maps to (0, 0).
    if (!(visible.width > 0.0f) || !(visible.height > 0.0f))
    {
        m.Get(0, 0) = 0.0f;
        m.Get(1, 1) = 0.0f;
        return m;
    }
    // 0.875 is the span from 1/16 to 15/16. For x 10 and width 100, sx is 0.00875 and the
    // translation -0.025, so 10 maps to 0.0625 and 110 to 0.9375.
    const float sx = 0.875f / visible.width, sy = 0.875f / visible.height;
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    m.Get(0, 3) = 0.0625f - visible.x * sx;
    m.Get(1, 3) = 0.0625f - visible.y * sy;
    return m;
}

GUIClipState::GUIClipState()
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_ClipTextureMatrix.SetIdentity();
}

GUIClipState& GetGUIClipState()
{
    static GUIClipState state;
    return state;
}

void GUIClipState::Begin(InputEvent& event, int32_t type)
{
    m_AbsoluteMouse = event.mousePosition;
    m_PreviousAbsoluteMouse = event.mousePosition - event.delta;
    m_Stack.clear();
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    // The root's scroll offset cancels its rectangle's origin (-10000 + 10000), so local
    // coordinates equal absolute ones until something is pushed, and content at negative positions
    // is still inside.
    m_Stack.push_back({Rectf(-10000, -10000, 40000, 40000), Vector2f(10000, 10000), Vector2f(0, 0), Vector2f(0, 0)});
    Apply(event, type);
}

void GUIClipState::End(int32_t type)
{
    // Just the root should remain here. Ignored and used events skip the balance report.
    if (m_Stack.size() != 1 && type != kGUIIgnore && type != kGUIUsed)
    {
        const char* what = m_Stack.empty() ? "popping more GUIClips than you are pushing"
                                           : "pushing more GUIClips than you are popping";
        ErrorString(FormatString("GUI Error: You are %s. Make sure they are balanced (type:%d)", what, type));
        if (m_Stack.empty())
            return;
    }
    if (!m_Stack.empty())
        m_Stack.pop_back();
}

// Drops every record without a balance report. Until the next Begin, Push and Pop only report an
// error and Clip and Unclip return zeros.
void GUIClipState::EndThroughException() { m_Stack.clear(); }

void GUIClipState::SetClipRect(const Rectf& local)
{
    const float x0 = std::max(local.x, m_VisibleRect.x), y0 = std::max(local.y, m_VisibleRect.y);
    const float x1 = std::min(local.x + local.width, m_VisibleRect.x + m_VisibleRect.width);
    const float y1 = std::min(local.y + local.height, m_VisibleRect.y + m_VisibleRect.height);
    // Rectangles that don't overlap would give a negative size; clamping it to zero selects the
    // matrix that cuts everything away.
    m_ClipRect = Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
    m_ClipTextureMatrix = GUIClipTextureMatrix(m_ClipRect);
    SetDeviceGUIClipTextureMatrix(m_ClipTextureMatrix);
}

void GUIClipState::RestoreClipRect()
{
    m_ClipRect = m_VisibleRect;
    m_ClipTextureMatrix = GUIClipTextureMatrix(m_ClipRect);
    SetDeviceGUIClipTextureMatrix(m_ClipTextureMatrix);
}

void SetDeviceGUIClipTextureMatrix(const Matrix4x4f& matrix)
{
    // The index is looked up once and kept; while it is still negative, each call tries again and
    // leaves the device untouched on failure.
    static int index = -1;
    if (index < 0 && !LookupBuiltinMatrix("_GUIClipTextureMatrix", &index))
        return;
    GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, matrix);
}

void GUIClipState::Push(InputEvent& event, int32_t type, const Rectf& s, Vector2f offset, const Vector2f& renderOffset,
                        bool resetOffset)
{
    if (m_Stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    // This reference points into the stack, so it must not be used after push_back, which may
    // reallocate.
    const GUIClipRecord& p = m_Stack.back();
    float left = s.x + p.rect.x + p.scrollOffset.x;
    float right = s.x + s.width + p.rect.x + p.scrollOffset.x;
    float top = s.y + p.rect.y + p.scrollOffset.y;
    float bottom = s.y + s.height + p.rect.y + p.scrollOffset.y;
    // Cutting the left edge moves the local origin, so the cut goes into the scroll offset to keep
    // the contents in place. With a parent at 100 and no scroll, an area at -30 starts at 70: left
    // becomes 100, offset drops by 30, and absolute 100 is still local 30.
    if (left < p.rect.x)
    {
        offset.x += left - p.rect.x;
        left = p.rect.x;
    }
    if (top < p.rect.y)
    {
        offset.y += top - p.rect.y;
        top = p.rect.y;
    }
    // The inner min cuts to the parent; the outer max keeps an area wholly outside it at zero size
    // instead of negative.
    right = std::max(std::min(right, p.rect.x + p.rect.width), left);
    bottom = std::max(std::min(bottom, p.rect.y + p.rect.height), top);
    GUIClipRecord record;
    record.rect = Rectf(left, top, right - left, bottom - top);
    record.scrollOffset = offset;
    record.globalScrollOffset = p.globalScrollOffset + offset;
    // On a reset, Apply's subtraction cancels the area's own position, so for whole-pixel values
    // local (0, 0) is drawn at minus the given render offset. Otherwise the parent's redirection
    // carries on.
    record.renderOffset = resetOffset ? Vector2f(left + offset.x + renderOffset.x, top + offset.y + renderOffset.y)
                                      : p.renderOffset;
    m_Stack.push_back(record);
    Apply(event, type);
}

void GUIClipState::Pop(InputEvent& event, int32_t type)
{
    // The root can't be popped here, which guarantees Apply a top record.
    if (m_Stack.size() <= 1)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event, type);
}

void GUIClipState::SetMatrix(InputEvent& event, int32_t type, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // A singular matrix leaves both stored matrices as they were, so they remain a matching pair.
    if (!Matrix4x4f::InvertFull(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                    "scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    if (!m_Stack.empty())
        Apply(event, type);
}

Vector2f GUIClipState::Clip(const Vector2f& absolute) const
{
    if (m_Stack.empty())
        return Vector2f(0, 0);
    const GUIClipRecord& p = m_Stack.back();
    return Transform(m_InverseMatrix, absolute) - p.scrollOffset - Vector2f(p.rect.x, p.rect.y);
}

Vector2f GUIClipState::Unclip(const Vector2f& local) const
{
    if (m_Stack.empty())
        return Vector2f(0, 0);
    const GUIClipRecord& p = m_Stack.back();
    return Transform(m_Matrix, local) + p.scrollOffset + Vector2f(p.rect.x, p.rect.y);
}

// Adds offsets only; the GUI matrix isn't applied, so the result is in the same space as the
// records' rectangles.
Rectf GUIClipState::Unclip(const Rectf& local) const
{
    if (m_Stack.empty())
        return Rectf(0, 0, 0, 0);
    const GUIClipRecord& p = m_Stack.back();
    return Rectf(local.x + p.scrollOffset.x + p.rect.x, local.y + p.scrollOffset.y + p.rect.y, local.width,
                 local.height);
}

// Needs a non-empty stack, which its callers ensure.
void GUIClipState::Apply(InputEvent& event, int32_t type)
{
    const GUIClipRecord& p = m_Stack.back();
    event.mousePosition = Clip(m_AbsoluteMouse);
    m_PointerInside = Contains(p.rect, Transform(m_InverseMatrix, m_AbsoluteMouse));
    // Subtracting two clipped positions expresses the movement in local units, including the
    // matrix's scale. A scroll-wheel event keeps the delta it came with.
    if (type != kGUIScrollWheel)
        event.delta = event.mousePosition - Clip(m_PreviousAbsoluteMouse);
    m_VisibleRect = Rectf(-p.scrollOffset.x, -p.scrollOffset.y, p.rect.width, p.rect.height);
    if (type != kGUIRepaint)
        return;

    GfxDevice& device = GetGfxDevice();
    int32_t width = 0, height = 0;
    ScreenSize(width, height);
    device.SetViewport(0, 0, width, height);
    Matrix4x4f projection;
    // Bottom is the height and top is 0, so y grows downwards as in GUI coordinates.
    projection.SetOrtho(0.0f, float(width), float(height), 0.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    // Rounds the area's origin to a whole pixel, halves upwards: 10.4 gives 10 and 10.5 gives 11.
    // The scroll offset is added afterwards, unrounded.
    const float rx = std::floor(p.rect.x - p.renderOffset.x + 0.5f);
    const float ry = std::floor(p.rect.y - p.renderOffset.y + 0.5f);
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(rx + p.scrollOffset.x, ry + p.scrollOffset.y, 0.0f));
    Matrix4x4f view = m_Matrix;
    view.MultiplyInPlace(translate);
    device.SetViewMatrix(view.GetPtr());
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity.GetPtr());

    // Any push, pop or matrix change during a repaint therefore discards a narrower rectangle set
    // by SetClipRect.
    m_ClipRect = m_VisibleRect;
    m_ClipTextureMatrix = GUIClipTextureMatrix(m_ClipRect);
    SetDeviceGUIClipTextureMatrix(m_ClipTextureMatrix);
}
