#pragma once
// Node memory for the persistent manager's node-based containers (maps, sets, lists): single
// nodes come from a pool of equal blocks that the container's owner holds, everything else from
// the memory manager. A pool serves one block size, fixed by the first single-node request;
// larger single requests go to the memory manager as well. Not locked: the owner's mutex guards
// the pool together with its containers.

#include <cstddef>
#include <memory>
#include <new>

#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Allocator/STLAllocator.h"

class NodePool
{
public:
    NodePool(const char* name, int bubbleSize, MemoryLabel label) : m_Name(name), m_BubbleSize(bubbleSize), m_Label(label) {}
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // Whether a single node of this size is served by the pool (the first such request decides
    // the block size).
    bool Serves(size_t size)
    {
        if (m_Pool == nullptr)
            m_Pool = std::make_unique<MemoryPool>(false, m_Name, static_cast<int>(size), m_BubbleSize, m_Label);
        return size <= static_cast<size_t>(m_Pool->GetBlockSize());
    }
    void* Allocate(size_t size) { return m_Pool->Allocate(size); }
    void Deallocate(void* block) { m_Pool->Deallocate(block); }
    MemoryLabel GetLabel() const { return m_Label; }
    size_t GetBubbleCount() const { return m_Pool != nullptr ? m_Pool->GetBubbleCount() : 0; }

private:
    const char* m_Name;
    int m_BubbleSize;
    MemoryLabel m_Label;
    std::unique_ptr<MemoryPool> m_Pool;
};

template <class T>
class NodePoolAllocator
{
public:
    using value_type = T;

    explicit NodePoolAllocator(NodePool& pool) noexcept : m_Pool(&pool) {}
    template <class U>
    NodePoolAllocator(const NodePoolAllocator<U>& other) noexcept : m_Pool(other.GetPool())
    {
    }

    T* allocate(size_t count)
    {
        if (count == 1 && m_Pool->Serves(sizeof(T)))
        {
            void* block = m_Pool->Allocate(sizeof(T));
            if (block == nullptr)
                throw std::bad_alloc();
            return static_cast<T*>(block);
        }
        return STLAllocator<T, kMemSerialization>().allocate(count);
    }
    void deallocate(T* p, size_t count) noexcept
    {
        if (count == 1 && m_Pool->Serves(sizeof(T)))
            m_Pool->Deallocate(p);
        else
            STLAllocator<T, kMemSerialization>().deallocate(p, count);
    }

    NodePool* GetPool() const noexcept { return m_Pool; }
    template <class U>
    bool operator==(const NodePoolAllocator<U>& other) const noexcept
    {
        return m_Pool == other.GetPool();
    }

private:
    NodePool* m_Pool;
};
