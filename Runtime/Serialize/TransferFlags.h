#pragma once
// The option word of a transfer pass and the meta flags that travel with every transferred field.

#include <cstdint>

// Given when a functor is made; read by the class routines and the primitives.
enum TransferOptions : int32_t
{
    kNoTransferOptions = 0,
    // References are (m_FileID, m_PathID) of the file being read or written, converted from and to
    // instance IDs by the persistent manager.
    kFileReferences = 0x1,
    // Type-tree building: nodes whose meta flags hold kNoTypeTreeIndexFlag get index -1.
    kTypeTreeSkipsFlaggedIndices = 0x20,
    // Set on every read from a serialized file.
    kReadFromSerializedFile = 0x100,
    // Copying between live objects (cloning): class routines leave out their hierarchy links.
    kCopyingLiveObjects = 0x4000,
    // The object is read on the loading thread.
    kLoadingThreadRead = 0x800000,
    // The file is the built-in resources file.
    kBuiltinResourcesFile = 0x1000000,
    // The option word of the unused-asset collector's reference pass.
    kUnusedAssetCollectorPass = 0x2002000,
};

// Stored in type-tree nodes and pushed by the reference-remapping pass; the byte passes ignore
// them. Values without a meaning here (1, 16 ...) belong to the editor that made the data and are
// carried unchanged.
enum TransferMetaFlags : int32_t
{
    kNoTransferFlags = 0,
    // Carried on the array of every string and on both fields of a reference.
    kEditorFieldFlag = 0x1,
    // A reference that the ID collector follows.
    kCollectReferenceFlag = 0x40,
    // The node gets no index when the options hold kTypeTreeSkipsFlaggedIndices.
    kNoTypeTreeIndexFlag = 0x1000,
    // The data are padded to a multiple of 4 bytes after this field.
    kAlignBytesFlag = 0x4000,
    // Some descendant of this node is followed by padding.
    kAnyChildUsesAlignBytesFlag = 0x8000,
    // Set on every "Vector3f" node.
    kVector3fNodeFlag = 0x200000,
};
