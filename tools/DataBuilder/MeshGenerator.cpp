/*
 * Builds a mesh from a JSON description, either as a generated shape or from written vertex lists.
 * Both ways fill a Geometry and a set of index lists, and one shared tail hands these to the Mesh
 * along with the second uv set, colours, bind poses, bone weights and flags. The generators append
 * to the Geometry, so a shape can be put together from parts, as the cylinder is from a Lathe and
 * two Discs. Values are checked as they are read, and a bad one leaves through Fail with a pointer
 * to it. Some checks run after the mesh has begun to change, so a throw can leave it partly
 * filled.
 */
#include "tools/DataBuilder/MeshGenerator.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Runtime/Filters/Mesh/Mesh.h"
#include "tools/DataBuilder/ContentFile.h"

using nlohmann::json;

namespace
{
constexpr float kPi = 3.14159265358979f;

[[noreturn]] void Fail(const ContentFile& file, const std::string& pointer, const std::string& message)
{
    throw ContentError{file.Error(pointer, message)};
}

// Parallel arrays: entry i of positions, normals and uv describes vertex i. The shape generators
// fill all three through Add; the vertex-list path may leave normals or uv empty, which the tail
// of GenerateMesh takes as "not given".
struct Geometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uv;
    std::vector<uint32_t> triangles;

    // Returns the new vertex's index, counted over the whole Geometry, so it can go straight into
    // triangles.
    uint32_t Add(const Vector3f& p, const Vector3f& n, const Vector2f& t)
    {
        positions.push_back(p);
        normals.push_back(n);
        uv.push_back(t);
        return static_cast<uint32_t>(positions.size() - 1);
    }
    // A quad a-b-c-d (counter-clockwise seen from its front) as two triangles.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { triangles.insert(triangles.end(), {a, b, c, a, c, d}); }
};

// An absent key gives the fallback, but a key that is present with another kind of value, null
// included, is an error.
float Number(const json& object, const char* key, float fallback, const ContentFile& file, const std::string& pointer)
{
    auto found = object.find(key);
    if (found == object.end())
        return fallback;
    if (!found->is_number())
        Fail(file, pointer + "/" + key, "expected a number");
    return found->get<float>();
}

// Both bounds are inclusive. The range is tested on the 64-bit value before it is narrowed to int,
// so 4294967297 is refused and not wrapped to 1. A number written as 5.0 is a float to the JSON
// library and is refused too.
int Count(const json& object, const char* key, int fallback, int low, int high, const ContentFile& file,
          const std::string& pointer)
{
    auto found = object.find(key);
    if (found == object.end())
        return fallback;
    if (!found->is_number_integer() || found->get<int64_t>() < low || found->get<int64_t>() > high)
        Fail(file, pointer + "/" + key, "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return found->get<int>();
}

// A grid in the x-z plane facing +y, centred on the origin.
void Plane(Geometry& g, float width, float depth, int segments, float slope)
{
    // Indices below are offsets from here, so the grid may follow vertices already in g.
    const uint32_t first = static_cast<uint32_t>(g.positions.size());
    // The surface climbs by slope for each unit of depth, from y = 0 at the -z edge to rise at the
    // +z edge. The normal is square to the direction (0, rise, depth): slope 0.5 and depth 10 give
    // rise 5, length 11.18 and normal (0, 0.894, -0.447). Slope 0 gives (0, 1, 0).
    const float rise = slope * depth;
    const float length = std::sqrt(depth * depth + rise * rise);
    const Vector3f normal(0.0f, depth / length, -rise / length);
    // Running to segments inclusive makes segments + 1 vertices a side: 10 segments give 121
    // vertices for 100 cells.
    for (int z = 0; z <= segments; ++z)
        for (int x = 0; x <= segments; ++x)
        {
            const float u = static_cast<float>(x) / segments, v = static_cast<float>(z) / segments;
            g.Add(Vector3f((u - 0.5f) * width, v * rise, (v - 0.5f) * depth), normal, Vector2f(u, v));
        }
    for (int z = 0; z < segments; ++z)
        for (int x = 0; x < segments; ++x)
        {
            // Vertices lie row by row along x, so the neighbour one step up in z is segments + 1
            // further on. With 10 segments, the cell x = 2, z = 1 has a = first + 13 and c = first
            // + 24. Going a, c, c + 1, a + 1 turns the front towards +y.
            const uint32_t a = first + static_cast<uint32_t>(z * (segments + 1) + x);
            const uint32_t c = a + static_cast<uint32_t>(segments + 1);
            g.Quad(a, c, c + 1, a + 1);
        }
}

// Each face gets its own four vertices, 24 in all, because a corner shared by three faces could
// hold only one normal and the edges would be shaded round.
void Cube(Geometry& g, float size)
{
    const float h = size * 0.5f;
    // In each row, u cross v equals the normal. That keeps the a-b-c-d order below
    // counter-clockwise from outside; a row that breaks it would turn its face inside out.
    const Vector3f axes[6][3] = {
        // normal, u direction, v direction
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)}, {Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)}, {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
        {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},  {Vector3f(0, 0, -1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)},
    };
    for (const auto& face : axes)
    {
        const Vector3f n = face[0], u = face[1], v = face[2];
        // The normal moves to the face and u and v to its corner: for the first face and size 1
        // this is (0.5, -0.5, 0.5).
        const uint32_t a = g.Add((n - u - v) * h, n, Vector2f(0, 0));
        const uint32_t b = g.Add((n + u - v) * h, n, Vector2f(1, 0));
        const uint32_t c = g.Add((n + u + v) * h, n, Vector2f(1, 1));
        const uint32_t d = g.Add((n - u + v) * h, n, Vector2f(0, 1));
        g.Quad(a, b, c, d);
    }
}

