#pragma once
// Memory labels: every allocation names what its memory is for, and the label picks the
// allocator that serves it. Labels 0-72 are the named labels, 73 separates them from their
// temporary twins (label k + 74 is the temporary twin of label k), labels above 146 are custom.

#include <cstdint>

#define ZENTRO_MEMORY_LABELS(X) \
    X(Default) \
    X(Permanent) \
    X(NewDelete) \
    X(MallocFree) \
    X(PVS) \
    X(DynamicGeometry) \
    X(VertexData) \
    X(ImmediateGeometry) \
    X(Geometry) \
    X(BatchedGeometry) \
    X(Particles) \
    X(Texture) \
    X(TextureCache) \
    X(Animation) \
    X(Audio) \
    X(AudioData) \
    X(AudioProcessing) \
    X(Font) \
    X(Physics) \
    X(Serialization) \
    X(IO) \
    X(IO2) \
    X(ThreadStack) \
    X(TextAsset) \
    X(GarbageCollector) \
    X(GLib) \
    X(GLibImage) \
    X(Mono) \
    X(MonoCode) \
    X(BaseObject) \
    X(Resource) \
    X(Renderer) \
    X(Transform) \
    X(File) \
    X(TempOverflow) \
    X(Network) \
    X(WebCam) \
    X(Profiler) \
    X(MemoryProfiler) \
    X(MemoryProfilerString) \
    X(Skinning) \
    X(Terrain) \
    X(Shadow) \
    X(STL) \
    X(DynamicArray) \
    X(UTF16String) \
    X(Utility) \
    X(PoolAlloc) \
    X(Navigation) \
    X(AssetServerCache) \
    X(TypeTree) \
    X(ScriptManager) \
    X(EditorGui) \
    X(EditorUtility) \
    X(VersionControl) \
    X(UndoBuffer) \
    X(AssetDatabase) \
    X(WiiDefault1) \
    X(WiiDefault2) \
    X(WiiRVLAux1) \
    X(WiiRVLAux2) \
    X(WiiRenderTexture) \
    X(WiiStrapReminder) \
    X(WiiHBM) \
    X(WiiMovie) \
    X(WiiInput) \
    X(WiiNand) \
    X(WiiVI) \
    X(WiiSkinning) \
    X(WiiPThreads) \
    X(PS3VideoMemory) \
    X(PS3RingBuffers) \
    X(PS3RSXBuffers)

enum MemoryLabel : int32_t
{
#define ZENTRO_LABEL_ENUM(name) kMem##name,
    ZENTRO_MEMORY_LABELS(ZENTRO_LABEL_ENUM)
#undef ZENTRO_LABEL_ENUM
    kMemLabelSeparator, // 73: never used for allocations
#define ZENTRO_LABEL_ENUM(name) kMem##name##Temp,
    ZENTRO_MEMORY_LABELS(ZENTRO_LABEL_ENUM)
#undef ZENTRO_LABEL_ENUM
    kMemLabelCount, // 147: first custom label; has no allocator unless one is registered
    kMemTempAlloc = kMemDefaultTemp,
};

static_assert(kMemLabelSeparator == 73 && kMemDefaultTemp == 74 && kMemPS3RSXBuffersTemp == 146);
constexpr int kNamedMemoryLabelCount = 73;

constexpr bool IsTemporaryLabel(int32_t label) { return label > kMemLabelSeparator && label < kMemLabelCount; }

// The label's name, as the out-of-memory report shows it ("DefaultTemp", "MemLabelSeperator");
// "Custom" for labels above 146.
const char* GetMemoryLabelName(int32_t label);
