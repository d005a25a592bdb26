/*
 * Defines how a polygon is named and reached: a 32-bit reference holds salt, tile slot and polygon
 * index, and getTileAndPolyByRef checks the three against the slot array before handing out
 * pointers. From a polygon, neighbours are found through its neis entries inside the tile or
 * through the chain of links that starts at firstLink. The static_asserts pin down the byte layout
 * of the records, so members can't be reordered or resized on their own. The pointers given out
 * refer to the tile's own data and last no longer than that data does.
 */
#pragma once
// The runtime navigation mesh: a grid of tiles of convex polygons (up to six vertices), their
// links, detail meshes, bounding-volume trees and off-mesh connections. The structures below are
// the byte layout of a tile's data as the queries read it.
#include "External/NavKit/Walk/Source/WalkCommon.h"

static const int DT_VERTS_PER_POLYGON = 6;
static const unsigned int DT_NULL_LINK = 0xffffffffu;
static const unsigned short DT_EXT_LINK = 0x8000;
static const int DT_AREA_COUNT = 32;

enum dtPolyType
{
    DT_POLYTYPE_GROUND = 0,
    DT_POLYTYPE_OFFMESH_CONNECTION = 1,
};

// Link flags of an off-mesh connection polygon (kept in its fifth vertex slot).
static const unsigned short DT_OFFMESH_PASSABLE = 1;
static const unsigned short DT_OFFMESH_OCCUPIED = 2;
static const unsigned short DT_OFFMESH_COST_OVERRIDE = 8;

static const unsigned int DT_TILE_HEIGHT_MESH = 1;

// The unused fields hold the later members at their offsets. bvQuantFactor turns a distance from
// bmin into the integer units of the bounds tree, and offMeshBase is the polygon index of the
// first off-mesh connection.
struct dtTileHeader
{
    int unused0, unused1;
    int x;
    int y;
    int unused2, unused3;
    int polyCount;
    int unused4[5];
    int bvNodeCount;
    int offMeshConCount;
    int offMeshBase;
    unsigned int flags;
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};

// Edge i runs from verts[i] to the next vertex, wrapping at vertCount. neis[i] is 0 for no
// neighbour, n + 1 for polygon n of the same tile, or has DT_EXT_LINK set when the neighbours have
// to be looked up in the links.
struct dtWalkPoly
{
    unsigned int firstLink;
    unsigned short verts[DT_VERTS_PER_POLYGON];
    unsigned short neis[DT_VERTS_PER_POLYGON];
    unsigned int flags;
    unsigned char vertCount;
    unsigned char areaAndtype;

    // The low six bits hold the area and the top two the type, so area 5 with type 1 is stored as
    // 0x45. Both setters keep the other field.
    void setArea(unsigned char a) { areaAndtype = (unsigned char)((areaAndtype & 0xc0) | (a & 0x3f)); }
    void setType(unsigned char t) { areaAndtype = (unsigned char)((areaAndtype & 0x3f) | (t << 6)); }
    unsigned char getArea() const { return areaAndtype & 0x3f; }
    unsigned char getType() const { return areaAndtype >> 6; }
    // Meaningful on off-mesh polygons alone: a ground polygon with five or more vertices keeps a
    // vertex index in this slot, so the type has to be tested first.
    unsigned short linkFlags() const { return verts[4]; }
};

// A link leaves through edge and covers the part of it from bmin to bmax in steps of 1/255; 51 to
// 204 is the stretch from 0.2 to 0.8. A side of 0xff marks a link that takes the whole edge. next
// continues the polygon's chain until DT_NULL_LINK.
struct dtPolyLink
{
    dtPolyRef ref;
    unsigned int next;
    unsigned char edge;
    unsigned char side;
    unsigned char bmin;
    unsigned char bmax;
};

// Triangle indices below the polygon's own vertex count name its corners; higher ones count on
// from vertBase in detailVerts.
struct dtDetailPoly
{
    unsigned int vertBase;
    unsigned int triBase;
    unsigned short vertCount;
    unsigned short triCount;
};

// i tells a leaf from a branch: 0 or more is a polygon index, while a negative value gives the
// number of nodes to skip when the box is missed, so -7 jumps seven nodes ahead in the array.
struct dtBoundsNode
{
    unsigned short bmin[3];
    unsigned short bmax[3];
    int i;
};

struct dtOffMeshLink
{
    float pos[6];
    float rad;
    float costModifier;
    unsigned short poly;
    unsigned char flags;
    unsigned char side;
    unsigned int userId;
};

static_assert(sizeof(dtTileHeader) == 104, "tile header layout");
static_assert(offsetof(dtTileHeader, polyCount) == 24 && offsetof(dtTileHeader, bvNodeCount) == 48 &&
              offsetof(dtTileHeader, flags) == 60 && offsetof(dtTileHeader, walkableRadius) == 68 &&
              offsetof(dtTileHeader, bmin) == 76 && offsetof(dtTileHeader, bvQuantFactor) == 100,
              "tile header offsets");
static_assert(sizeof(dtWalkPoly) == 36 && offsetof(dtWalkPoly, flags) == 28 &&
              offsetof(dtWalkPoly, vertCount) == 32, "polygon layout");
static_assert(sizeof(dtPolyLink) == 12, "link layout");
static_assert(sizeof(dtDetailPoly) == 12, "detail record layout");
static_assert(sizeof(dtBoundsNode) == 16, "bounds node layout");
static_assert(sizeof(dtOffMeshLink) == 40 && offsetof(dtOffMeshLink, costModifier) == 28, "off-mesh layout");

