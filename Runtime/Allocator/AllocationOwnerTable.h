#pragma once
// The set of user pointers that a default allocator owns: a radix table over the 48-bit user
// address space with one bit per 8-byte granule. Four interior levels of 256 entries (address
// bits 42-49, 34-41, 26-33, 18-25; bits 48-49 are always clear) lead to leaves of 32768 bits
// (bits 3-17, 256 KB of address space each, so that the blocks a heap hands out one after
// another seldom straddle two leaves). A leaf counts its set bits and an interior node its children, so registering or
// unregistering a pointer touches only its leaf unless a node is made or emptied; a node is made
// (cleared) when first needed and released when its count falls to zero. One released node per
// level is kept for reuse, so a block that is allocated and freed over and over does not rebuild
// its path. The eight leaves last reached by a walk from the root are remembered with their
// regions: heap blocks made one after another mostly share a region, or two neighbouring ones
// when a run of blocks straddles a leaf's edge, and each thread's heap arena has regions of its
// own; such blocks need no walk. A remembered leaf stays in place when it empties, so a working
// set that empties and fills again in the same regions, as an allocator's blocks that all come
// and go do, rebuilds nothing; an empty leaf that is no longer remembered is released. When the
// last registered pointer goes, the kept spares are released: an empty table holds at most the
// remembered paths. Not locked: the owning allocator holds its lock around every call.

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
    // Leaves remembered for the walk-free steps.
    static constexpr int kRememberedLeaves = 8;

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
        Leaf* leaf = RememberedLeafOf(address);
        if (leaf == nullptr)
            return AddWithWalk(address);
        SetBit(leaf, address); // already registered: counts stay as they are
        return true;
    }
    // Unregisters a pointer; false when it was not registered.
    bool Remove(const void* p)
    {
        if (!Fits(p))
            return false;
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        Leaf* leaf = RememberedLeafOf(address);
        if (leaf == nullptr)
            return RemoveWithWalk(address);
        if (!ClearBit(leaf, address))
            return false;
        if (m_Count == 0)
            ReleaseSpares();
        return true;
    }
    bool Contains(const void* p) const;

    // For the owner's call-free fast paths, limited to the remembered leaves. AddInRememberedLeaf
    // registers the pointer when it lies in one of their regions (false and no change otherwise).
    // FindRemovableInRememberedLeaf finds the pointer's entry when it is registered there and its
    // removal releases no node (it is not the table's last entry while spares are kept), and
    // RemoveFromRememberedLeaf then unregisters it without searching the remembered leaves again.
    bool AddInRememberedLeaf(const void* p)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        // An address that does not fit lies in no region of a leaf.
        Leaf* leaf = RememberedLeafOf(address);
        if (leaf == nullptr || (address & ((uintptr_t(1) << kLeafShift) - 1)) != 0)
            return false;
        SetBit(leaf, address);
        return true;
    }
    // A registered pointer's bit in a remembered leaf; no entry when the leaf is null.
    struct RememberedEntry
    {
        Leaf* leaf;
        uint64_t* word;
        uint64_t mask;
    };
    RememberedEntry FindRemovableInRememberedLeaf(const void* p) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        Leaf* leaf = RememberedLeafOf(address);
        if (leaf == nullptr || (address & ((uintptr_t(1) << kLeafShift) - 1)) != 0 ||
            (m_Count <= 1 && m_NumSpares != 0))
            return {nullptr, nullptr, 0};
        uint64_t* word = &leaf->words[LeafWord(address)];
        const uint64_t mask = LeafMask(address);
        if ((*word & mask) == 0)
            return {nullptr, nullptr, 0};
        return {leaf, word, mask};
    }
    void RemoveFromRememberedLeaf(RememberedEntry entry)
    {
        *entry.word &= ~entry.mask;
        --entry.leaf->count;
        --m_Count;
    }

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
    // The word of a leaf that holds an address's bit, and the bit within it.
    static size_t LeafWord(uintptr_t address) { return (address >> (kLeafShift + 6)) & (kLeafWords - 1); }
    static uint64_t LeafMask(uintptr_t address) { return uint64_t(1) << ((address >> kLeafShift) & 63); }
    static uintptr_t RegionOf(uintptr_t address) { return address >> (kLeafShift + kLeafBits); }
    static uintptr_t RegionStart(uintptr_t region) { return region << (kLeafShift + kLeafBits); }

    // The remembered leaf whose region holds the address, or null. An address that does not fit
    // has no region of a remembered leaf (kNoRegion matches none).
    // The slot that answered last is asked first: blocks made or released one after another
    // mostly lie in the same region.
    Leaf* RememberedLeafOf(uintptr_t address) const
    {
        const uintptr_t region = RegionOf(address);
        const RememberedLeaf& last = m_Remembered[m_LastHit];
        if (__builtin_expect(region == last.region, 1))
            return last.leaf;
        for (int slot = 0; slot < kRememberedLeaves; ++slot)
            if (region == m_Remembered[slot].region)
            {
                m_LastHit = slot;
                return m_Remembered[slot].leaf;
            }
        return nullptr;
    }

    // Sets or clears the address's bit and keeps the counts; false when the bit already was so.
    bool SetBit(Leaf* leaf, uintptr_t address)
    {
        const uint64_t mask = LeafMask(address);
        uint64_t& word = leaf->words[LeafWord(address)];
        if (word & mask)
            return false;
        word |= mask;
        ++leaf->count;
        ++m_Count;
        return true;
    }
    bool ClearBit(Leaf* leaf, uintptr_t address)
    {
        const uint64_t mask = LeafMask(address);
        uint64_t& word = leaf->words[LeafWord(address)];
        if ((word & mask) == 0)
            return false;
        word &= ~mask;
        --leaf->count;
        --m_Count;
        return true;
    }
    // Add and Remove for an address outside the remembered leaves' regions.
    __attribute__((noinline)) bool AddWithWalk(uintptr_t address);
    __attribute__((noinline)) bool RemoveWithWalk(uintptr_t address);
    // Releases the address's emptied leaf and every node above it that this leaves without children.
    __attribute__((noinline)) void ReleaseEmptiedPath(uintptr_t address);
    // Forgets the oldest remembered leaf, releasing its path when that leaf is empty.
    void ForgetOldestLeaf();
    // Remembers a leaf just reached by a walk as the newest one; the oldest is forgotten.
    void Remember(uintptr_t address, Leaf* leaf);
    // The table has no entry left: the spares go, so that it holds no more than its remembered paths.
    __attribute__((noinline)) void ReleaseSpares();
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
    // The leaves last reached by a walk and their regions, the newest first; no region matches
    // kNoRegion, whose leaf is null.
    static constexpr uintptr_t kNoRegion = ~uintptr_t(0);
    struct RememberedLeaf
    {
        uintptr_t region = kNoRegion;
        Leaf* leaf = nullptr;
    };
    RememberedLeaf m_Remembered[kRememberedLeaves];
    // The slot RememberedLeafOf found last: only a hint (its region is compared), changed under
    // the owner's lock like everything else here.
    mutable int m_LastHit = 0;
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
void AllocationOwnerTable<LLAlloc>::ReleaseSpares()
{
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
void AllocationOwnerTable<LLAlloc>::ForgetOldestLeaf()
{
    RememberedLeaf& oldest = m_Remembered[kRememberedLeaves - 1];
    if (oldest.leaf != nullptr && oldest.leaf->count == 0)
        ReleaseEmptiedPath(RegionStart(oldest.region)); // forgets it too
    oldest = RememberedLeaf();
}

template <class LLAlloc>
void AllocationOwnerTable<LLAlloc>::Remember(uintptr_t address, Leaf* leaf)
{
    ForgetOldestLeaf();
    for (int slot = kRememberedLeaves - 1; slot > 0; --slot)
        m_Remembered[slot] = m_Remembered[slot - 1];
    m_Remembered[0].region = RegionOf(address);
    m_Remembered[0].leaf = leaf;
}

template <class LLAlloc>
bool AllocationOwnerTable<LLAlloc>::AddWithWalk(uintptr_t address)
{
    // The oldest remembered leaf gives way to this one; released first when empty, so that its
    // nodes can serve this path.
    ForgetOldestLeaf();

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
    Remember(address, leaf); // the oldest slot is free: nothing is released here
    SetBit(leaf, address);   // already registered: counts stay as they are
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
    // An emptied leaf that is not remembered goes at once, unless it held the table's last entry:
    // then it is remembered, so that refilling its region rebuilds nothing.
    if (leaf->count == 0 && m_Count != 0)
        ReleaseEmptiedPath(address);
    else
        Remember(address, leaf);
    if (m_Count == 0)
        ReleaseSpares();
    return true;
}

template <class LLAlloc>
void AllocationOwnerTable<LLAlloc>::ReleaseEmptiedPath(uintptr_t address)
{
    void* path[kLevels];
    FindPath(address, path);
    for (RememberedLeaf& remembered : m_Remembered)
        if (remembered.leaf == path[kInteriorLevels])
            remembered = RememberedLeaf();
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
    return (static_cast<const Leaf*>(node)->words[LeafWord(address)] & LeafMask(address)) != 0;
}