// A surface of revolution around y: profile points (radius, height, normal radius, normal y, v).
void Lathe(Geometry& g, const std::vector<std::array<float, 5>>& profile, int segments)
{
    // The profile must run from bottom to top: the quads below join each ring to the next one, and
    // a profile running downwards would make them face the axis.
    const uint32_t first = static_cast<uint32_t>(g.positions.size());
    // The last vertex of a ring falls where the first one does, up to rounding, but has u = 1
    // where the first has u = 0. Sharing one vertex would squeeze the whole texture backwards into
    // the last segment.
    for (const auto& p : profile)
        for (int s = 0; s <= segments; ++s)
        {
            const float angle = 2.0f * kPi * static_cast<float>(s) / segments;
            const float c = std::cos(angle), sn = std::sin(angle);
            g.Add(Vector3f(p[0] * c, p[1], p[0] * sn), Vector3f(p[2] * c, p[3], p[2] * sn),
                  Vector2f(static_cast<float>(s) / segments, p[4]));
        }
    // Written as r + 1 < size because size - 1 would wrap round for an empty profile. A ring holds
    // segments + 1 vertices, hence the stride.
    for (size_t r = 0; r + 1 < profile.size(); ++r)
        for (int s = 0; s < segments; ++s)
        {
            const uint32_t a = first + static_cast<uint32_t>(r * (segments + 1) + s);
            const uint32_t b = a + static_cast<uint32_t>(segments + 1);
            g.Quad(a, b, b + 1, a + 1);
        }
}

// Makes a half-circle profile from pole to pole and lets Lathe turn it. A capsule is the same
// sphere with its halves moved apart by stretch: radius 0.5 and height 2 give stretch 0.5, so the
// poles lie at y = -1 and y = 1.
void Sphere(Geometry& g, float radius, int segments, int rings, float stretch)
{
    std::vector<std::array<float, 5>> profile;
    for (int r = 0; r <= rings; ++r)
    {
        // At the poles the ring has no radius, so its vertices share one place and one triangle of
        // each quad there has no area.
        const float theta = kPi * static_cast<float>(r) / rings; // from the bottom pole
        const float y = -std::cos(theta), ring = std::sin(theta);
        // Rings up to the middle one move down and the others up, so the single band between them
        // spans the straight part. With 12 rings, 0 to 6 go down and 7 to 12 go up.
        const float offset = stretch * (r <= rings / 2 ? -1.0f : 1.0f);
        profile.push_back({ring * radius, y * radius + offset, ring, y, static_cast<float>(r) / rings});
    }
    Lathe(g, profile, segments);
}

