// Mesh cooking into the kit's stream format, and the convex and triangle meshes made from it.

#include <btBulletCollisionCommon.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitMeshes.h"

namespace
{
// The first four bytes of every cooked stream. ReadCooked compares them before it reads a single
// count, so data of another sort is turned away at once.
constexpr char kMagic[4] = {'Z', 'K', 'C', 'M'};
// The format's 16-bit triangles address at most this many points.
constexpr uint32_t kMaxPoints = 65535;
// A ceiling on the count a stream may claim: 1 << 24 is 16777216 triangles, about 100 MB of
// indices at 6 bytes each. ReadCooked tests it before it sizes its arrays.
constexpr uint32_t kMaxTriangles = 1u << 24;

// Callers that don't want a message pass null, so the failure paths can report without testing the
// pointer themselves.
void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

// Reads the points without a null test, so both cooking functions check the pointer first. NaN and
// infinity have to be caught here because the later distance and volume comparisons give no useful
// answer for them.
bool PointsFinite(const PhysicsKitMeshDesc& desc)
{
    for (uint32_t i = 0; i < desc.pointCount * 3; ++i)
    {
        if (!std::isfinite(desc.points[i]))
            return false;
    }
    return true;
}

// Points are packed as x, y, z without padding: index 2 reads floats 6, 7 and 8. There is no range
// check, so the index must already be known to lie below the point count.
btVector3 Point(const float* points, uint32_t index)
{
    return btVector3(points[index * 3], points[index * 3 + 1], points[index * 3 + 2]);
}

// The header takes 20 bytes: the magic and four 32-bit values. ReadCooked reads those four as one
// block, so their order here and its unpacking there must change together, along with the version.
void WriteHeader(PhysicsKitStream& stream, uint32_t kind, uint32_t points, uint32_t triangles)
{
    stream.StoreBuffer(kMagic, 4);
    stream.StoreDword(kPhysicsKitCookedVersion);
    stream.StoreDword(kind);
    stream.StoreDword(points);
    stream.StoreDword(triangles);
}

// Points come first, then indices, with nothing between them; the lengths follow from the header's
// counts. A tetrahedron with 4 points and 4 triangles takes 48 + 24 bytes after the header.
void WriteBody(PhysicsKitStream& stream, const std::vector<float>& points, const std::vector<uint16_t>& triangles)
{
    if (!points.empty())
        stream.StoreBuffer(points.data(), points.size() * sizeof(float));
    if (!triangles.empty())
        stream.StoreBuffer(triangles.data(), triangles.size() * sizeof(uint16_t));
}

// Reads a cooked mesh of the given kind: header, points and triangles, each checked before use.
bool ReadCooked(PhysicsKitStream& stream, uint32_t wantedKind, std::vector<float>& points,
                std::vector<uint16_t>& triangles, std::string* error)
{
    char magic[4];
    if (!stream.ReadBuffer(magic, 4) || std::memcmp(magic, kMagic, 4) != 0)
    {
        SetError(error, "the cooked stream does not start with \"ZKCM\"");
        return false;
    }
    // One 16-byte read stands for the four StoreDword calls of WriteHeader, which store each
    // value's bytes as they lie in memory.
    uint32_t header[4];
    if (!stream.ReadBuffer(header, sizeof(header)))
    {
        SetError(error, "the cooked stream ends inside its header");
        return false;
    }
    const uint32_t version = header[0], kind = header[1], pointCount = header[2], triangleCount = header[3];
    if (version != kPhysicsKitCookedVersion)
    {
        SetError(error, "cooked stream version: expected 1, found " + std::to_string(version));
        return false;
    }
    if (kind != wantedKind)
    {
        SetError(error, "cooked stream kind: expected " + std::to_string(wantedKind) + ", found " + std::to_string(kind));
        return false;
    }
    // The counts come from the stream, so they are bounded before they decide how much memory is
    // allocated. A triangle mesh with no points gets past this test, but as it must have a
    // triangle, its indices cannot pass the check below.
    if (pointCount > kMaxPoints || triangleCount > kMaxTriangles || (wantedKind == kPhysicsKitCookedConvex && pointCount < 4) ||
        triangleCount == 0)
    {
        SetError(error, "cooked stream counts: " + std::to_string(pointCount) + " points, " + std::to_string(triangleCount) +
                            " triangles are out of range");
        return false;
    }
    points.resize(static_cast<size_t>(pointCount) * 3);
    triangles.resize(static_cast<size_t>(triangleCount) * 3);
    if (!stream.ReadBuffer(points.data(), points.size() * sizeof(float)) ||
        !stream.ReadBuffer(triangles.data(), triangles.size() * sizeof(uint16_t)))
    {
        SetError(error, "the cooked stream ends before its " + std::to_string(pointCount) + " points and " +
                            std::to_string(triangleCount) + " triangles");
        return false;
    }
    for (float value : points)
    {
        if (!std::isfinite(value))
        {
            SetError(error, "the cooked stream holds a non-finite point");
            return false;
        }
    }
    // Point does no range check, and the collision library is handed these indices as they are, so
    // every one is tested here. With 8 points, 7 is the highest index accepted.
    for (uint16_t index : triangles)
    {
        if (index >= pointCount)
        {
            SetError(error, "cooked triangle index " + std::to_string(index) + " is not below the point count " +
                                std::to_string(pointCount));
            return false;
        }
    }
    return true;
}
}

