#pragma once
// The GUI's clip stack: nested screen areas (groups, scroll views, windows), each cut to its
// parent, with the scroll offsets of their contents. Every change re-expresses the current event's
// pointer in the innermost area's coordinates; during a repaint it also sets the device's
// transforms and GUI clip-texture matrix so that drawing lands in those coordinates and, through
// the clip texture of the GUI materials, is cut off at the area's border. One state per process, begun afresh by every GUI pass.
// Main thread only.

#include <vector>

#include "Runtime/GUI/InputEvent.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"

struct GUIClipRecord
{
    Rectf rect;
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

class GUIClipState
{
public:
    GUIClipState();

    void Begin(InputEvent& event, int32_t type);
    void End(int32_t type);
    void EndThroughException();
    void Push(InputEvent& event, int32_t type, const Rectf& screenRect, Vector2f scrollOffset,
              const Vector2f& renderOffset, bool resetOffset);
    void Pop(InputEvent& event, int32_t type);
    void SetMatrix(InputEvent& event, int32_t type, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }

    Vector2f Clip(const Vector2f& absolute) const;
    Vector2f Unclip(const Vector2f& local) const;
    Rectf Unclip(const Rectf& local) const;
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool GetEnabled() const { return m_PointerInside; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMouse; }
    size_t GetDepth() const { return m_Stack.size(); }
    const GUIClipRecord* GetTop() const { return m_Stack.empty() ? nullptr : &m_Stack.back(); }
    // The clip-texture matrix of the last repaint apply or clip-rectangle change.
    const Matrix4x4f& GetClipTextureMatrix() const { return m_ClipTextureMatrix; }
    // The GUI clip rectangle (local coordinates): the visible rectangle, or for one draw its
    // intersection with a style's content rectangle. Only meaningful during a repaint.
    const Rectf& GetClipRect() const { return m_ClipRect; }
    void SetClipRect(const Rectf& local);
    void RestoreClipRect();

private:
    void Apply(InputEvent& event, int32_t type);

    std::vector<GUIClipRecord> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMouse{0, 0};
    Vector2f m_PreviousAbsoluteMouse{0, 0};
    Rectf m_VisibleRect{0, 0, 0, 0};
    Rectf m_ClipRect{0, 0, 0, 0};
    bool m_PointerInside = false;
    Matrix4x4f m_ClipTextureMatrix;
};

GUIClipState& GetGUIClipState();

// The clip-texture matrix that maps the visible rectangle (local coordinates) onto texture
// coordinates 1/16 to 15/16 of the clip texture. An empty rectangle gives a matrix that maps every
// point to the texture's transparent corner: everything is cut away.
Matrix4x4f GUIClipTextureMatrix(const Rectf& visible);

// Writes the matrix into the device's built-in "_GUIClipTextureMatrix".
void SetDeviceGUIClipTextureMatrix(const Matrix4x4f& matrix);
