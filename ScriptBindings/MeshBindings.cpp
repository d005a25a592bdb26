// Mesh bindings: the managed Mesh built and read channel by channel, index lists per submesh,
// combining meshes, and the mesh filter's mesh.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "ScriptBindings/BindingFile.h"
#include "ScriptBindings/ScriptRecordLayout.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Math/BoneInfluence.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectBridge.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Positions past this count cannot be indexed by 16-bit indices.
constexpr uintptr_t kMaxScriptVertices = 65535;

// Fetches the native mesh behind the managed wrapper. It can raise instead of returning, so
// callers use the result without a null test and call it before they build C++ objects of their
// own.
Mesh* MeshOf(MonoObject* self)
{
    return ReceiverOrRaise<Mesh>(self);
}

// Looks up one of the managed classes that the Mono manager keeps by index; the array builders
// below use it as the element class.
MonoClass* CommonClass(int32_t index)
{
    return GetMonoManager().GetCommonClasses().GetClass(index);
}

// A null array passes as an empty one.
template <class T>
const T* ArrayData(MonoArray* array, size_t& count)
{
    // The count is written on both paths, so callers can hand the pair straight to the mesh. The
    // pointer aims into the managed array itself without a copy, so T must have exactly the layout
    // of the array's managed element type.
    count = array != nullptr ? mono_array_length(array) : 0;
    return count != 0 ? reinterpret_cast<const T*>(mono_array_addr_with_size(array, sizeof(T), 0)) : nullptr;
}

// The channel's elements of every vertex, copied from the interleaved data; empty (never null)
// without the channel.
template <class T>
MonoArray* ChannelArray(const Mesh& mesh, int32_t channel, int32_t elementClass)
{
    // A missing channel gives a null source, which makes the count 0 whatever the vertex count is.
    // T, the channel's stored format and elementClass must all describe the same element, because
    // the bytes are copied without conversion.
    const VertexData& data = mesh.GetVertexData();
    const uint8_t* source = static_cast<const uint8_t*>(data.GetChannelPointer(channel));
    const uint32_t count = source != nullptr ? mesh.GetVertexCount() : 0;
    MonoArray* array = mono_array_new(mono_domain_get(), CommonClass(elementClass), count);
    // An empty array has no element 0, so the function returns before an element address is taken.
    if (count == 0)
        return array;
    auto* out = reinterpret_cast<uint8_t*>(mono_array_addr_with_size(array, sizeof(T), 0));
    const uint32_t stride = data.GetChannelStride(channel);
    // When the stride equals the element size the channel is tightly packed and one copy moves it
    // all. Otherwise each vertex is picked out of the interleaved data: with a 12-byte Vector3f
    // and a stride of 32, vertex 2 is read from byte 64 and written to byte 24. The casts to
    // size_t keep these products from wrapping in 32 bits.
    if (stride == sizeof(T))
        std::memcpy(out, source, static_cast<size_t>(count) * sizeof(T));
    else
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(out + static_cast<size_t>(i) * sizeof(T), source + static_cast<size_t>(i) * stride, sizeof(T));
    return array;
}

// Works like ChannelArray for the colour channel, but passes each stored colour through convert,
// because the mesh holds four-byte colours while a script may ask for floats. T must match both
// the converter's result and the managed class named by elementClass.
template <class T>
MonoArray* ColorArray(const Mesh& mesh, int32_t elementClass, T (*convert)(const ColorRGBA32&))
{
    const VertexData& data = mesh.GetVertexData();
    const uint8_t* source = static_cast<const uint8_t*>(data.GetChannelPointer(kVertexChannelColor));
    const uint32_t count = source != nullptr ? mesh.GetVertexCount() : 0;
    MonoArray* array = mono_array_new(mono_domain_get(), CommonClass(elementClass), count);
    if (count == 0)
        return array;
    auto* out = reinterpret_cast<uint8_t*>(mono_array_addr_with_size(array, sizeof(T), 0));
    const uint32_t stride = data.GetChannelStride(kVertexChannelColor);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The colour is copied into a local first, so the code does not depend on how the
        // interleaved data is aligned.
        ColorRGBA32 stored;
        std::memcpy(&stored, source + static_cast<size_t>(i) * stride, sizeof(stored));
        const T converted = convert(stored);
        std::memcpy(out + static_cast<size_t>(i) * sizeof(T), &converted, sizeof(T));
    }
    return array;
}