// ---------------------------------------------------------------- stream

uint8_t PhysicsKitStream::ReadByte()
{
    // The failure flag is or-ed in, so a later successful read doesn't clear it here, and one look
    // after a run of typed reads covers them all. The other typed readers work the same way.
    uint8_t value;
    m_ReadFailed |= !ReadBuffer(&value, sizeof(value));
    return value;
}
uint16_t PhysicsKitStream::ReadWord()
{
    uint16_t value;
    m_ReadFailed |= !ReadBuffer(&value, sizeof(value));
    return value;
}
uint32_t PhysicsKitStream::ReadDword()
{
    uint32_t value;
    m_ReadFailed |= !ReadBuffer(&value, sizeof(value));
    return value;
}
float PhysicsKitStream::ReadFloat()
{
    float value;
    m_ReadFailed |= !ReadBuffer(&value, sizeof(value));
    return value;
}
double PhysicsKitStream::ReadDouble()
{
    double value;
    m_ReadFailed |= !ReadBuffer(&value, sizeof(value));
    return value;
}
// The typed writers pass the value's own bytes to StoreBuffer, so the stream holds the byte order
// of the machine that wrote it, and the typed readers expect the same.
void PhysicsKitStream::StoreByte(uint8_t value)
{
    StoreBuffer(&value, sizeof(value));
}
void PhysicsKitStream::StoreWord(uint16_t value)
{
    StoreBuffer(&value, sizeof(value));
}
void PhysicsKitStream::StoreDword(uint32_t value)
{
    StoreBuffer(&value, sizeof(value));
}
void PhysicsKitStream::StoreFloat(float value)
{
    StoreBuffer(&value, sizeof(value));
}
void PhysicsKitStream::StoreDouble(double value)
{
    StoreBuffer(&value, sizeof(value));
}

// ---------------------------------------------------------------- cooking

bool PhysicsKitCookConvexMesh(const PhysicsKitMeshDesc& desc, PhysicsKitStream& stream, std::string* error)
{
    if (desc.points == nullptr || desc.pointCount == 0)
    {
        SetError(error, "a convex mesh needs at least four points that do not lie in one plane, found none");
        return false;
    }
    if (!PointsFinite(desc))
    {
        SetError(error, "a position is not finite");
        return false;
    }
    btConvexHullComputer hull;
    // The stride of 12 bytes is three packed floats. The two zeros ask for no shrinking, so the
    // hull passes through the outermost points.
    hull.compute(desc.points, 12, static_cast<int>(desc.pointCount), 0.0f, 0.0f);
    std::vector<float> points;
    std::vector<uint16_t> triangles;
    // The hull computer works on a fixed-point copy of the points; each hull vertex is put back on
    // the input point it came from, so the hull keeps the exact corners.
    for (int i = 0; i < hull.vertices.size(); ++i)
    {
        uint32_t nearest = 0;
        btScalar best = SIMD_INFINITY;
        for (uint32_t j = 0; j < desc.pointCount; ++j)
        {
            // Squared lengths are enough to find the nearest point. The strict comparison below
            // keeps the lowest index when two input points are equally near, so duplicates give a
            // repeatable result.
            const btScalar distance = (Point(desc.points, j) - hull.vertices[i]).length2();
            if (distance < best)
            {
                best = distance;
                nearest = j;
            }
        }
        // Points are added in the order of the hull's vertices, so the vertex numbers its edges
        // carry are valid indices into this array without any remapping.
        points.push_back(desc.points[nearest * 3]);
        points.push_back(desc.points[nearest * 3 + 1]);
        points.push_back(desc.points[nearest * 3 + 2]);
    }
    // Each face is a fan around its first vertex.
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        const int origin = first->getSourceVertex();
        // The walk stops at the edge that returns to the origin, so a face of n corners gives n -
        // 2 triangles. For a face 0, 1, 2, 3 it starts at edge 1-2 and adds (0, 1, 2), then (0, 2,
        // 3), and ends at edge 3-0.
        while (edge->getTargetVertex() != origin)
        {
            triangles.push_back(static_cast<uint16_t>(origin));
            triangles.push_back(static_cast<uint16_t>(edge->getSourceVertex()));
            triangles.push_back(static_cast<uint16_t>(edge->getTargetVertex()));
            edge = edge->getNextEdgeOfFace();
        }
    }
    double volume = 0.0;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const btVector3 a = Point(points.data(), triangles[t]), b = Point(points.data(), triangles[t + 1]),
                        c = Point(points.data(), triangles[t + 2]);
        // Each triangle and the coordinate origin span a tetrahedron of signed volume. With
        // consistent winding the parts outside the hull cancel, wherever the origin lies; the
        // winding decides only the sign of the sum.
        volume += a.dot(b.cross(c)) / 6.0;
    }
    // The extent the points span, to tell a flat set from a small solid one.
    btVector3 min = Point(desc.points, 0), max = min;
    for (uint32_t i = 1; i < desc.pointCount; ++i)
    {
        min.setMin(Point(desc.points, i));
        max.setMax(Point(desc.points, i));
    }
    const double size = (max - min).length();
    // The volume is held against the cube of the extent, so the test doesn't depend on scale: a
    // unit cube has volume 1 against a limit near 5.2e-9, and shrinking it a hundredfold shrinks
    // both sides alike. The negated comparisons also refuse NaN. A hull with too many vertices for
    // 16-bit indices stops here, before its narrowed indices are written.
    if (points.size() / 3 < 4 || points.size() / 3 > kMaxPoints || triangles.empty() ||
        !(std::fabs(volume) > 1e-9 * size * size * size) || !(size > 0.0))
    {
        SetError(error, "a convex mesh needs at least four points that do not lie in one plane (the " +
                            std::to_string(desc.pointCount) + " points are collinear, coplanar or fewer)");
        return false;
    }
    WriteHeader(stream, kPhysicsKitCookedConvex, static_cast<uint32_t>(points.size() / 3),
                static_cast<uint32_t>(triangles.size() / 3));
    WriteBody(stream, points, triangles);
    return true;
}

