#pragma once
// The set of user pointers that a default allocator owns: a radix table over the 48-bit user
// address space with one bit per 8-byte granule. Four interior levels of 256 entries (address
// bits 42-49, 34-41, 26-33, 18-25; bits 48-49 are always clear) lead to leaves of 32768 bits
// (bits 3-17, 256 KB of address space each, so that the blocks a heap hands out one after
// another seldom straddle two leaves). A leaf counts its set bits and an interior node its children, so registering or
// unregistering a pointer touches only its leaf unless a node is made or emptied; a node is made
// (cleared) when first needed and released when its count falls to zero. One released node per
// level is kept for reuse, so a block that is allocated and freed over and over does not rebuild
// its path. The last leaf reached is remembered with its region: heap blocks made one after
// another mostly share a region, and then need no walk from the root. When the last registered
// pointer goes, its path stays in place (with the kept spares released, so that an empty table
// holds one path of nodes either way): a table that empties and fills again in the same region,
// as an allocator whose blocks all come and go does, rebuilds nothing. Such an emptied path is
// released as soon as the table turns to another region. Not locked: the owning allocator holds
// its lock around every call.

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
    static constexpr int kLeafBits = 15;
    static constexpr int kLeafWords = (1 << kLeafBits) / 64;
    // The address space one leaf covers.
    static constexpr uintptr_t kRegionBytes = uintptr_t(1) << (kLeafShift + kLeafBits);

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
    bool Add(const void* p)
    {
        if (!Fits(p))
            return false;
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        if (RegionOf(address) != m_HintRegion)
            return AddWithWalk(address);
        SetBit(m_HintLeaf, address);
        return true;
    }
    // Unregisters a pointer; false when it was not registered.
    bool Remove(const void* p)
    {
        if (!Fits(p))
            return false;
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        if (RegionOf(address) != m_HintRegion)
            return RemoveWithWalk(address);
        if (!ClearBit(m_HintLeaf, address))
            return false;
        if (m_HintLeaf->count == 0)
            LeafEmptied(address);
        return true;
    }
    bool Contains(const void* p) const;

    // For the owner's call-free fast paths, limited to the remembered leaf. AddInRememberedLeaf
    // registers the pointer when it lies in that leaf's region (false and no change otherwise).
    // IsRemovableFromRememberedLeaf says whether the pointer is registered there and is not the
    // leaf's last entry (whose removal would release nodes); RemoveFromRememberedLeaf then
    // unregisters it.
    bool AddInRememberedLeaf(const void* p)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        // An address that does not fit lies in no region of a leaf.
        if (RegionOf(address) != m_HintRegion || (address & ((uintptr_t(1) << kLeafShift) - 1)) != 0)
            return false;
        SetBit(m_HintLeaf, address);
        return true;
    }
    bool IsRemovableFromRememberedLeaf(const void* p) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        if (RegionOf(address) != m_HintRegion || (address & ((uintptr_t(1) << kLeafShift) - 1)) != 0)
            return false;
        const size_t bit = LeafBit(address);
        // The last entry of the whole table may go too when no spare is kept: its path stays.
        return (m_HintLeaf->count > 1 || (m_Count == 1 && m_NumSpares == 0)) &&
               ((m_HintLeaf->words[bit >> 6] >> (bit & 63)) & 1) != 0;
    }
    void RemoveFromRememberedLeaf(const void* p) { ClearBit(m_HintLeaf, reinterpret_cast<uintptr_t>(p)); }

    // Bytes held by nodes (kept spares included): part of the owning allocator's overhead.
    size_t GetNodeBytes() const { return m_NodeBytes; }
    size_t GetCount() const { return m_Count; }

private:
    static constexpr int kLevels = kInteriorLevels + 1; // the last level is the leaf

    static size_t SizeOfLevel(int level) { return level == kInteriorLevels ? kLeafSize : kNodeSize; }
    static size_t IndexAt(uintptr_t address, int level)
    {
        const int shift = kLeafShift + kLeafBits + kInteriorBits * (kInteriorLevels - 1 - level);
        return (address >> shift) & (kInteriorEntries - 1);
    }
    static size_t LeafBit(uintptr_t address) { return (address >> kLeafShift) & ((size_t(1) << kLeafBits) - 1); }
    static uintptr_t RegionOf(uintptr_t address) { return address >> (kLeafShift + kLeafBits); }

    // Sets or clears the address's bit and keeps the counts; false when the bit already was so.
    bool SetBit(Leaf* leaf, uintptr_t address)
    {
        const size_t bit = LeafBit(address);
        const uint64_t mask = uint64_t(1) << (bit & 63);
        uint64_t& word = leaf->words[bit >> 6];
        if (word & mask)
            return false;
        word |= mask;
        ++leaf->count;
        ++m_Count;
        return true;
    }
    bool ClearBit(Leaf* leaf, uintptr_t address)
    {
        const size_t bit = LeafBit(address);
        const uint64_t mask = uint64_t(1) << (bit & 63);
        uint64_t& word = leaf->words[bit >> 6];
        if ((word & mask) == 0)
            return false;
        word &= ~mask;
        --leaf->count;
        --m_Count;
        return true;
    }
    // Add and Remove for an address outside the remembered leaf's region.
    __attribute__((noinline)) bool AddWithWalk(uintptr_t address);
    __attribute__((noinline)) bool RemoveWithWalk(uintptr_t address);
    // Releases the address's emptied leaf and every node above it that this leaves without children.
    __attribute__((noinline)) void ReleaseEmptiedPath(uintptr_t address);
    // The address's leaf has just lost its last entry: its path is released, unless the whole table
    // is now empty; then the path stays, remembered, and the spares go.
    __attribute__((noinline)) void LeafEmptied(uintptr_t address);
    // Remembers a leaf, first releasing the path of a remembered leaf that was left empty.
    void Remember(uintptr_t address, Leaf* leaf);
    // Fills path[0..kLevels-1] with the nodes from the root to the address's leaf; false when
    // one is missing.
    bool FindPath(uintptr_t address, void** path) const;
    void* TakeNode(int level);
    void ReleaseNode(void* node, int level);
    void FreeSubtree(void* node, int level);

    // A node's count: set bits for a leaf, non-null children for an interior node.
    static size_t& CountOf(void* node) { return *static_cast<size_t*>(node); }

    Node* m_Root = nullptr;
    void* m_Spare[kLevels] = {};
    int m_NumSpares = 0;
    size_t m_NodeBytes = 0;
    size_t m_Count = 0; // registered pointers
    // The leaf of the last registration or removal and its region; no region matches kNoRegion.
    static constexpr uintptr_t kNoRegion = ~uintptr_t(0);
    uintptr_t m_HintRegion = kNoRegion;
    Leaf* m_HintLeaf = nullptr;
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
        --m_NumSpares;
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
        ++m_NumSpares;
        return;
    }
    LLAlloc::Free(node);
    m_NodeBytes -= SizeOfLevel(level);
}

