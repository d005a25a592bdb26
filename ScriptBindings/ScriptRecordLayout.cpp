/*
 * Finds where the fields of two managed structs lie and copies such structs from raw memory into
 * native records. Each layout getter asks the runtime for the field offsets, keeps them in
 * function-local statics and asks again only when the class pointer changes. The readers add those
 * offsets to a record's address and copy field by field. They check nothing, so a caller must get
 * the layout and test its valid flag first: an offset of -1 would read before the record.
 */
#include "ScriptBindings/ScriptRecordLayout.h"

#include <cstring>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The field's offset within the unboxed value; -1, reported, when the class lacks it.
int32_t ValueFieldOffset(MonoClass* klass, const char* field)
{
    MonoClassField* found = mono_class_get_field_from_name(klass, field);
    if (found == nullptr)
    {
        ErrorString(FormatString("The managed record %s has no field %s; the binding that reads it does nothing",
                                 mono_class_get_name(klass), field));
        return -1;
    }
    // The runtime counts offsets from the start of a boxed object, header included, while the
    // records here have no header. With a 16-byte header, a field reported at 32 lies at 16.
    return static_cast<int32_t>(mono_field_get_offset(found)) - static_cast<int32_t>(sizeof(MonoObject));
}

template <class T>
T ReadAt(const uint8_t* record, int32_t offset)
{
    // Copying with memcpy puts no alignment demand on the address; T must be trivially copyable.
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}
}

const DrawTextureArgsLayout& GetDrawTextureArgsLayout()
{
    static MonoClass* cachedClass = nullptr;
    static DrawTextureArgsLayout layout;
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass = manager != nullptr ? manager->FindEngineClass("DrawTextureArgs", true) : nullptr;
    // Both pointers start as null, so while the class can't be found this returns the default
    // layout, which is invalid.
    if (klass == cachedClass)
        return layout;
    // Stored before the fields are looked up, so a class with missing fields is reported once and
    // not on every call.
    cachedClass = klass;
    // Resetting drops the offsets of the previous class, which would be wrong for the new one.
    layout = DrawTextureArgsLayout();
    if (klass == nullptr)
        return layout;
    layout.screenRect = ValueFieldOffset(klass, "screenRect");
    layout.texture = ValueFieldOffset(klass, "texture");
    layout.sourceRect = ValueFieldOffset(klass, "sourceRect");
    layout.leftBorder = ValueFieldOffset(klass, "leftBorder");
    layout.rightBorder = ValueFieldOffset(klass, "rightBorder");
    layout.topBorder = ValueFieldOffset(klass, "topBorder");
    layout.bottomBorder = ValueFieldOffset(klass, "bottomBorder");
    layout.color = ValueFieldOffset(klass, "color");
    // The managed field is named mat, unlike the native member.
    layout.material = ValueFieldOffset(klass, "mat");
    const int32_t offsets[] = {layout.screenRect, layout.texture,   layout.sourceRect,   layout.leftBorder, layout.rightBorder,
                               layout.topBorder,  layout.bottomBorder, layout.color, layout.material};
    // One missing field among the nine invalidates the whole layout. Offset 0 is valid, being
    // where a struct's first field lies.
    layout.valid = true;
    for (int32_t offset : offsets)
        layout.valid = layout.valid && offset >= 0;
    return layout;
}

const MeshCombineEntryLayout& GetMeshCombineEntryLayout(MonoClass* entryClass)
{
    static MonoClass* cachedClass = nullptr;
    static MeshCombineEntryLayout layout;
    // The cache holds one class, so alternating between two element classes would repeat the
    // lookup each time.
    if (entryClass == cachedClass)
        return layout;
    cachedClass = entryClass;
    layout = MeshCombineEntryLayout();
    if (entryClass == nullptr)
        return layout;
    layout.mesh = ValueFieldOffset(entryClass, "mesh");
    layout.subMeshIndex = ValueFieldOffset(entryClass, "subMeshIndex");
    layout.transform = ValueFieldOffset(entryClass, "transform");
    layout.valid = layout.mesh >= 0 && layout.subMeshIndex >= 0 && layout.transform >= 0;
    return layout;
}

DrawTextureArgsRecord ReadDrawTextureArgs(const uint8_t* record, const DrawTextureArgsLayout& layout)
{
    DrawTextureArgsRecord read;
    read.screenRect = ReadAt<Rectf>(record, layout.screenRect);
    // References are copied as bare pointers with no GC handle, so the record doesn't keep the
    // objects alive by itself.
    read.texture = ReadAt<MonoObject*>(record, layout.texture);
    read.sourceRect = ReadAt<Rectf>(record, layout.sourceRect);
    read.leftBorder = ReadAt<int32_t>(record, layout.leftBorder);
    read.rightBorder = ReadAt<int32_t>(record, layout.rightBorder);
    read.topBorder = ReadAt<int32_t>(record, layout.topBorder);
    read.bottomBorder = ReadAt<int32_t>(record, layout.bottomBorder);
    read.color = ReadAt<ColorRGBA32>(record, layout.color);
    read.material = ReadAt<MonoObject*>(record, layout.material);
    return read;
}

MeshCombineEntryRecord ReadMeshCombineEntry(const uint8_t* record, const MeshCombineEntryLayout& layout)
{
    // The record pointer must be at the start of one array element, since the offsets count from
    // there.
    MeshCombineEntryRecord read;
    read.mesh = ReadAt<MonoObject*>(record, layout.mesh);
    read.subMeshIndex = ReadAt<int32_t>(record, layout.subMeshIndex);
    read.transform = ReadAt<Matrix4x4f>(record, layout.transform);
    return read;
}
