#pragma once
// Builds one mesh from one submesh of each of several meshes: vertices concatenated (optionally
// transformed), every channel of any input filled for all vertices, skin and bind poses appended
// with re-based bone indices, indices as one submesh or one per input.

#include <vector>

#include "Runtime/Math/Matrix4x4f.h"

class Mesh;

struct CombineItem
{
    Mesh* mesh = nullptr; // null: skipped everywhere
    int submesh = 0;
    Matrix4x4f transform;
};

namespace MeshCombiner
{
// On an error nothing is combined and the output keeps its data (its skin caches are cleared).
void CombineMeshes(const std::vector<CombineItem>& items, Mesh& output, bool mergeSubMeshes, bool useMatrices);
}
