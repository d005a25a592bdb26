#pragma once
// Allocation-free doubly linked lists whose nodes live inside the listed objects. A list is a ring
// through its head node; a node is in at most one list at a time, and an unlinked node has null
// links. Main thread only: nothing here is atomic or locked.

#include <cstddef>

#include "Runtime/Utilities/LogAssert.h"

struct IntrusiveListNode
{
    // The two links come first; owner data (see ListNode) follows them.
    IntrusiveListNode* m_Prev = nullptr;
    IntrusiveListNode* m_Next = nullptr;

    IntrusiveListNode() = default;
    // A node leaves its list when it dies, so the list never keeps a dangling link.
    ~IntrusiveListNode() { Unlink(); }
    // Links are identities: copying them would corrupt both lists.
    IntrusiveListNode(const IntrusiveListNode&) = delete;
    IntrusiveListNode& operator=(const IntrusiveListNode&) = delete;

    bool IsLinked() const { return m_Prev != nullptr; }

    // Removes the node from its list; nothing when it is not linked.
    void Unlink()
    {
        if (m_Prev == nullptr)
            return;
        m_Next->m_Prev = m_Prev;
        m_Prev->m_Next = m_Next;
        m_Prev = nullptr;
        m_Next = nullptr;
    }
};

// A node that carries a pointer to its owner after the links.
template <class T>
struct ListNode : IntrusiveListNode
{
    explicit ListNode(T* data = nullptr) : m_Data(data) {}
    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }

    T* m_Data;
};

class IntrusiveList
{
public:
    IntrusiveList() { MakeEmpty(); }
    // Former nodes are left unlinked rather than pointing at a dead head.
    ~IntrusiveList() { Clear(); }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;

    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }
    // Walk from Front() while the node is not End().
    IntrusiveListNode* Front() const { return m_Head.m_Next; }
    IntrusiveListNode* Back() const { return m_Head.m_Prev; }
    IntrusiveListNode* End() { return &m_Head; }
    const IntrusiveListNode* End() const { return &m_Head; }

    // Sets every node unlinked, then makes the head empty.
    void Clear()
    {
        IntrusiveListNode* node = m_Head.m_Next;
        while (node != &m_Head)
        {
            IntrusiveListNode* next = node->m_Next;
            node->m_Prev = nullptr;
            node->m_Next = nullptr;
            node = next;
        }
        MakeEmpty();
    }

    // Unlinks the node from whatever list holds it, then appends it.
    void PushBack(IntrusiveListNode& node)
    {
        node.Unlink();
        IntrusiveListNode* tail = m_Head.m_Prev;
        tail->m_Next = &node;
        node.m_Prev = tail;
        node.m_Next = &m_Head;
        m_Head.m_Prev = &node;
    }

    // Unlinks the node, then inserts it before position (a linked node or a list head; End() appends).
    // Nothing happens when node is position.
    void Insert(IntrusiveListNode& position, IntrusiveListNode& node)
    {
        if (&node == &position)
            return;
        if (!position.IsLinked())
        {
            ZENTRO_ASSERT(position.IsLinked());
            return;
        }
        node.Unlink();
        IntrusiveListNode* before = position.m_Prev;
        before->m_Next = &node;
        node.m_Prev = before;
        node.m_Next = &position;
        position.m_Prev = &node;
    }

    // Moves every node of source, in order, to the end of this list; source ends empty.
    void SpliceAll(IntrusiveList& source)
    {
        if (&source == this || source.IsEmpty())
            return;
        IntrusiveListNode* first = source.m_Head.m_Next;
        IntrusiveListNode* last = source.m_Head.m_Prev;
        IntrusiveListNode* tail = m_Head.m_Prev;
        tail->m_Next = first;
        first->m_Prev = tail;
        last->m_Next = &m_Head;
        m_Head.m_Prev = last;
        source.MakeEmpty();
    }

    // Counts the nodes by walking the ring.
    size_t Size() const
    {
        size_t count = 0;
        for (const IntrusiveListNode* node = m_Head.m_Next; node != &m_Head; node = node->m_Next)
            ++count;
        return count;
    }

    // Exchanges the contents of two lists.
    void Swap(IntrusiveList& other)
    {
        IntrusiveListNode* a = &m_Head;
        IntrusiveListNode* b = &other.m_Head;
        IntrusiveListNode* prev = a->m_Prev;
        a->m_Prev = b->m_Prev;
        b->m_Prev = prev;
        IntrusiveListNode* next = a->m_Next;
        a->m_Next = b->m_Next;
        b->m_Next = next;
        // An empty list's self-links now point at the other head.
        if (b->m_Prev == a)
            b->m_Prev = b;
        if (a->m_Prev == b)
            a->m_Prev = a;
        if (b->m_Next == a)
            b->m_Next = b;
        if (a->m_Next == b)
            a->m_Next = a;
        // Point the end nodes back at their new heads (an empty head rewrites its own links).
        b->m_Prev->m_Next = b;
        b->m_Next->m_Prev = b;
        a->m_Prev->m_Next = a;
        a->m_Next->m_Prev = a;
    }

private:
    void MakeEmpty()
    {
        m_Head.m_Prev = &m_Head;
        m_Head.m_Next = &m_Head;
    }

    // The head is never unlinked: Clear and the destructor reset it before it dies.
    IntrusiveListNode m_Head;
};
