/*
 * Exercises a ring-shaped list whose nodes are embedded in the objects they link, so that linking,
 * moving and unlinking change the nodes themselves. The tests build small lists of Item objects,
 * apply one operation and compare the owners' values in order. Values also checks the links in
 * both directions as it walks, while ExpectEmpty and ExpectUnlinked check the two resting states,
 * an empty list and a node in no list. A node has a single pair of links and so can be in one list
 * at a time, which is why many checks look at both the list a node joins and the one it leaves.
 */
#include "Runtime/Utilities/IntrusiveList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConsoleCapture.h"

namespace
{
struct Item
{
    explicit Item(int v) : value(v), node(this) {}
    int value;
    // Built with the address of its owner, which GetData() returns. This is how Values gets from a
    // link back to the item.
    ListNode<Item> node;
};

// The owners' values in list order, checking every link of the ring on the way.
std::vector<int> Values(const IntrusiveList& list)
{
    std::vector<int> values;
    // End() is the list's head, which stands both before the first node and after the last.
    // Starting from it lets the first pass check the front node's m_Prev without a special case.
    const IntrusiveListNode* previous = list.End();
    for (const IntrusiveListNode* node = list.Front(); node != list.End(); node = node->m_Next)
    {
        EXPECT_EQ(node->m_Prev, previous);
        // The list hands out plain IntrusiveListNode pointers. The downcast is valid because these
        // tests link nothing but ListNode<Item> nodes.
        values.push_back(static_cast<const ListNode<Item>*>(node)->GetData()->value);
        previous = node;
    }
    // Closes the ring: the last node visited must be Back() and must lead on to the head. For an
    // empty list previous is still the head.
    EXPECT_EQ(list.Back(), previous);
    EXPECT_EQ(previous->m_Next, list.End());
    return values;
}

void ExpectEmpty(const IntrusiveList& list)
{
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_EQ(list.Front(), list.End());
    EXPECT_EQ(list.Back(), list.End());
}

// Two null links mark a node that is in no list.
void ExpectUnlinked(const IntrusiveListNode& node)
{
    EXPECT_FALSE(node.IsLinked());
    EXPECT_EQ(node.m_Prev, nullptr);
    EXPECT_EQ(node.m_Next, nullptr);
}

using Values_ = std::vector<int>;
}

TEST(IntrusiveListTest, NodeLayoutPutsTheLinksFirst)
{
    Item item(1);
    // The links must sit at offset 0 and one pointer further on, so nothing may be placed ahead of
    // them in the node.
    EXPECT_EQ(static_cast<void*>(&item.node), static_cast<void*>(&item.node.m_Prev));
    EXPECT_EQ(reinterpret_cast<char*>(&item.node.m_Next) - reinterpret_cast<char*>(&item.node), ptrdiff_t(sizeof(void*)));
    EXPECT_EQ(item.node.GetData(), &item);
}

TEST(IntrusiveListTest, PushBackAppendsAndMovesLinkedNodes)
{
    IntrusiveList list;
    ExpectEmpty(list);
    Item a(1), b(2), c(3);
    ExpectUnlinked(a.node);
    list.PushBack(a.node);
    list.PushBack(b.node);
    list.PushBack(c.node);
    EXPECT_EQ(Values(list), Values_({1, 2, 3}));
    EXPECT_EQ(list.Size(), 3u);
    EXPECT_TRUE(a.node.IsLinked());

    list.PushBack(a.node); // already in this list: moves to the end
    EXPECT_EQ(Values(list), Values_({2, 3, 1}));
    list.PushBack(a.node); // already last
    EXPECT_EQ(Values(list), Values_({2, 3, 1}));

    IntrusiveList other;
    // Taking 3 out of {2, 3, 1} must join 2 and 1 directly, which Values confirms by walking the
    // old list too.
    other.PushBack(c.node); // in another list: leaves it first
    EXPECT_EQ(Values(list), Values_({2, 1}));
    EXPECT_EQ(Values(other), Values_({3}));
}

TEST(IntrusiveListTest, UnlinkIsHarmlessWhenRepeated)
{
    IntrusiveList list;
    Item a(1), b(2), c(3);
    list.PushBack(a.node);
    list.PushBack(b.node);
    list.PushBack(c.node);
    b.node.Unlink();
    ExpectUnlinked(b.node);
    EXPECT_EQ(Values(list), Values_({1, 3}));
    // The first call cleared b's links, so the second has no neighbours to change.
    b.node.Unlink();
    EXPECT_EQ(Values(list), Values_({1, 3}));
    a.node.Unlink();
    c.node.Unlink();
    ExpectEmpty(list);
}

TEST(IntrusiveListTest, InsertPutsNodesBeforeThePosition)
{
    IntrusiveList list;
    Item a(1), b(2), c(3), d(4);
    list.PushBack(a.node);
    list.PushBack(c.node);
    list.Insert(c.node, b.node);
    EXPECT_EQ(Values(list), Values_({1, 2, 3}));
    list.Insert(*list.End(), d.node); // the head as position appends
    EXPECT_EQ(Values(list), Values_({1, 2, 3, 4}));
    list.Insert(b.node, b.node); // the node itself as position: nothing
    EXPECT_EQ(Values(list), Values_({1, 2, 3, 4}));
    list.Insert(c.node, b.node); // already right before the position
    EXPECT_EQ(Values(list), Values_({1, 2, 3, 4}));
    // Moves 4 from the end to the front: {1, 2, 3, 4} becomes {4, 1, 2, 3}.
    list.Insert(a.node, d.node); // a linked node moves
    EXPECT_EQ(Values(list), Values_({4, 1, 2, 3}));

    IntrusiveList empty;
    // In an empty list the head is the one possible position. Node a is still in the first list
    // and has to leave it, so that list shrinks to {4, 2, 3}.
    empty.Insert(*empty.End(), a.node);
    EXPECT_EQ(Values(empty), Values_({1}));
    EXPECT_EQ(Values(list), Values_({4, 2, 3}));
}

