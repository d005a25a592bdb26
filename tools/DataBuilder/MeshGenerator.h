#pragma once
// Makes the geometry of a content file's Mesh asset from its "mesh" object: a generated shape
// ({"shape": "cube" | "sphere" | "cylinder" | "capsule" | "plane" | "ramp", with its sizes and
// segment counts}) or vertex lists ({"vertices": [[x, y, z], ...], "normals", "uv", "uv2",
// "colors": [[r, g, b, a] bytes], "submeshes": [{"triangles": [...]} or {"strip": [...]}],
// "boneWeights": [{"weights": [...], "bones": [...]}], "bindposes": [[16 floats, column by column]]}),
// and "compression" (0-3) and "usageFlags". Throws ContentError naming the file, line and field.

#include <nlohmann/json_fwd.hpp>

#include <string>

class ContentFile;
class Mesh;

void GenerateMesh(Mesh& mesh, const nlohmann::json& description, const ContentFile& file, const std::string& pointer);
