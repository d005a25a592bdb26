#pragma once
// Membership of a behaviour in the render manager's OnRenderObject list. The script layer links a
// behaviour's node while it is enabled; the render manager, which owns the list, installs it here
// while it exists and calls each node's call after a camera renders. Main thread only.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Utilities/IntrusiveList.h"

class RenderObjectListNode : public ListNode<Behaviour>
{
public:
    using Call = void (*)(RenderObjectListNode& node);

    RenderObjectListNode(Behaviour* behaviour, Call call) : ListNode<Behaviour>(behaviour), m_Call(call) {}
    ~RenderObjectListNode() { Unlink(); }
    Call GetCall() const { return m_Call; }

private:
    Call m_Call;
};

namespace RenderObjectList
{
inline IntrusiveList* gInstalled = nullptr;

// The render manager's list, or null while there is none.
inline IntrusiveList* Get() { return gInstalled; }
inline void Install(IntrusiveList* list) { gInstalled = list; }
}
