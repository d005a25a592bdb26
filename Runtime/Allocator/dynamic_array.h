#pragma once
// The engine's growable array of plain elements, allocated under a memory label. It can also view
// memory it does not own: the capacity's top bit marks that memory, which is never freed nor
// resized in place; the first growth copies the elements into owned memory.

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "Runtime/Allocator/MemoryManager.h"

template <class T>
class dynamic_array
{
    static_assert(std::is_trivially_copyable_v<T>, "dynamic_array moves its elements as bytes");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    explicit dynamic_array(MemoryLabel label = kMemDynamicArray) : m_Label(label) {}
    ~dynamic_array() { clear(); }
    dynamic_array(const dynamic_array&) = delete;
    dynamic_array& operator=(const dynamic_array&) = delete;

    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity & ~kNotOwnedBit; }
    bool empty() const { return m_Size == 0; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    MemoryLabel get_memory_label() const { return m_Label; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }
    const T& operator[](size_t index) const { return m_Data[index]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }
    T& back() { return m_Data[m_Size - 1]; }

    // Grows to twice the capacity (1 from empty) when full. False, with the array unchanged,
    // when the memory cannot be had.
    bool push_back(const T& value)
    {
        if (m_Size + 1 > capacity())
        {
            const T copy = value; // value may live in the memory about to move
            if (!reserve(capacity() == 0 ? 1 : capacity() * 2))
                return false;
            m_Data[m_Size++] = copy;
            return true;
        }
        m_Data[m_Size++] = value;
        return true;
    }

    // Makes room for n elements. Foreign memory is copied into owned memory; owned memory is
    // reallocated. False, with the array unchanged, when the memory cannot be had.
    bool reserve(size_t n)
    {
        if (capacity() >= n)
            return true;
        if (n > kMaxElements)
            return false;
        T* grown;
        if (!owns_data())
        {
            grown = static_cast<T*>(memory_allocate(n * sizeof(T), kAlignment, m_Label, kAllocateOptionNone,
                                                    "./Runtime/Utilities/dynamic_array", 270));
            if (grown == nullptr)
                return false;
            if (m_Size != 0)
                memcpy(static_cast<void*>(grown), m_Data, m_Size * sizeof(T));
        }
        else
        {
            grown = static_cast<T*>(memory_reallocate(m_Data, n * sizeof(T), kAlignment, m_Label, kAllocateOptionNone,
                                                      "./Runtime/Utilities/dynamic_array", 282));
            if (grown == nullptr)
                return false;
        }
        m_Data = grown;
        m_Capacity = n;
        return true;
    }

    // Sets the size, keeping the content; new elements are value-initialised. False, with the
    // array unchanged, when the memory cannot be had.
    bool resize(size_t n)
    {
        if (!reserve(n))
            return false;
        for (size_t i = m_Size; i < n; ++i)
            m_Data[i] = T();
        m_Size = n;
        return true;
    }

    // Gives back owned capacity beyond the size. Foreign memory is left as it is.
    void shrink_to_fit()
    {
        if (!owns_data() || m_Capacity == m_Size)
            return;
        if (m_Size == 0)
        {
            clear();
            return;
        }
        T* shrunk = static_cast<T*>(memory_reallocate(m_Data, m_Size * sizeof(T), kAlignment, m_Label,
                                                      kAllocateOptionNone, "./Runtime/Utilities/dynamic_array", 282));
        if (shrunk == nullptr)
            return;
        m_Data = shrunk;
        m_Capacity = m_Size;
    }

    // Frees owned memory; size and capacity become 0.
    void clear()
    {
        if (owns_data() && m_Data != nullptr)
            memory_free(m_Data, m_Label);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    // Views count elements of memory that the array does not own.
    void assign_external(T* begin, size_t count)
    {
        clear();
        m_Data = begin;
        m_Size = count;
        m_Capacity = count | kNotOwnedBit;
    }

private:
    static constexpr size_t kNotOwnedBit = ~(~size_t(0) >> 1);
    static constexpr size_t kAlignment = alignof(T) > 16 ? alignof(T) : 16;
    static constexpr size_t kMaxElements = (~size_t(0) >> 1) / sizeof(T);

    T* m_Data = nullptr;
    MemoryLabel m_Label;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
