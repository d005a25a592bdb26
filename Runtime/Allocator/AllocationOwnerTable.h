#pragma once
// The set of user pointers that a default allocator owns: a radix table over the 48-bit user
// address space with one bit per 8-byte granule. Four interior levels of 256 entries (address
// bits 40-47, 32-39, 24-31, 16-23) lead to leaves of 8192 bits (bits 3-15, 64 KB of address
// space each). Every node counts the pointers registered below it; a node is made (cleared) when
// first needed and released when its count falls to zero. One released node per level is kept
// for reuse, so a block that is allocated and freed over and over does not rebuild its path.
// Not locked: the owning allocator holds its mutex around every call.

#include <cstddef>
#include <cstdint>

template <class LLAlloc>
class AllocationOwnerTable
{
public:
    static constexpr int kAddressBits = 48;
    static constexpr int kInteriorLevels = 4;
    static constexpr int kInteriorBits = 8;
    static constexpr int kInteriorEntries = 1 << kInteriorBits;
    static constexpr int kLeafShift = 3;
    static constexpr int kLeafBits = 13;
    static constexpr int kLeafWords = (1 << kLeafBits) / 64;

    struct Node
    {
        size_t count;
        void* children[kInteriorEntries];
    };
    struct Leaf
    {
        size_t count;
        uint64_t words[kLeafWords];
    };
    static constexpr size_t kNodeSize = sizeof(Node);
    static constexpr size_t kLeafSize = sizeof(Leaf);

    AllocationOwnerTable() = default;
    ~AllocationOwnerTable();
    AllocationOwnerTable(const AllocationOwnerTable&) = delete;
    AllocationOwnerTable& operator=(const AllocationOwnerTable&) = delete;

    // Whether the address can be held at all: below 2^48 and 8-byte aligned.
    static bool Fits(const void* p)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        return (address >> kAddressBits) == 0 && (address & ((uintptr_t(1) << kLeafShift) - 1)) == 0;
    }

    // Registers a pointer. False (and no change) when the address does not fit or a node cannot
    // be allocated.
    bool Add(const void* p);
    // Unregisters a pointer; false when it was not registered.
    bool Remove(const void* p);
    bool Contains(const void* p) const;

    // Bytes held by nodes (kept spares included): part of the owning allocator's overhead.
    size_t GetNodeBytes() const { return m_NodeBytes; }
    size_t GetCount() const { return m_Root != nullptr ? m_Root->count : 0; }

private:
    static constexpr int kLevels = kInteriorLevels + 1; // the last level is the leaf

    static size_t SizeOfLevel(int level) { return level == kInteriorLevels ? kLeafSize : kNodeSize; }
    static size_t IndexAt(uintptr_t address, int level)
    {
        const int shift = kAddressBits - kInteriorBits * (level + 1);
        return (address >> shift) & (kInteriorEntries - 1);
    }
    static size_t LeafBit(uintptr_t address) { return (address >> kLeafShift) & ((size_t(1) << kLeafBits) - 1); }

    void* TakeNode(int level);
    void ReleaseNode(void* node, int level);
    void FreeSubtree(void* node, int level);

    Node* m_Root = nullptr;
    void* m_Spare[kLevels] = {};
    size_t m_NodeBytes = 0;
};

template <class LLAlloc>
AllocationOwnerTable<LLAlloc>::~AllocationOwnerTable()
{
    if (m_Root != nullptr)
        FreeSubtree(m_Root, 0);
    for (int level = 0; level < kLevels; ++level)
        LLAlloc::Free(m_Spare[level]);
}

template <class LLAlloc>
void AllocationOwnerTable<LLAlloc>::FreeSubtree(void* node, int level)
{
    if (level < kInteriorLevels)
    {
        Node* interior = static_cast<Node*>(node);
        for (void* child : interior->children)
            if (child != nullptr)
                FreeSubtree(child, level + 1);
    }
    LLAlloc::Free(node);
}

template <class LLAlloc>
void* AllocationOwnerTable<LLAlloc>::TakeNode(int level)
{
    // A released node has count 0 and therefore no entries: it is as clear as a new one.
    if (void* spare = m_Spare[level])
    {
        m_Spare[level] = nullptr;
        return spare;
    }
    void* node = LLAlloc::Calloc(1, SizeOfLevel(level));
    if (node != nullptr)
        m_NodeBytes += SizeOfLevel(level);
    return node;
}

