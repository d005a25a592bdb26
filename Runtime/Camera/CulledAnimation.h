#pragma once
// What culling knows of an animation component that animates only while something of it is seen.
// The component lives above this layer and implements both interfaces:
// - renderer culling: a renderer refers back to the one animation that culls by it and tells it
//   when it becomes visible, invisible, leaves the scene or dies;
// - box culling: the scene keeps a list of animations tested against every camera by a world box,
//   and at the end of the frame tells those that no camera saw.
// Main thread only.

#include <cstdint>

#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/IntrusiveList.h"

class Renderer;

class RendererCullingAnimation
{
public:
    virtual void SetVisible(bool visible) = 0;
    virtual void CheckRendererVisibility() = 0;
    virtual void RemoveCullingRenderer(Renderer* renderer) = 0;

protected:
    ~RendererCullingAnimation() = default;
};

class BoxCulledAnimation
{
public:
    virtual AABB GetCullingBounds() = 0;
    virtual void SetVisible(bool visible) = 0;
    // The layer of the animated game object (tested against the camera's culling mask).
    virtual int32_t GetCullingLayer() const = 0;

    ListNode<BoxCulledAnimation> m_SceneCullingNode{this};
    bool m_VisibleThisFrame = false;

protected:
    ~BoxCulledAnimation() = default;
};