// Keeps the caller's points and triangle order as given, unlike the convex path, which builds its
// own faces. As there, the stream is written only after every check.
bool PhysicsKitCookTriangleMesh(const PhysicsKitMeshDesc& desc, PhysicsKitStream& stream, std::string* error)
{
    if (desc.points == nullptr || desc.pointCount == 0 || desc.triangles == nullptr || desc.triangleCount == 0)
    {
        SetError(error, "a triangle mesh needs a triangle of non-zero area, found no triangles");
        return false;
    }
    if (desc.pointCount > kMaxPoints || desc.triangleCount > kMaxTriangles)
    {
        SetError(error, "a triangle mesh may hold at most 65535 points, found " + std::to_string(desc.pointCount));
        return false;
    }
    if (!PointsFinite(desc))
    {
        SetError(error, "a position is not finite");
        return false;
    }
    // A copy, because flipping the normals reorders the indices and the caller's array must stay
    // as it was.
    std::vector<uint16_t> triangles(desc.triangles, desc.triangles + static_cast<size_t>(desc.triangleCount) * 3);
    bool anyArea = false;
    for (size_t t = 0; t < triangles.size(); t += 3)
    {
        // This has to come before the corners are fetched, since the indices are used directly to
        // read the point array.
        if (triangles[t] >= desc.pointCount || triangles[t + 1] >= desc.pointCount || triangles[t + 2] >= desc.pointCount)
        {
            SetError(error, "triangle index " + std::to_string(std::max({triangles[t], triangles[t + 1], triangles[t + 2]})) +
                                " is not below the point count " + std::to_string(desc.pointCount));
            return false;
        }
        const btVector3 a = Point(desc.points, triangles[t]), b = Point(desc.points, triangles[t + 1]),
                        c = Point(desc.points, triangles[t + 2]);
        // The cross product's length is twice the triangle's area, so zero means collinear or
        // repeated corners. One triangle with area is enough; degenerate ones beside it stay in
        // the mesh.
        anyArea = anyArea || (b - a).cross(c - a).length2() > 0.0f;
        // Exchanging two corners reverses the winding and with it the normal: (0, 1, 2) becomes
        // (0, 2, 1).
        if (desc.flipNormals)
            std::swap(triangles[t + 1], triangles[t + 2]);
    }
    if (!anyArea)
    {
        SetError(error, "a triangle mesh needs a triangle of non-zero area, found only degenerate ones (" +
                            std::to_string(desc.triangleCount) + " triangles)");
        return false;
    }
    const std::vector<float> points(desc.points, desc.points + static_cast<size_t>(desc.pointCount) * 3);
    WriteHeader(stream, kPhysicsKitCookedTriangles, desc.pointCount, desc.triangleCount);
    WriteBody(stream, points, triangles);
    return true;
}

// ---------------------------------------------------------------- meshes

