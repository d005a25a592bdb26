#pragma once
// How each C++ type is transferred: its type-tree name and the functor operation that moves it.
// A structure declares `static const char* GetTypeString()` and a member template
// `template <class TransferFunction> void Transfer(TransferFunction&)` (ZENTRO_DECLARE_TRANSFER_STRUCT
// does both); the specialisations here cover the primitives, strings, vectors, dynamic arrays,
// pairs and references. Sets, lists, deques and maps are in SerializeTraitsContainers.h, the math
// value types in SerializeTraitsMath.h.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Allocator/dynamic_array.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferFlags.h"

template <class T, class Enable = void>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    // False lets the reference-remapping pass skip the field without visiting it.
    static constexpr bool kMightContainReferences = true;
    // The stream form equals the memory form, so an array of T moves as one block of bytes.
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// A value of 1, 2, 4 or 8 bytes, copied as it is (little-endian, the machine's order).
template <class T>
struct SerializeTraitsForBasicData
{
    static constexpr bool kMightContainReferences = false;
    // bool is read byte by byte so that a corrupt byte becomes true or false, never a bad bool.
    static constexpr bool kStoredAsMemory = !std::is_same_v<T, bool>;

    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data);
    }
};

#define ZENTRO_BASIC_DATA_TRAITS(TYPE, NAME)                                 \
    template <>                                                              \
    struct SerializeTraits<TYPE> : SerializeTraitsForBasicData<TYPE>         \
    {                                                                        \
        static const char* GetTypeString() { return NAME; }                  \
    };

ZENTRO_BASIC_DATA_TRAITS(bool, "bool")
ZENTRO_BASIC_DATA_TRAITS(char, "char")
ZENTRO_BASIC_DATA_TRAITS(unsigned char, "UInt8")
ZENTRO_BASIC_DATA_TRAITS(unsigned short, "UInt16")
ZENTRO_BASIC_DATA_TRAITS(short, "SInt16")
// int32_t is int: fields that the type tree calls "SInt32" or "UInt32" name that type through
// TransferWithTypeString.
ZENTRO_BASIC_DATA_TRAITS(int, "int")
ZENTRO_BASIC_DATA_TRAITS(unsigned int, "unsigned int")
ZENTRO_BASIC_DATA_TRAITS(float, "float")
ZENTRO_BASIC_DATA_TRAITS(double, "double")
#undef ZENTRO_BASIC_DATA_TRAITS

// int32 length, the bytes, then padding to a multiple of 4.
template <class Traits, class Allocator>
struct SerializeTraits<std::basic_string<char, Traits, Allocator>>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kMightContainReferences = false;
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(std::basic_string<char, Traits, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferStringData(data);
    }
};

// Arrays whose elements lie in one block of memory (data(), resize()).
template <class Container>
struct IsContiguousArray : std::false_type
{
};
template <class T, class Allocator>
struct IsContiguousArray<std::vector<T, Allocator>> : std::true_type
{
};
template <class T>
struct IsContiguousArray<dynamic_array<T>> : std::true_type
{
};

template <class Container>
struct IsDynamicArray : std::false_type
{
};
template <class T>
struct IsDynamicArray<dynamic_array<T>> : std::true_type
{
};

// The traits of an array of elements: int32 count, then each element ("data").
template <class Container>
struct SerializeTraitsForArray
{
    using value_type = typename Container::value_type;
    static constexpr bool kMightContainReferences = SerializeTraits<value_type>::kMightContainReferences;
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data);
    }
};

template <class T, class Allocator>
struct SerializeTraits<std::vector<T, Allocator>> : SerializeTraitsForArray<std::vector<T, Allocator>>
{
    static_assert(!std::is_same_v<T, bool>, "std::vector<bool> has no addressable elements; use dynamic_array<bool>");
    static const char* GetTypeString() { return "vector"; }
};

template <class T>
struct SerializeTraits<dynamic_array<T>> : SerializeTraitsForArray<dynamic_array<T>>
{
    static const char* GetTypeString() { return "vector"; }
};

template <class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool kMightContainReferences =
        SerializeTraits<First>::kMightContainReferences || SerializeTraits<Second>::kMightContainReferences;
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// An object reference: int32 m_FileID, int32 m_PathID.
template <class T>
struct SerializeTraits<PPtr<T>>
{
    // "PPtr<" + the class's registered name + ">".
    static std::string GetTypeString() { return std::string("PPtr<") + Object::ClassNameOfID(T::kClassID) + ">"; }
    static constexpr bool kMightContainReferences = true;
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        transfer.TransferPPtr(instanceID);
        // Only these passes change references (so the writer may pass constant set and map keys).
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
            data.SetInstanceID(instanceID);
    }
};