template <class LLAlloc>
void AllocationOwnerTable<LLAlloc>::Remember(uintptr_t address, Leaf* leaf)
{
    if (m_HintLeaf != nullptr && m_HintLeaf != leaf && m_HintRegion != kNoRegion && m_HintLeaf->count == 0)
        ReleaseEmptiedPath(m_HintRegion << (kLeafShift + kLeafBits));
    m_HintRegion = RegionOf(address);
    m_HintLeaf = leaf;
}

template <class LLAlloc>
void AllocationOwnerTable<LLAlloc>::LeafEmptied(uintptr_t address)
{
    if (m_Count != 0)
    {
        ReleaseEmptiedPath(address);
        return;
    }
    void* path[kLevels];
    FindPath(address, path);
    Remember(address, static_cast<Leaf*>(path[kInteriorLevels]));
    for (int level = 0; level < kLevels; ++level)
        if (m_Spare[level] != nullptr)
        {
            LLAlloc::Free(m_Spare[level]);
            m_Spare[level] = nullptr;
            m_NodeBytes -= SizeOfLevel(level);
        }
    m_NumSpares = 0;
}

template <class LLAlloc>
bool AllocationOwnerTable<LLAlloc>::AddWithWalk(uintptr_t address)
{
    // A remembered path left empty goes first, so that its nodes can serve this one.
    if (m_HintLeaf != nullptr && m_HintRegion != kNoRegion && m_HintLeaf->count == 0)
    {
        ReleaseEmptiedPath(m_HintRegion << (kLeafShift + kLeafBits));
        m_HintLeaf = nullptr;
    }

    // Follow the path as far as it exists.
    void* path[kLevels] = {};
    int firstMissing = kLevels;
    void* node = m_Root;
    for (int level = 0; level < kLevels; ++level)
    {
        if (node == nullptr)
        {
            firstMissing = level;
            break;
        }
        path[level] = node;
        if (level < kInteriorLevels)
            node = static_cast<Node*>(node)->children[IndexAt(address, level)];
    }

    if (firstMissing < kLevels)
    {
        // Take all the missing nodes first, so that a failed node allocation leaves the table as
        // it was.
        void* fresh[kLevels] = {};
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
        for (int level = firstMissing; level < kLevels; ++level)
        {
            if (level == 0)
                m_Root = static_cast<Node*>(fresh[0]);
            else
            {
                static_cast<Node*>(path[level - 1])->children[IndexAt(address, level - 1)] = fresh[level];
                ++CountOf(path[level - 1]);
            }
            path[level] = fresh[level];
        }
    }

    Leaf* leaf = static_cast<Leaf*>(path[kInteriorLevels]);
    Remember(address, leaf);
    SetBit(leaf, address); // already registered: counts stay as they are
    return true;
}

template <class LLAlloc>
bool AllocationOwnerTable<LLAlloc>::RemoveWithWalk(uintptr_t address)
{
    void* path[kLevels];
    if (!FindPath(address, path))
        return false;
    Leaf* leaf = static_cast<Leaf*>(path[kInteriorLevels]);
    if (!ClearBit(leaf, address))
        return false;
    if (leaf->count == 0)
        LeafEmptied(address);
    else
        Remember(address, leaf);
    return true;
}

template <class LLAlloc>
void AllocationOwnerTable<LLAlloc>::ReleaseEmptiedPath(uintptr_t address)
{
    void* path[kLevels];
    FindPath(address, path);
    if (m_HintLeaf == path[kInteriorLevels])
        m_HintRegion = kNoRegion;
    for (int level = kInteriorLevels; level >= 0; --level)
    {
        ReleaseNode(path[level], level);
        if (level == 0)
        {
            m_Root = nullptr;
            break;
        }
        static_cast<Node*>(path[level - 1])->children[IndexAt(address, level - 1)] = nullptr;
        if (--CountOf(path[level - 1]) != 0)
            break;
    }
}

template <class LLAlloc>
bool AllocationOwnerTable<LLAlloc>::FindPath(uintptr_t address, void** path) const
{
    path[0] = m_Root;
    if (m_Root == nullptr)
        return false;
    for (int level = 0; level < kInteriorLevels; ++level)
    {
        path[level + 1] = static_cast<Node*>(path[level])->children[IndexAt(address, level)];
        if (path[level + 1] == nullptr)
            return false;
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