// The identity conversion, which lets ColorArray serve the byte colours through the same loop as
// the float ones.
ColorRGBA32 AsBytes(const ColorRGBA32& color)
{
    return color;
}

// Maps 0 to 255 onto 0 to 1: a stored 255 becomes 1.0 and a stored 51 becomes 0.2.
ColorRGBAf AsFloats(const ColorRGBA32& color)
{
    return ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

// Copies a native index list into a new managed int array, one element at a time because each
// index is cast to the 32-bit type scripts use. An empty list gives an array of length 0, not
// null.
MonoArray* IndexArray(const Mesh::TriangleList& indices)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_int32_class(), indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        mono_array_set(array, int32_t, i, static_cast<int32_t>(indices[i]));
    return array;
}

void Mesh_CUSTOM_Internal_Create(MonoObject* self)
{
    // The native mesh is made without a given instance ID. If that fails, the function returns
    // quietly and the managed wrapper stays unbound.
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, kNullInstanceID, kMemBaseObject, kCreationModeNormal));
    if (mesh == nullptr)
        return;
    // The order matters: the mesh gets its default state first, then it is tied to the wrapper,
    // and the created-at-runtime notification comes last, when the object is both initialised and
    // bound.
    mesh->Reset();
    BindScriptingObject(self, mesh);
    mesh->OnLoadedOrCreated(kCreatedAtRuntime);
}

void Mesh_CUSTOM_Clear(MonoObject* self, MonoBoolean keepVertexLayout)
{
    MeshOf(self)->Clear(keepVertexLayout != 0);
}

MonoArray* Mesh_Get_Custom_PropVertices(MonoObject* self)
{
    return ChannelArray<Vector3f>(*MeshOf(self), kVertexChannelVertex, kCommonVector3);
}

