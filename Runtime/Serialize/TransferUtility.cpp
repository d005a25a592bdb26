/*
 * Runs single transfer passes over one object: its fields go into a byte buffer, come back out of
 * one, are described as a type tree, or the object seeds a search for references. The write, read
 * and tree passes each set up a pass object and hand it to the object's own field routine. Cloning
 * chains the write and the read through a temporary buffer, so both halves have to use the same
 * options.
 */
#include "Runtime/Serialize/TransferUtility.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/BinaryReader.h"
#include "Runtime/Serialize/BinaryWriter.h"
#include "Runtime/Serialize/IDCollectorFunctor.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kTransferUtilityReportName = "Runtime/Serialize/TransferUtility";
}

void WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, int32_t options)
{
    buffer.resize(0);
    MemoryCacheWriter sink(buffer);
    BinaryWriter writer;
    writer.Init(sink, options);
    object.WriteFields(writer);
    size_t written = 0;
    const bool success = writer.Complete(written);
    // Two things can go wrong here: the writer fails, or its own byte count differs from what
    // reached the buffer.
    if (!success || written != buffer.size())
        ErrorStringAt("Error while writing serialized data.", kTransferUtilityReportName, __LINE__);
}

void ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, int32_t options)
{
    MemoryCacheReader source(buffer);
    BinaryReader reader(options);
    reader.Init(source, 0, buffer.size());
    object.ReadFields(reader);
    // Only a read past the end is reported; an object that stops short of the buffer's end passes
    // without a message.
    if (reader.End() > buffer.size())
        ErrorStringAt("Error while reading serialized data.", kTransferUtilityReportName, __LINE__);
}

void CloneObjectDataBySerialization(Object& source, Object& target)
{
    // The bytes of one class read into another would scramble the target.
    if (source.GetClassID() != target.GetClassID())
    {
        ErrorString(FormatString("Cannot copy the serialized data of an object of class %s into one of class %s",
                                 Object::ClassNameOfInstance(&source), Object::ClassNameOfInstance(&target)));
        return;
    }
    dynamic_array<uint8_t> buffer(kMemSerializationTemp);
    WriteObjectToBuffer(source, buffer, kNoTransferOptions);
    ReadObjectFromBuffer(target, buffer, kNoTransferOptions);
    target.ResetAfterCopy();
    target.OnLoadedOrCreated(kCreatedAtRuntime);
}

void BuildObjectTypeTree(Object& object, TypeTree& tree, int32_t options)
{
    tree.Reset();
    const ClassInfo* info = Object::FindClassInfo(object.GetClassID());
    // With no known class size the range is empty, and every byte offset in the tree stays at -1.
    const size_t instanceSize = info != nullptr && info->size > 0 ? static_cast<size_t>(info->size) : 0;
    TypeTreeBuilder builder(tree, options, &object, instanceSize);
    object.BuildTypeTree(builder);
}

void CollectReferencedObjectIDs(Object& object, std::set<int32_t>& collected)
{
    IDCollectorFunctor collector(&collected);
    collector.MapInstanceID(object.GetInstanceID(), kCollectReferenceFlag);
}