template <class LLAlloc>
void AllocationOwnerTable<LLAlloc>::ReleaseNode(void* node, int level)
{
    if (m_Spare[level] == nullptr)
    {
        m_Spare[level] = node;
        return;
    }
    LLAlloc::Free(node);
    m_NodeBytes -= SizeOfLevel(level);
}

template <class LLAlloc>
bool AllocationOwnerTable<LLAlloc>::Add(const void* p)
{
    if (!Fits(p))
        return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);

    // Find the missing part of the path and take all its nodes first, so that a failed node
    // allocation leaves the table as it was.
    void* path[kLevels] = {};
    void* fresh[kLevels] = {};
    path[0] = m_Root;
    int firstMissing = kLevels;
    for (int level = 0; level < kLevels; ++level)
    {
        if (path[level] == nullptr)
        {
            firstMissing = level;
            break;
        }
        if (level < kInteriorLevels)
            path[level + 1] = static_cast<Node*>(path[level])->children[IndexAt(address, level)];
    }
    for (int level = firstMissing; level < kLevels; ++level)
    {
        fresh[level] = TakeNode(level);
        if (fresh[level] == nullptr)
        {
            for (int taken = firstMissing; taken < level; ++taken)
                ReleaseNode(fresh[taken], taken);
            return false;
        }
    }

    if (firstMissing < kLevels)
    {
        if (firstMissing == 0)
            m_Root = static_cast<Node*>(fresh[0]);
        else
            static_cast<Node*>(path[firstMissing - 1])->children[IndexAt(address, firstMissing - 1)] = fresh[firstMissing];
        path[firstMissing] = fresh[firstMissing];
        for (int level = firstMissing + 1; level < kLevels; ++level)
        {
            static_cast<Node*>(path[level - 1])->children[IndexAt(address, level - 1)] = fresh[level];
            path[level] = fresh[level];
        }
    }

    Leaf* leaf = static_cast<Leaf*>(path[kInteriorLevels]);
    const size_t bit = LeafBit(address);
    uint64_t& word = leaf->words[bit >> 6];
    const uint64_t mask = uint64_t(1) << (bit & 63);
    if (word & mask)
        return true; // already registered: counts stay as they are
    word |= mask;
    ++leaf->count;
    for (int level = 0; level < kInteriorLevels; ++level)
        ++static_cast<Node*>(path[level])->count;
    return true;
}

template <class LLAlloc>
bool AllocationOwnerTable<LLAlloc>::Remove(const void* p)
{
    if (!Fits(p) || m_Root == nullptr)
        return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    void* path[kLevels];
    path[0] = m_Root;
    for (int level = 0; level < kInteriorLevels; ++level)
    {
        path[level + 1] = static_cast<Node*>(path[level])->children[IndexAt(address, level)];
        if (path[level + 1] == nullptr)
            return false;
    }
    Leaf* leaf = static_cast<Leaf*>(path[kInteriorLevels]);
    const size_t bit = LeafBit(address);
    uint64_t& word = leaf->words[bit >> 6];
    const uint64_t mask = uint64_t(1) << (bit & 63);
    if ((word & mask) == 0)
        return false;
    word &= ~mask;

    // Counts fall along the whole path; emptied nodes are unlinked from the bottom up.
    bool childReleased = --leaf->count == 0;
    if (childReleased)
        ReleaseNode(leaf, kInteriorLevels);
    for (int level = kInteriorLevels - 1; level >= 0; --level)
    {
        Node* node = static_cast<Node*>(path[level]);
        if (childReleased)
            node->children[IndexAt(address, level)] = nullptr;
        childReleased = --node->count == 0;
        if (childReleased)
        {
            ReleaseNode(node, level);
            if (level == 0)
                m_Root = nullptr;
        }
    }
    return true;
}

template <class LLAlloc>
bool AllocationOwnerTable<LLAlloc>::Contains(const void* p) const
{
    if (!Fits(p))
        return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const void* node = m_Root;
    for (int level = 0; level < kInteriorLevels && node != nullptr; ++level)
        node = static_cast<const Node*>(node)->children[IndexAt(address, level)];
    if (node == nullptr)
        return false;
    const size_t bit = LeafBit(address);
    return (static_cast<const Leaf*>(node)->words[bit >> 6] >> (bit & 63)) & 1;
}