// A slot is empty while header is null. The salt must match the one in a reference, so changing it
// when a slot is reused makes old references invalid.
struct dtWalkTile
{
    unsigned int salt;
    unsigned int unused0;
    dtTileHeader* header;
    dtWalkPoly* polys;
    float* verts;
    dtPolyLink* links;
    dtDetailPoly* detailMeshes;
    float* detailVerts;
    unsigned short* detailTris; // four per triangle: three indices and one unread word
    dtBoundsNode* bvTree;
    dtOffMeshLink* offMeshCons;
    void* unused1;
    void* unused2;
    void* unused3;
    dtWalkTile* next;
};

class dtWalkMesh
{
public:
    dtWalkMesh();
    ~dtWalkMesh();
    dtWalkMesh(const dtWalkMesh&) = delete;
    dtWalkMesh& operator=(const dtWalkMesh&) = delete;

    // Allocates the tile slots and the position lookup; how tiles are filled in is up to whoever
    // builds the mesh (the layout above is what counts).
    dtResultCode init(const float* origin, float tileWidth, float tileHeight, int maxTiles, int maxPolys);

    void calcTileLoc(const float* pos, int* tx, int* ty) const;
    int getTilesAt(int x, int y, const dtWalkTile** tiles, int maxTiles) const;
    int getMaxTiles() const { return m_maxTiles; }
    // An index in range can still give a slot without a header, so callers test that too.
    const dtWalkTile* getTile(int i) const { return (i >= 0 && i < m_maxTiles) ? &m_tiles[i] : nullptr; }
    dtWalkTile* getTile(int i) { return (i >= 0 && i < m_maxTiles) ? &m_tiles[i] : nullptr; }
    int getTileCount() const { return m_tileCount; }

    // Inline (below): the searches resolve every polygon and link they visit through these.
    dtResultCode getTileAndPolyByRef(dtPolyRef ref, const dtWalkTile** tile, const dtWalkPoly** poly) const;
    // Does no checks; it is for references that were resolved by the checked version while the
    // mesh was unchanged.
    void getTileAndPolyByRefUnsafe(dtPolyRef ref, const dtWalkTile** tile, const dtWalkPoly** poly) const;
    bool isValidPolyRef(dtPolyRef ref) const;
    dtPolyRef getPolyRefBase(const dtWalkTile* tile) const;
    dtResultCode getOffMeshConnectionPolyEndPoints(dtPolyRef prevRef, dtPolyRef polyRef, float* startPos, float* endPos) const;
    dtResultCode getOffMeshLinkFlags(dtPolyRef ref, unsigned short* flags) const;
    dtResultCode setOffMeshLinkOccupied(dtPolyRef ref, bool occupied);
    const dtOffMeshLink* getOffMeshLinkByRef(dtPolyRef ref) const;

    dtPolyRef encodePolyId(unsigned int salt, unsigned int it, unsigned int ip) const;
    void decodePolyId(dtPolyRef ref, unsigned int& salt, unsigned int& it, unsigned int& ip) const
    {
        salt = decodePolyIdSalt(ref);
        it = decodePolyIdTile(ref);
        ip = decodePolyIdPoly(ref);
    }
    // A field may be 0 bits wide and the shifts 32 (one tile and a 32-bit salt): those read as 0.
    unsigned int decodePolyIdTile(dtPolyRef ref) const { return DecodeField(ref, m_polyBits, m_tileBits); }
    unsigned int decodePolyIdPoly(dtPolyRef ref) const { return DecodeField(ref, 0, m_polyBits); }
    unsigned int decodePolyIdSalt(dtPolyRef ref) const { return DecodeField(ref, m_polyBits + m_tileBits, m_saltBits); }

    unsigned int lookupBucket(int x, int y) const;
    // Links a filled tile slot into the position lookup and counts it.
    void linkTileIntoLookup(dtWalkTile* tile);

    float m_orig[3];
    float m_tileWidth, m_tileHeight;
    int m_maxTiles;
    int m_tileLutMask;
    int m_tileCount;
    dtWalkTile** m_posLookup;
    dtWalkTile* m_tiles;
    unsigned int m_saltBits;
    unsigned int m_tileBits;
    unsigned int m_polyBits;
    unsigned int m_changeStamp;

private:
    static unsigned int DecodeField(dtPolyRef ref, unsigned int shift, unsigned int bits)
    {
        const unsigned int value = shift >= 32 ? 0u : ref >> shift;
        // Shifting 1u by 32 would be undefined, so a full-width field skips the mask.
        return bits >= 32 ? value : value & ((1u << bits) - 1u);
    }
};

inline dtResultCode dtWalkMesh::getTileAndPolyByRef(dtPolyRef ref, const dtWalkTile** tile, const dtWalkPoly** poly) const
{
    if (!ref)
        return DT_FAILURE;
    unsigned int salt, it, ip;
    decodePolyId(ref, salt, it, ip);
    // The order matters: the slot index is bounded before m_tiles is read, and the header is
    // tested before polyCount. A failure leaves tile and poly unwritten.
    if (it >= (unsigned int)m_maxTiles || m_tiles[it].salt != salt || !m_tiles[it].header ||
        ip >= (unsigned int)m_tiles[it].header->polyCount)
        return DT_FAILURE | DT_INVALID_PARAM;
    *tile = &m_tiles[it];
    *poly = &m_tiles[it].polys[ip];
    return DT_SUCCESS;
}

inline void dtWalkMesh::getTileAndPolyByRefUnsafe(dtPolyRef ref, const dtWalkTile** tile, const dtWalkPoly** poly) const
{
    const unsigned int it = decodePolyIdTile(ref), ip = decodePolyIdPoly(ref);
    *tile = &m_tiles[it];
    *poly = &m_tiles[it].polys[ip];
}

inline bool dtWalkMesh::isValidPolyRef(dtPolyRef ref) const
{
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    return ref && dtStatusSucceed(getTileAndPolyByRef(ref, &tile, &poly));
}