// The length is checked before the receiver: a too-large array changes nothing, whatever it is
// set on.
void Mesh_Set_Custom_PropVertices(MonoObject* self, MonoArray* value)
{
    // An array of 65535 positions passes and one of 65536 is refused. A null array skips the test,
    // since its length cannot be read, and goes on as an empty one.
    if (value != nullptr && mono_array_length(value) > kMaxScriptVertices)
    {
        // The refusal is logged, not raised, so the script carries on and the mesh keeps the
        // positions it had.
        ErrorString("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return;
    }
    Mesh* mesh = MeshOf(self);
    size_t count = 0;
    const Vector3f* data = ArrayData<Vector3f>(value, count);
    mesh->SetVertices(data, count);
}

MonoArray* Mesh_Get_Custom_PropNormals(MonoObject* self)
{
    return ChannelArray<Vector3f>(*MeshOf(self), kVertexChannelNormal, kCommonVector3);
}

// The channel setters share this shape: receiver first, then the array as pointer and count, then
// the mesh's own setter. No length is compared here, so how a count that differs from the vertex
// count is treated is up to the mesh.
void Mesh_Set_Custom_PropNormals(MonoObject* self, MonoArray* value)
{
    Mesh* mesh = MeshOf(self);
    size_t count = 0;
    const Vector3f* data = ArrayData<Vector3f>(value, count);
    mesh->SetNormals(data, count);
}

MonoArray* Mesh_Get_Custom_PropTangents(MonoObject* self)
{
    return ChannelArray<Vector4f>(*MeshOf(self), kVertexChannelTangent, kCommonVector4);
}

// Tangents travel as four components, so the array is read as Vector4f; reading it as Vector3f
// would shift every element after the first.
void Mesh_Set_Custom_PropTangents(MonoObject* self, MonoArray* value)
{
    Mesh* mesh = MeshOf(self);
    size_t count = 0;
    const Vector4f* data = ArrayData<Vector4f>(value, count);
    mesh->SetTangents(data, count);
}

// One template serves both UV sets: the table below binds Channel 0 to uv and Channel 1 to uv2.
// Any other value would also read the second set, so a further UV set needs its own case here.
template <int Channel>
MonoArray* Mesh_Get_Custom_PropUv(MonoObject* self)
{
    return ChannelArray<Vector2f>(*MeshOf(self), Channel == 0 ? kVertexChannelUV0 : kVertexChannelUV1, kCommonVector2);
}

// Here the number goes to the mesh as it stands instead of being turned into a vertex channel
// constant as in the getter; the two must keep meaning the same set.
template <int Channel>
void Mesh_Set_Custom_PropUv(MonoObject* self, MonoArray* value)
{
    Mesh* mesh = MeshOf(self);
    size_t count = 0;
    const Vector2f* data = ArrayData<Vector2f>(value, count);
    mesh->SetUv(Channel, data, count);
}

// The floats are made from stored bytes, so each component read back is a multiple of 1/255. A
// script that sets 0.5 does not get exactly 0.5 back.
MonoArray* Mesh_Get_Custom_PropColors(MonoObject* self)
{
    return ColorArray<ColorRGBAf>(*MeshOf(self), kCommonColor, &AsFloats);
}

// The floats are handed over as they are; any reduction to the byte format that the getters read
// is left to SetColors.
void Mesh_Set_Custom_PropColors(MonoObject* self, MonoArray* value)
{
    Mesh* mesh = MeshOf(self);
    size_t count = 0;
    const ColorRGBAf* data = ArrayData<ColorRGBAf>(value, count);
    mesh->SetColors(data, count);
}

MonoArray* Mesh_Get_Custom_PropColors32(MonoObject* self)
{
    return ColorArray<ColorRGBA32>(*MeshOf(self), kCommonColor32, &AsBytes);
}

// The byte colours need no conversion, so a script that already has them avoids the float form in
// both directions.
void Mesh_Set_Custom_PropColors32(MonoObject* self, MonoArray* value)
{
    Mesh* mesh = MeshOf(self);
    size_t count = 0;
    const ColorRGBA32* data = ArrayData<ColorRGBA32>(value, count);
    mesh->SetColors32(data, count);
}

int32_t Mesh_Get_Custom_PropVertexCount(MonoObject* self)
{
    return static_cast<int32_t>(MeshOf(self)->GetVertexCount());
}

int32_t Mesh_Get_Custom_PropSubMeshCount(MonoObject* self)
{
    return static_cast<int32_t>(MeshOf(self)->GetSubMeshCount());
}

void Mesh_Set_Custom_PropSubMeshCount(MonoObject* self, int32_t count)
{
    MeshOf(self)->SetSubMeshCount(count);
}

// The ordinary index setters always ask for the collision data to be rebuilt.
void SetIndices(Mesh& mesh, MonoArray* indices, int32_t submesh, int32_t flags)
{
    // The shared path of the index setters. Callers differ in the submesh and the flags:
    // kIndicesAreStrip tells the mesh how to read the list, and kIndicesMarkCollisionStale asks
    // for the collision data to be renewed. A null array arrives as a null pointer with count 0.
    size_t count = 0;
    const int32_t* data = ArrayData<int32_t>(indices, count);
    mesh.SetIndices(data, static_cast<int64_t>(count), submesh, flags);
}

MonoArray* Mesh_Get_Custom_PropTriangles(MonoObject* self)
{
    Mesh* mesh = MeshOf(self);
    Mesh::TriangleList triangles;
    mesh->GetTriangles(triangles);
    return IndexArray(triangles);
}

void Mesh_Set_Custom_PropTriangles(MonoObject* self, MonoArray* value)
{
    Mesh* mesh = MeshOf(self);
    // Setting all triangles at once first reduces the mesh to a single submesh, so that submesh 0
    // exists and no index list of another submesh remains beside the new one.
    mesh->SetSubMeshCount(1);
    SetIndices(*mesh, value, 0, kIndicesMarkCollisionStale);
}

MonoArray* Mesh_CUSTOM_GetTriangles(MonoObject* self, int32_t submesh)
{
    // The receiver is resolved before the list is built, so a raise does not skip the list's
    // destructor. After an out-of-bounds error the list stays empty and the script gets an array
    // of length 0, not null.
    Mesh* mesh = MeshOf(self);
    Mesh::TriangleList triangles;
    // The mesh reads a negative submesh as "all of them"; from a script it is out of bounds.
    if (submesh < 0)
        ErrorString("Failed getting triangles. Submesh index is out of bounds.");
    else
        mesh->GetTriangles(triangles, submesh);
    return IndexArray(triangles);
}

void Mesh_CUSTOM_SetTriangles(MonoObject* self, MonoArray* triangles, int32_t submesh)
{
    SetIndices(*MeshOf(self), triangles, submesh, kIndicesMarkCollisionStale);
}

// The indices come back in strip order, where each index after the second adds one triangle, so
// the result is not interchangeable with that of GetTriangles.
MonoArray* Mesh_CUSTOM_GetTriangleStrip(MonoObject* self, int32_t submesh)
{
    Mesh* mesh = MeshOf(self);
    Mesh::TriangleList strip;
    mesh->GetTriangleStrip(strip, submesh);
    return IndexArray(strip);
}

// The strip flag changes what the same array means: five indices describe three triangles as a
// strip, while a plain list needs nine for three.
void Mesh_CUSTOM_SetTriangleStrip(MonoObject* self, MonoArray* triangles, int32_t submesh)
{
    SetIndices(*MeshOf(self), triangles, submesh, kIndicesAreStrip | kIndicesMarkCollisionStale);
}

void Mesh_CUSTOM_SetTrianglesDontRebuildCollisionTriangles(MonoObject* self, MonoArray* indices, MonoBoolean strip,
                                                           int32_t submesh)
{
    // Neither outcome carries kIndicesMarkCollisionStale, which is the whole difference from the
    // two setters above. The caller therefore accepts that the collision data may still describe
    // the old triangles.
    SetIndices(*MeshOf(self), indices, submesh, strip != 0 ? kIndicesAreStrip : 0);
}

MonoArray* Mesh_Get_Custom_PropBindposes(MonoObject* self)
{
    // The reference points at the mesh's own poses, and the copy below detaches the result: a
    // script that edits the returned array must assign it back for the mesh to change.
    const Mesh::BindPoses& poses = MeshOf(self)->GetBindPose();
    MonoArray* array = mono_array_new(mono_domain_get(), CommonClass(kCommonMatrix4x4), poses.size());
    if (!poses.empty())
        std::memcpy(mono_array_addr_with_size(array, sizeof(Matrix4x4f), 0), poses.data(), poses.size() * sizeof(Matrix4x4f));
    return array;
}

void Mesh_Set_Custom_PropBindposes(MonoObject* self, MonoArray* value)
{
    Mesh* mesh = MeshOf(self);
    size_t count = 0;
    const Matrix4x4f* data = ArrayData<Matrix4x4f>(value, count);
    mesh->SetBindposes(data, count);
}

MonoArray* Mesh_Get_Custom_PropBoneWeights(MonoObject* self)
{
    Mesh* mesh = MeshOf(self);
    const Mesh::Skin& skin = mesh->GetSkin();
    // The array is as long as the vertex count, not the skin, so scripts can index it by vertex. A
    // mesh without a skin gives an empty array.
    const size_t count = skin.empty() ? 0 : mesh->GetVertexCount();
    MonoArray* array = mono_array_new(mono_domain_get(), CommonClass(kCommonBoneWeight), count);
    // The copy stops at the shorter of the two lengths. With 100 vertices and 80 skin entries, 80
    // are copied and the last 20 stay zero, as Mono clears new arrays; with 120 entries the extra
    // 20 are left out.
    const size_t copied = std::min(count, skin.size());
    if (copied != 0)
        std::memcpy(mono_array_addr_with_size(array, sizeof(BoneInfluence), 0), skin.data(), copied * sizeof(BoneInfluence));
    return array;
}

void Mesh_Set_Custom_PropBoneWeights(MonoObject* self, MonoArray* value)
{
    Mesh* mesh = MeshOf(self);
    size_t count = 0;
    // The managed bone weight is read directly as BoneInfluence, so the field order and size of
    // the two types must stay the same; the getter relies on this too.
    const BoneInfluence* data = ArrayData<BoneInfluence>(value, count);
    mesh->SetBoneWeights(data, count);
}

// The box is written through the caller's address instead of being returned, matching the
// INTERNAL_ form of the managed declaration.
void Mesh_CUSTOM_INTERNAL_get_bounds(MonoObject* self, AABB* result)
{
    *result = MeshOf(self)->GetLocalAABB();
}

void Mesh_CUSTOM_INTERNAL_set_bounds(MonoObject* self, const AABB* value)
{
    MeshOf(self)->SetBounds(*value);
}

void Mesh_CUSTOM_INTERNAL_CALL_RecalculateBounds(MonoObject* self)
{
    MeshOf(self)->RecalculateBounds();
}

void Mesh_CUSTOM_INTERNAL_CALL_RecalculateNormals(MonoObject* self)
{
    MeshOf(self)->RecalculateNormals();
}

void Mesh_CUSTOM_Optimize(MonoObject* self)
{
    MeshOf(self)->Optimize();
}

// The receiver and the record layout are checked before the entry list exists, so a raise leaves
// no C++ object behind.
void Mesh_CUSTOM_CombineMeshes(MonoObject* self, MonoArray* combine, MonoBoolean mergeSubMeshes, MonoBoolean useMatrices)
{
    // Each managed record is turned into a native CombineItem, and the whole list then goes to
    // MeshCombiner, which writes into the receiver.
    Mesh* output = MeshOf(self);
    const size_t count = combine != nullptr ? mono_array_length(combine) : 0;
    MonoClass* arrayClass = combine != nullptr ? mono_object_get_class(reinterpret_cast<MonoObject*>(combine)) : nullptr;
    // The layout is looked up from the array's actual element class, because the record holds a
    // managed reference and its fields are read at positions known at run time, not through a C++
    // struct laid over it.
    const MeshCombineEntryLayout* layout =
        arrayClass != nullptr ? &GetMeshCombineEntryLayout(mono_class_get_element_class(arrayClass)) : nullptr;
    // The count test also guards the pointer: a count above 0 means that the array exists, and
    // then so does the layout. A null or empty array passes without needing a valid layout.
    if (count != 0 && !layout->valid)
        RaiseNullExceptionWithMessage("The MeshCombineEntry record is missing from the engine assembly");
    // The step between elements comes from the runtime, not from sizeof(MeshCombineEntryRecord),
    // which is the native form and may differ in size from the managed one.
    const int32_t elementSize = arrayClass != nullptr ? mono_array_element_size(arrayClass) : 0;
    std::vector<CombineItem> items(count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto* element = reinterpret_cast<const uint8_t*>(mono_array_addr_with_size(combine, elementSize, i));
        const MeshCombineEntryRecord record = ReadMeshCombineEntry(element, *layout);
        // The record holds the managed wrapper, so it is resolved to a native object and checked
        // against the Mesh class; the static_cast relies on that check.
        items[i].mesh = static_cast<Mesh*>(ScriptingObjectToNativeOfClass(record.mesh, Mesh::kClassID));
        items[i].submesh = record.subMeshIndex;
        items[i].transform = record.transform;
    }
    // The combiner is called even when the list is empty, so a null array is treated the same as
    // one without entries.
    MeshCombiner::CombineMeshes(items, *output, mergeSubMeshes != 0, useMatrices != 0);
}

// --- MeshFilter ---

MeshFilter* FilterOf(MonoObject* self)
{
    // The counterpart of MeshOf for the filter bindings, with the same promise: it raises or
    // returns a usable filter.
    return ReceiverOrRaise<MeshFilter>(self);
}

// Goes through GetInstantiatedMesh, so the result can be a different mesh from the one that
// sharedMesh returns. Code that just wants to look at the assigned mesh should use the shared
// getter.
MonoObject* MeshFilter_Get_Custom_PropMesh(MonoObject* self)
{
    return ObjectToScriptingObject(FilterOf(self)->GetInstantiatedMesh());
}

MonoObject* MeshFilter_Get_Custom_PropSharedMesh(MonoObject* self)
{
    // The filter stores a reference by instance ID; Resolve turns it into the native mesh, which
    // is then mapped to its managed object.
    return ObjectToScriptingObject(FilterOf(self)->GetSharedMeshPPtr().Resolve());
}

// The mesh is not resolved: the filter takes the instance ID its wrapper holds.
void MeshFilter_Set_Custom_PropSharedMesh(MonoObject* self, MonoObject* mesh)
{
    FilterOf(self)->SetSharedMesh(PPtr<Mesh>(GetWrapperInstanceID(mesh)));
}

// Ties each managed method name to its native body. The runtime finds an internal call by this
// text, so a name must match the managed declaration to the letter, and the body's parameters must
// match its signature. The UV templates are instantiated here, once per set.
const InternalCallRow kRows[] = {
    Row("ZentroEngine.Mesh::Internal_Create", &Mesh_CUSTOM_Internal_Create),
    Row("ZentroEngine.Mesh::Clear", &Mesh_CUSTOM_Clear),
    Row("ZentroEngine.Mesh::get_vertices", &Mesh_Get_Custom_PropVertices),
    Row("ZentroEngine.Mesh::set_vertices", &Mesh_Set_Custom_PropVertices),
    Row("ZentroEngine.Mesh::get_normals", &Mesh_Get_Custom_PropNormals),
    Row("ZentroEngine.Mesh::set_normals", &Mesh_Set_Custom_PropNormals),
    Row("ZentroEngine.Mesh::get_tangents", &Mesh_Get_Custom_PropTangents),
    Row("ZentroEngine.Mesh::set_tangents", &Mesh_Set_Custom_PropTangents),
    Row("ZentroEngine.Mesh::get_uv", &Mesh_Get_Custom_PropUv<0>),
    Row("ZentroEngine.Mesh::set_uv", &Mesh_Set_Custom_PropUv<0>),
    Row("ZentroEngine.Mesh::get_uv2", &Mesh_Get_Custom_PropUv<1>),
    Row("ZentroEngine.Mesh::set_uv2", &Mesh_Set_Custom_PropUv<1>),
    Row("ZentroEngine.Mesh::INTERNAL_get_bounds", &Mesh_CUSTOM_INTERNAL_get_bounds),
    Row("ZentroEngine.Mesh::INTERNAL_set_bounds", &Mesh_CUSTOM_INTERNAL_set_bounds),
    Row("ZentroEngine.Mesh::get_colors", &Mesh_Get_Custom_PropColors),
    Row("ZentroEngine.Mesh::set_colors", &Mesh_Set_Custom_PropColors),
    Row("ZentroEngine.Mesh::get_colors32", &Mesh_Get_Custom_PropColors32),
    Row("ZentroEngine.Mesh::set_colors32", &Mesh_Set_Custom_PropColors32),
    Row("ZentroEngine.Mesh::INTERNAL_CALL_RecalculateBounds", &Mesh_CUSTOM_INTERNAL_CALL_RecalculateBounds),
    Row("ZentroEngine.Mesh::INTERNAL_CALL_RecalculateNormals", &Mesh_CUSTOM_INTERNAL_CALL_RecalculateNormals),
    Row("ZentroEngine.Mesh::Optimize", &Mesh_CUSTOM_Optimize),
    Row("ZentroEngine.Mesh::get_triangles", &Mesh_Get_Custom_PropTriangles),
    Row("ZentroEngine.Mesh::set_triangles", &Mesh_Set_Custom_PropTriangles),
    Row("ZentroEngine.Mesh::GetTriangles", &Mesh_CUSTOM_GetTriangles),
    Row("ZentroEngine.Mesh::SetTriangles", &Mesh_CUSTOM_SetTriangles),
    Row("ZentroEngine.Mesh::SetTrianglesDontRebuildCollisionTriangles",
        &Mesh_CUSTOM_SetTrianglesDontRebuildCollisionTriangles),
    RawRow("ZentroEngine.Mesh::get_vertexCount", &Mesh_Get_Custom_PropVertexCount),
    Row("ZentroEngine.Mesh::get_subMeshCount", &Mesh_Get_Custom_PropSubMeshCount),
    Row("ZentroEngine.Mesh::set_subMeshCount", &Mesh_Set_Custom_PropSubMeshCount),
    Row("ZentroEngine.Mesh::SetTriangleStrip", &Mesh_CUSTOM_SetTriangleStrip),
    Row("ZentroEngine.Mesh::GetTriangleStrip", &Mesh_CUSTOM_GetTriangleStrip),
    Row("ZentroEngine.Mesh::CombineMeshes", &Mesh_CUSTOM_CombineMeshes),
    Row("ZentroEngine.Mesh::get_boneWeights", &Mesh_Get_Custom_PropBoneWeights),
    Row("ZentroEngine.Mesh::set_boneWeights", &Mesh_Set_Custom_PropBoneWeights),
    Row("ZentroEngine.Mesh::get_bindposes", &Mesh_Get_Custom_PropBindposes),
    Row("ZentroEngine.Mesh::set_bindposes", &Mesh_Set_Custom_PropBindposes),
    Row("ZentroEngine.MeshFilter::get_mesh", &MeshFilter_Get_Custom_PropMesh),
    RawRow("ZentroEngine.MeshFilter::get_sharedMesh", &MeshFilter_Get_Custom_PropSharedMesh),
    Row("ZentroEngine.MeshFilter::set_sharedMesh", &MeshFilter_Set_Custom_PropSharedMesh),
};
}

// The way out of this file for the table; everything else sits in the unnamed namespace. The rows
// have static storage, so a view of them remains valid after the call.
InternalCallRows GetMeshBindings()
{
    return Rows(kRows);
}
