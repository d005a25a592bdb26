#pragma once
// Running one transfer pass over one object in memory.

#include <cstdint>
#include <set>

#include "Runtime/Allocator/dynamic_array.h"

class Object;
class TypeTree;

// Empties the buffer and writes the object's fields into it.
void WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, int32_t options);
// Reads the object's fields from the whole buffer.
void ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, int32_t options);
// Copies every serialized field of source into target (same class); references keep their
// instance IDs. The target is then reset after the copy and woken as created at run time.
void CloneObjectDataBySerialization(Object& source, Object& target);
// Builds the object's type tree into tree (reset first).
void BuildObjectTypeTree(Object& object, TypeTree& tree, int32_t options);
// Adds the object and everything it reaches through references flagged kCollectReferenceFlag.
void CollectReferencedObjectIDs(Object& object, std::set<int32_t>& collected);