TEST(IntrusiveListTest, InsertBeforeAnUnlinkedPositionIsRefused)
{
    IntrusiveList list;
    Item a(1), loose(2);
    list.PushBack(a.node);
    ConsoleCapture capture;
    // The refusal must come before a is taken out of its list, otherwise a would end up in no
    // list. The assertion writes to the console and execution goes on, so the state can be checked
    // afterwards.
    list.Insert(loose.node, a.node);
    EXPECT_NE(capture.Take().find("Assertion failed"), std::string::npos);
    EXPECT_EQ(Values(list), Values_({1}));
    ExpectUnlinked(loose.node);
}

TEST(IntrusiveListTest, ClearUnlinksEveryNode)
{
    IntrusiveList list;
    Item a(1), b(2);
    list.PushBack(a.node);
    list.PushBack(b.node);
    // Clearing has to reset each node and not just the head, since a node with old links would
    // change its former neighbours when unlinked later.
    list.Clear();
    ExpectEmpty(list);
    ExpectUnlinked(a.node);
    ExpectUnlinked(b.node);
    a.node.Unlink(); // owners may unlink again safely
    list.Clear();
    ExpectEmpty(list);
    list.PushBack(b.node);
    EXPECT_EQ(Values(list), Values_({2}));
}

TEST(IntrusiveListTest, SpliceAllMovesEveryNodeInOrder)
{
    IntrusiveList target;
    IntrusiveList source;
    Item a(1), b(2), c(3), d(4);
    target.PushBack(a.node);

    target.SpliceAll(source); // from an empty list: nothing
    EXPECT_EQ(Values(target), Values_({1}));
    ExpectEmpty(source);

    source.PushBack(b.node);
    source.PushBack(c.node);
    source.PushBack(d.node);
    target.SpliceAll(source);
    EXPECT_EQ(Values(target), Values_({1, 2, 3, 4}));
    ExpectEmpty(source);

    IntrusiveList empty;
    empty.SpliceAll(target); // into an empty list
    EXPECT_EQ(Values(empty), Values_({1, 2, 3, 4}));
    ExpectEmpty(target);
    empty.SpliceAll(empty); // with itself: nothing
    EXPECT_EQ(Values(empty), Values_({1, 2, 3, 4}));
}

TEST(IntrusiveListTest, SwapExchangesContentsAndRepairsEmptyHeads)
{
    Item a(1), b(2), c(3);
    {
        IntrusiveList first;
        IntrusiveList second;
        second.PushBack(a.node);
        second.PushBack(b.node);
        first.Swap(second);
        EXPECT_EQ(Values(first), Values_({1, 2}));
        ExpectEmpty(second);
        // The outer nodes point at the head inside the list object, so exchanging the heads'
        // pointers is not enough: these links must be turned to the new head.
        EXPECT_EQ(a.node.m_Prev, first.End());
        EXPECT_EQ(b.node.m_Next, first.End());

        second.Swap(first); // and back, the non-empty one calling
        EXPECT_EQ(Values(second), Values_({1, 2}));
        ExpectEmpty(first);

        first.PushBack(c.node);
        first.Swap(second); // both non-empty
        EXPECT_EQ(Values(first), Values_({1, 2}));
        EXPECT_EQ(Values(second), Values_({3}));

        first.Swap(first); // with itself: nothing
        EXPECT_EQ(Values(first), Values_({1, 2}));

        IntrusiveList empty1;
        IntrusiveList empty2;
        empty1.Swap(empty2);
        ExpectEmpty(empty1);
        ExpectEmpty(empty2);
        first.Clear();
        second.Clear();
    }
    // The manager's walk: move everything into a temporary list, then put each node back.
    IntrusiveList list;
    list.PushBack(a.node);
    list.PushBack(b.node);
    list.PushBack(c.node);
    IntrusiveList pending;
    pending.Swap(list);
    std::vector<int> visited;
    while (!pending.IsEmpty())
    {
        IntrusiveListNode* node = pending.Front();
        // PushBack takes the node out of pending, which is what moves Front() on and ends the
        // loop.
        list.PushBack(*node);
        visited.push_back(static_cast<ListNode<Item>*>(node)->GetData()->value);
    }
    EXPECT_EQ(visited, Values_({1, 2, 3}));
    EXPECT_EQ(Values(list), Values_({1, 2, 3}));
}

TEST(IntrusiveListTest, DestructionOfEitherSideLeavesNoDanglingLinks)
{
    // Declared outside the block so that it outlives the list, whose destructor must clear the
    // node's links. The second half reverses the roles: the item dies first and must take itself
    // out of the list.
    Item survivor(1);
    {
        IntrusiveList list;
        list.PushBack(survivor.node);
    }
    ExpectUnlinked(survivor.node);

    IntrusiveList list;
    list.PushBack(survivor.node);
    {
        Item shortLived(2);
        list.PushBack(shortLived.node);
    }
    EXPECT_EQ(Values(list), Values_({1}));
}