float PhysicsKitConvexMesh::GetVolume() const
{
    double volume = 0.0;
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const btVector3 a = Point(m_Points.data(), m_Triangles[t]), b = Point(m_Points.data(), m_Triangles[t + 1]),
                        c = Point(m_Points.data(), m_Triangles[t + 2]);
        volume += a.dot(b.cross(c)) / 6.0;
    }
    return static_cast<float>(std::fabs(volume));
}

PhysicsKitConvexMesh::~PhysicsKitConvexMesh()
{
    delete m_Impl;
}

// The shape refers to the vertex array, and that to the mesh's own vectors, so they go in that
// order; the vectors are members and outlive this body. Impl does not free the two itself.
PhysicsKitTriangleMesh::~PhysicsKitTriangleMesh()
{
    if (m_Impl != nullptr)
    {
        delete m_Impl->shape;
        delete m_Impl->vertexArray;
    }
    delete m_Impl;
}

// The SDK's list owns the mesh, and the caller gets a pointer that holds until the mesh is
// released. On failure nothing has been allocated for it and null is returned.
PhysicsKitConvexMesh* PhysicsKitSDK::CreateConvexMesh(PhysicsKitStream& stream, std::string* error)
{
    std::vector<float> points;
    std::vector<uint16_t> triangles;
    if (!ReadCooked(stream, kPhysicsKitCookedConvex, points, triangles, error))
        return nullptr;
    PhysicsKitConvexMesh* mesh = new PhysicsKitConvexMesh();
    mesh->m_Points = std::move(points);
    mesh->m_Triangles = std::move(triangles);
    mesh->m_Impl = new PhysicsKitConvexMesh::Impl();
    m_ConvexMeshes.push_back(mesh);
    return mesh;
}

PhysicsKitTriangleMesh* PhysicsKitSDK::CreateTriangleMesh(PhysicsKitStream& stream, std::string* error)
{
    std::vector<float> points;
    std::vector<uint16_t> triangles;
    if (!ReadCooked(stream, kPhysicsKitCookedTriangles, points, triangles, error))
        return nullptr;
    PhysicsKitTriangleMesh* mesh = new PhysicsKitTriangleMesh();
    // The arrays move into the mesh before their addresses are taken below. From then on they must
    // not be resized or replaced, or the library would read freed memory.
    mesh->m_Points = std::move(points);
    mesh->m_Triangles = std::move(triangles);
    mesh->m_Impl = new PhysicsKitTriangleMesh::Impl();
    // The library reads the mesh's own arrays, which live as long as the mesh.
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(mesh->m_Triangles.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->m_Triangles.data());
    part.m_triangleIndexStride = 3 * sizeof(uint16_t);
    part.m_numVertices = static_cast<int>(mesh->m_Points.size() / 3);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->m_Points.data());
    part.m_vertexStride = 3 * sizeof(float);
    // The library reads PHY_SHORT indices as unsigned, so the whole range up to 65534 works.
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    mesh->m_Impl->vertexArray = new btTriangleIndexVertexArray();
    mesh->m_Impl->vertexArray->addIndexedMesh(part, PHY_SHORT);
    // The last argument builds the bounding volume tree right away, so the vertex array must
    // already hold its part. The one before it selects quantized bounds, which take less memory.
    mesh->m_Impl->shape = new btBvhTriangleMeshShape(mesh->m_Impl->vertexArray, true, true);
    m_TriangleMeshes.push_back(mesh);
    return mesh;
}

// The search compares addresses without reading through them, so null, or a mesh already released
// and gone from the list, is simply ignored.
void PhysicsKitSDK::ReleaseConvexMesh(PhysicsKitConvexMesh* mesh)
{
    auto it = std::find(m_ConvexMeshes.begin(), m_ConvexMeshes.end(), mesh);
    if (mesh == nullptr || it == m_ConvexMeshes.end())
        return;
    m_ConvexMeshes.erase(it);
    delete mesh;
}

// Collision shapes made from this mesh wrap its library shape instead of copying it, so they must
// be gone before the mesh is released.
void PhysicsKitSDK::ReleaseTriangleMesh(PhysicsKitTriangleMesh* mesh)
{
    auto it = std::find(m_TriangleMeshes.begin(), m_TriangleMeshes.end(), mesh);
    if (mesh == nullptr || it == m_TriangleMeshes.end())
        return;
    m_TriangleMeshes.erase(it);
    delete mesh;
}

void PhysicsKitSDK::ReleaseAllMeshes()
{
    // Each release takes the last entry off the list, which is what ends the loop; taking from the
    // back also spares moving the other entries.
    while (!m_ConvexMeshes.empty())
        ReleaseConvexMesh(m_ConvexMeshes.back());
    while (!m_TriangleMeshes.empty())
        ReleaseTriangleMesh(m_TriangleMeshes.back());
}
