#pragma once
// Transfer of the standard sets, lists, deques and maps: an int32 count, then each element
// ("data"); a map's element is a "pair" of "first" (key) and "second" (value).

#include <deque>
#include <list>
#include <map>
#include <set>

#include "Runtime/Serialize/SerializeTraits.h"

template <class T, class Compare, class Allocator>
struct SerializeTraits<std::set<T, Compare, Allocator>>
{
    static const char* GetTypeString() { return "set"; }
    static constexpr bool kMightContainReferences = SerializeTraits<T>::kMightContainReferences;
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(std::set<T, Compare, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferSet(data);
    }
};

template <class T, class Allocator>
struct SerializeTraits<std::list<T, Allocator>> : SerializeTraitsForArray<std::list<T, Allocator>>
{
    static const char* GetTypeString() { return "list"; }
};

template <class T, class Allocator>
struct SerializeTraits<std::deque<T, Allocator>> : SerializeTraitsForArray<std::deque<T, Allocator>>
{
    static const char* GetTypeString() { return "deque"; }
};

// A map with duplicate keys is stored and described as a map; reading appends at the end, so equal
// keys keep their file order.
template <class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::multimap<Key, Value, Compare, Allocator>>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMightContainReferences =
        SerializeTraits<Key>::kMightContainReferences || SerializeTraits<Value>::kMightContainReferences;
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(std::multimap<Key, Value, Compare, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferMap(data);
    }
};

template <class Key, class Value, class Compare, class Allocator>
struct SerializeTraits<std::map<Key, Value, Compare, Allocator>>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMightContainReferences =
        SerializeTraits<Key>::kMightContainReferences || SerializeTraits<Value>::kMightContainReferences;
    static constexpr bool kStoredAsMemory = false;

    template <class TransferFunction>
    static void Transfer(std::map<Key, Value, Compare, Allocator>& data, TransferFunction& transfer)
    {
        transfer.TransferMap(data);
    }
};