// A fan around a centre vertex. It has vertices of its own, with vertical normals, so a cylinder
// keeps a sharp edge between cap and side.
void Disc(Geometry& g, float radius, float y, bool up, int segments)
{
    const Vector3f n(0.0f, up ? 1.0f : -1.0f, 0.0f);
    const uint32_t centre = g.Add(Vector3f(0, y, 0), n, Vector2f(0.5f, 0.5f));
    // Taken after the centre is added, so first is the first rim vertex.
    const uint32_t first = static_cast<uint32_t>(g.positions.size());
    for (int s = 0; s <= segments; ++s)
    {
        const float angle = 2.0f * kPi * static_cast<float>(s) / segments;
        g.Add(Vector3f(radius * std::cos(angle), y, radius * std::sin(angle)), n,
              Vector2f(0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle)));
    }
    for (int s = 0; s < segments; ++s)
    {
        const uint32_t a = first + static_cast<uint32_t>(s), b = a + 1;
        // The rim runs from +x towards +z, which is clockwise seen from above, so the upper face
        // needs b before a.
        if (up)
            g.triangles.insert(g.triangles.end(), {centre, b, a});
        else
            g.triangles.insert(g.triangles.end(), {centre, a, b});
    }
}

// The description must contain "shape": the const operator[] may not be used on a missing key.
// Size keys the chosen shape doesn't use are ignored.
void Shape(Geometry& g, const json& d, const ContentFile& file, const std::string& pointer)
{
    const std::string shape = d["shape"].is_string() ? d["shape"].get<std::string>() : "";
    const bool round = shape == "sphere" || shape == "capsule" || shape == "cylinder";
    // Read only for the round shapes, because the plane uses the same key with another default and
    // lower limit. Three is the fewest sides that enclose any space.
    const int segments = round ? Count(d, "segments", 16, 3, 128, file, pointer) : 0;
    // The capsule rounds an odd ring count down to an even one, 7 to 6, so that a ring lies
    // exactly on the equator where the halves part.
    if (shape == "cube")
        Cube(g, Number(d, "size", 1.0f, file, pointer));
    else if (shape == "plane" || shape == "ramp")
        Plane(g, Number(d, "width", 10.0f, file, pointer), Number(d, "depth", 10.0f, file, pointer),
              Count(d, "segments", 10, 1, 128, file, pointer), shape == "ramp" ? Number(d, "slope", 0.5f, file, pointer) : 0.0f);
    else if (shape == "sphere")
        Sphere(g, Number(d, "radius", 0.5f, file, pointer), segments, Count(d, "rings", 12, 2, 128, file, pointer), 0.0f);
    else if (shape == "capsule")
        Sphere(g, Number(d, "radius", 0.5f, file, pointer), segments, 2 * (Count(d, "rings", 12, 2, 128, file, pointer) / 2),
               Number(d, "height", 2.0f, file, pointer) * 0.5f - Number(d, "radius", 0.5f, file, pointer));
    else if (shape == "cylinder")
    {
        const float radius = Number(d, "radius", 0.5f, file, pointer), h = Number(d, "height", 2.0f, file, pointer) * 0.5f;
        // Two profile points with the same horizontal normal make the side; v runs from 0 at the
        // bottom to 1 at the top.
        Lathe(g, {{radius, -h, 1, 0, 0}, {radius, h, 1, 0, 1}}, segments);
        Disc(g, radius, h, true, segments);
        Disc(g, radius, -h, false, segments);
    }
    else
        Fail(file, pointer + "/shape", "expected one of cube, sphere, cylinder, capsule, plane, ramp");
}

// The length must be exactly N. A wrong length is reported at the array, a wrong element at its
// own index.
template <size_t N>
std::array<float, N> Floats(const json& value, const ContentFile& file, const std::string& pointer)
{
    if (!value.is_array() || value.size() != N)
        Fail(file, pointer, "expected an array of " + std::to_string(N) + " numbers");
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i)
    {
        if (!value[i].is_number())
            Fail(file, pointer + "/" + std::to_string(i), "expected a number");
        out[i] = value[i].get<float>();
    }
    return out;
}

// Each index is checked against the vertex count here, before the mesh sees it. The kind is tested
// first, so that a text gives a ContentError and not the JSON library's own exception. An empty
// array passes and gives no indices.
std::vector<uint32_t> Indices(const json& value, size_t vertexCount, const ContentFile& file, const std::string& pointer)
{
    if (!value.is_array())
        Fail(file, pointer, "expected an array of vertex indices");
    std::vector<uint32_t> out;
    for (size_t i = 0; i < value.size(); ++i)
    {
        if (!value[i].is_number_integer() || value[i].get<int64_t>() < 0 ||
            static_cast<uint64_t>(value[i].get<int64_t>()) >= vertexCount)
            Fail(file, pointer + "/" + std::to_string(i), "expected a vertex index below " + std::to_string(vertexCount));
        out.push_back(value[i].get<uint32_t>());
    }
    return out;
}

// Reads an optional per-vertex list, with make turning each N floats into a T. An absent key gives
// an empty vector; a present one must have count entries, and count is at least 1 here, so an
// empty result means the key was left out.
template <class T, size_t N, class Make>
std::vector<T> List(const json& d, const char* key, size_t count, const ContentFile& file, const std::string& pointer,
                    Make make)
{
    std::vector<T> out;
    auto found = d.find(key);
    if (found == d.end())
        return out;
    if (!found->is_array() || found->size() != count)
        Fail(file, pointer + "/" + key, "expected an array of " + std::to_string(count) + " entries, one per vertex");
    for (size_t i = 0; i < count; ++i)
        out.push_back(make(Floats<N>((*found)[i], file, pointer + "/" + key + "/" + std::to_string(i))));
    return out;
}
}

void GenerateMesh(Mesh& mesh, const json& d, const ContentFile& file, const std::string& pointer)
{
    if (!d.is_object())
        Fail(file, pointer, "expected an object describing the mesh");
    // Checked before anything is built, so a misspelt key is an error and not a silent default. A
    // new key must be added here as well as where it is read.
    static const char* const kKeys[] = {"shape", "size", "width", "depth", "slope", "radius", "height", "segments",
                                        "rings", "vertices", "normals", "uv", "uv2", "colors", "submeshes",
                                        "boneWeights", "bindposes", "compression", "usageFlags"};
    for (auto it = d.begin(); it != d.end(); ++it)
        if (std::find(std::begin(kKeys), std::end(kKeys), it.key()) == std::end(kKeys))
            Fail(file, pointer + "/" + it.key(), "'" + it.key() + "' is not a key of a mesh description");

    Geometry g;
    std::vector<std::vector<uint32_t>> submeshes;
    // strips[s] tells whether submeshes[s] is a strip or a triangle list; the two grow together.
    std::vector<bool> strips;
    if (d.contains("shape"))
    {
        Shape(g, d, file, pointer);
        submeshes.push_back(g.triangles);
        strips.push_back(false);
    }
    else
    {
        // A missing key becomes a null value, which fails the array test below and so gets the
        // same message as a wrong kind. The conditional yields a temporary, which the const
        // reference keeps alive.
        const json& vertices = d.contains("vertices") ? d["vertices"] : json();
        // The message has the limit written out, so it must be changed along with kMaxVertices.
        if (!vertices.is_array() || vertices.empty() || vertices.size() > Mesh::kMaxVertices)
            Fail(file, pointer + "/vertices", "expected an array of 1 to 65535 vertices");
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            const auto p = Floats<3>(vertices[i], file, pointer + "/vertices/" + std::to_string(i));
            g.positions.emplace_back(p[0], p[1], p[2]);
        }
        const size_t n = g.positions.size();
        g.normals = List<Vector3f, 3>(d, "normals", n, file, pointer, [](auto v) { return Vector3f(v[0], v[1], v[2]); });
        g.uv = List<Vector2f, 2>(d, "uv", n, file, pointer, [](auto v) { return Vector2f(v[0], v[1]); });
        if (!d.contains("submeshes") || !d["submeshes"].is_array() || d["submeshes"].empty())
            Fail(file, pointer + "/submeshes", "expected an array of submeshes, each {\"triangles\": [...]} or {\"strip\": [...]}");
        for (size_t s = 0; s < d["submeshes"].size(); ++s)
        {
            const json& sub = d["submeshes"][s];
            const std::string subPointer = pointer + "/submeshes/" + std::to_string(s);
            const bool strip = sub.is_object() && sub.contains("strip");
            // Exactly one key is allowed, so a submesh with both "triangles" and "strip" is
            // refused.
            if (!sub.is_object() || sub.size() != 1 || (!strip && !sub.contains("triangles")))
                Fail(file, subPointer, "expected {\"triangles\": [...]} or {\"strip\": [...]}");
            submeshes.push_back(Indices(strip ? sub["strip"] : sub["triangles"], n, file, subPointer + (strip ? "/strip" : "/triangles")));
            strips.push_back(strip);
            // A strip may have any number of indices, as each one after the second continues it.
            if (!strip && submeshes.back().size() % 3 != 0)
                Fail(file, subPointer + "/triangles", "expected a multiple of 3 indices");
        }
    }

    const size_t n = g.positions.size();
    mesh.SetVertices(g.positions.data(), n);
    if (!g.normals.empty())
        mesh.SetNormals(g.normals.data(), n);
    if (!g.uv.empty())
        mesh.SetUv(0, g.uv.data(), n);
    // Read for shapes as well, where the list must match the generated vertices: a cube needs 24
    // entries. The same goes for the colours and bone weights.
    const std::vector<Vector2f> uv2 = List<Vector2f, 2>(d, "uv2", n, file, pointer, [](auto v) { return Vector2f(v[0], v[1]); });
    if (!uv2.empty())
        mesh.SetUv(1, uv2.data(), n);
    const std::vector<ColorRGBA32> colors = List<ColorRGBA32, 4>(d, "colors", n, file, pointer, [](auto v) {
        // Clamped before the cast, since converting an out-of-range float to uint8_t is undefined.
        // Fractions are cut off: 300 becomes 255, -5 becomes 0 and 127.9 becomes 127.
        auto byte = [](float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 255.0f)); };
        return ColorRGBA32{byte(v[0]), byte(v[1]), byte(v[2]), byte(v[3])};
    });
    if (!colors.empty())
        mesh.SetColors32(colors.data(), n);
    mesh.SetSubMeshCount(static_cast<int64_t>(submeshes.size()));
    for (size_t s = 0; s < submeshes.size(); ++s)
        mesh.SetIndices(submeshes[s].data(), static_cast<int64_t>(submeshes[s].size()), static_cast<int64_t>(s),
                        strips[s] ? kIndicesAreStrip : 0);
    // Follows SetIndices because the normals are worked out from the triangles. Shapes bring their
    // own, so this serves vertex lists without "normals".
    if (g.normals.empty())
        mesh.RecalculateNormals();

    // Must come before the bone weights, whose bone indices are checked against the mesh's
    // bind-pose count.
    if (auto bindposes = d.find("bindposes"); bindposes != d.end())
    {
        if (!bindposes->is_array())
            Fail(file, pointer + "/bindposes", "expected an array of matrices");
        std::vector<Matrix4x4f> poses;
        for (size_t i = 0; i < bindposes->size(); ++i)
        {
            const auto m = Floats<16>((*bindposes)[i], file, pointer + "/bindposes/" + std::to_string(i));
            poses.emplace_back();
            std::copy(m.begin(), m.end(), poses.back().m_Data);
        }
        mesh.SetBindposes(poses.data(), poses.size());
    }
    if (auto weights = d.find("boneWeights"); weights != d.end())
    {
        const std::string weightsPointer = pointer + "/boneWeights";
        if (!weights->is_array() || weights->size() != n)
            Fail(file, weightsPointer, "expected one entry per vertex (" + std::to_string(n) + ")");
        std::vector<BoneInfluence> skin(n);
        // With no bind poses this is 0, and every bone index is refused.
        const size_t poseCount = mesh.GetBindPose().size();
        for (size_t i = 0; i < n; ++i)
        {
            const json& entry = (*weights)[i];
            const std::string at = weightsPointer + "/" + std::to_string(i);
            // The order matters: the keys are known to exist before operator[] reads them. The
            // limit of 4 keeps k inside the weight and boneIndex slots below.
            if (!entry.is_object() || !entry.contains("weights") || !entry.contains("bones") || !entry["weights"].is_array() ||
                !entry["bones"].is_array() || entry["weights"].size() != entry["bones"].size() || entry["weights"].empty() ||
                entry["weights"].size() > 4)
                Fail(file, at, "expected {\"weights\": [1 to 4 numbers], \"bones\": [as many bone indices]}");
            for (size_t k = 0; k < entry["weights"].size(); ++k)
            {
                if (!entry["weights"][k].is_number() || !entry["bones"][k].is_number_integer() ||
                    entry["bones"][k].get<int64_t>() < 0 || static_cast<size_t>(entry["bones"][k].get<int64_t>()) >= poseCount)
                    Fail(file, at, "expected numeric weights and bone indices below the bind-pose count " + std::to_string(poseCount));
                // Weights are stored as written, without scaling them to a sum of 1. Slots after
                // the entry's last weight keep their initial values.
                skin[i].weight[k] = entry["weights"][k].get<float>();
                skin[i].boneIndex[k] = entry["bones"][k].get<int32_t>();
            }
        }
        mesh.SetBoneWeights(skin.data(), n);
    }
    mesh.SetMeshCompression(static_cast<uint8_t>(Count(d, "compression", 0, 0, 3, file, pointer)));
    mesh.SetMeshUsageFlags(Count(d, "usageFlags", 0, 0, 0x7FFFFFFF, file, pointer));
    mesh.RecalculateBounds();
}
