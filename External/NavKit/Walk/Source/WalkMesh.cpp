/*
 * Holds the tile slots of the mesh and packs a salt, a slot number and a polygon index into one
 * reference. init sizes the slots, the position buckets and the three bit fields;
 * linkTileIntoLookup then makes a filled slot findable by grid cell through getTilesAt. The
 * off-mesh methods resolve a reference first and refuse polygons of another type, since the vertex
 * slots they read mean something else on ground polygons.
 */
#include "External/NavKit/Walk/Source/WalkMesh.h"

#include <cmath>
#include <cstring>

namespace
{
// Shifting a 32-bit value by 32 or more is undefined in C++, and the field widths can add up to
// that, so the result is set to 0 here.
unsigned int ShiftLeft(unsigned int v, unsigned int bits) { return bits >= 32 ? 0u : v << bits; }
}

dtWalkMesh::dtWalkMesh()
    : m_tileWidth(0), m_tileHeight(0), m_maxTiles(0), m_tileLutMask(0), m_tileCount(0),
      m_posLookup(nullptr), m_tiles(nullptr), m_saltBits(0), m_tileBits(0), m_polyBits(0), m_changeStamp(1)
{
    m_orig[0] = m_orig[1] = m_orig[2] = 0.0f;
}

dtWalkMesh::~dtWalkMesh()
{
    dtFree(m_posLookup);
    dtFree(m_tiles);
}

dtResultCode dtWalkMesh::init(const float* origin, float tileWidth, float tileHeight, int maxTiles, int maxPolys)
{
    if (maxTiles <= 0 || maxPolys <= 0 || tileWidth <= 0.0f || tileHeight <= 0.0f)
        return DT_FAILURE | DT_INVALID_PARAM;
    dtFree(m_posLookup);
    dtFree(m_tiles);
    m_posLookup = nullptr;
    m_tiles = nullptr;
    dtVcopy(m_orig, origin);
    m_tileWidth = tileWidth;
    m_tileHeight = tileHeight;
    m_maxTiles = maxTiles;
    // One bucket per four tiles, as a power of two so that a mask can replace a modulo: 256 tiles
    // give 64 buckets and mask 63. Below four tiles the division yields 0, hence the fallback to
    // one bucket.
    int lutSize = (int)dtNextPow2((unsigned int)maxTiles / 4);
    if (lutSize == 0)
        lutSize = 1;
    m_tileLutMask = lutSize - 1;
    m_tiles = (dtWalkTile*)dtAlloc(sizeof(dtWalkTile) * (size_t)maxTiles);
    m_posLookup = (dtWalkTile**)dtAlloc(sizeof(dtWalkTile*) * (size_t)lutSize);
    if (!m_tiles || !m_posLookup)
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    std::memset(m_tiles, 0, sizeof(dtWalkTile) * (size_t)maxTiles);
    std::memset(m_posLookup, 0, sizeof(dtWalkTile*) * (size_t)lutSize);
    // Salts start at 1 so that polygon 0 of tile 0 does not encode to 0, the value that means no
    // polygon.
    for (int i = 0; i < maxTiles; ++i)
        m_tiles[i].salt = 1;
    m_tileBits = dtIlog2(dtNextPow2((unsigned int)maxTiles));
    m_polyBits = dtIlog2(dtNextPow2((unsigned int)maxPolys));
    // The salt takes the bits the other two fields leave, at most 31. For 256 tiles and 1024
    // polygons these are 8 and 10 bits, which leaves 14.
    m_saltBits = dtMin(31u, 32u - m_tileBits - m_polyBits);
    m_tileCount = 0;
    return DT_SUCCESS;
}

dtPolyRef dtWalkMesh::encodePolyId(unsigned int salt, unsigned int it, unsigned int ip) const
{
    // With 10 polygon bits and 8 tile bits, salt 1, tile 3 and polygon 5 become 1 << 18 | 3 << 10
    // | 5 = 265221. The fields are not masked, so an index too large for its field spills into the
    // next one.
    return ShiftLeft(salt, m_polyBits + m_tileBits) | ShiftLeft(it, m_polyBits) | ip;
}

// Uses floor and not a plain cast: half a tile before the origin is -0.5, which must become tile
// -1, while a cast would give 0 and merge two cells.
void dtWalkMesh::calcTileLoc(const float* pos, int* tx, int* ty) const
{
    *tx = (int)std::floor((pos[0] - m_orig[0]) / m_tileWidth);
    *ty = (int)std::floor((pos[2] - m_orig[2]) / m_tileHeight);
}

unsigned int dtWalkMesh::lookupBucket(int x, int y) const
{
    const unsigned int h1 = 0x8da6b343u, h2 = 0xd8163841u;
    const unsigned int n = h1 * (unsigned int)x + h2 * (unsigned int)y;
    return n & (unsigned int)m_tileLutMask;
}

// The header must be set first, as its x and y pick the bucket. The tile goes to the head of the
// chain; linking the slot at the head a second time would make it its own successor, and
// getTilesAt would loop.
void dtWalkMesh::linkTileIntoLookup(dtWalkTile* tile)
{
    const unsigned int h = lookupBucket(tile->header->x, tile->header->y);
    tile->next = m_posLookup[h];
    m_posLookup[h] = tile;
    ++m_tileCount;
}

int dtWalkMesh::getTilesAt(int x, int y, const dtWalkTile** tiles, int maxTiles) const
{
    if (!m_posLookup)
        return 0;
    int n = 0;
    for (const dtWalkTile* tile = m_posLookup[lookupBucket(x, y)]; tile; tile = tile->next)
    {
        // Different cells can share a bucket, so the coordinates are compared. Several tiles may
        // also lie on the same cell, and then maxTiles limits them.
        if (tile->header && tile->header->x == x && tile->header->y == y)
        {
            if (n >= maxTiles)
                break;
            tiles[n++] = tile;
        }
    }
    return n;
}

dtPolyRef dtWalkMesh::getPolyRefBase(const dtWalkTile* tile) const
{
    if (!tile)
        return 0;
    const unsigned int it = (unsigned int)(tile - m_tiles);
    return encodePolyId(tile->salt, it, 0);
}

dtResultCode dtWalkMesh::getOffMeshConnectionPolyEndPoints(dtPolyRef prevRef, dtPolyRef polyRef, float* startPos, float* endPos) const
{
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    if (dtStatusFailed(getTileAndPolyByRef(polyRef, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    if (poly->getType() != DT_POLYTYPE_OFFMESH_CONNECTION)
        return DT_FAILURE;
    // Assumes travel from vertex 0 to vertex 1. The link on edge 0 tells what vertex 0 connects
    // to: if that is not prevRef, the connection is entered from the other end and the points are
    // swapped.
    int idx0 = 0, idx1 = 1;
    for (unsigned int i = poly->firstLink; i != DT_NULL_LINK; i = tile->links[i].next)
    {
        if (tile->links[i].edge == 0)
        {
            if (tile->links[i].ref != prevRef)
            {
                idx0 = 1;
                idx1 = 0;
            }
            break;
        }
    }
    dtVcopy(startPos, &tile->verts[poly->verts[idx0] * 3]);
    dtVcopy(endPos, &tile->verts[poly->verts[idx1] * 3]);
    return DT_SUCCESS;
}

dtResultCode dtWalkMesh::getOffMeshLinkFlags(dtPolyRef ref, unsigned short* flags) const
{
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    if (dtStatusFailed(getTileAndPolyByRef(ref, &tile, &poly)) || poly->getType() != DT_POLYTYPE_OFFMESH_CONNECTION)
        return DT_FAILURE | DT_INVALID_PARAM;
    *flags = poly->linkFlags();
    return DT_SUCCESS;
}

dtResultCode dtWalkMesh::setOffMeshLinkOccupied(dtPolyRef ref, bool occupied)
{
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    if (dtStatusFailed(getTileAndPolyByRef(ref, &tile, &poly)) || poly->getType() != DT_POLYTYPE_OFFMESH_CONNECTION)
        return DT_FAILURE | DT_INVALID_PARAM;
    dtWalkPoly* p = const_cast<dtWalkPoly*>(poly);
    if (occupied)
        p->verts[4] |= DT_OFFMESH_OCCUPIED;
    else
        p->verts[4] &= (unsigned short)~DT_OFFMESH_OCCUPIED;
    return DT_SUCCESS;
}

const dtOffMeshLink* dtWalkMesh::getOffMeshLinkByRef(dtPolyRef ref) const
{
    const dtWalkTile* tile;
    const dtWalkPoly* poly;
    if (dtStatusFailed(getTileAndPolyByRef(ref, &tile, &poly)) || poly->getType() != DT_POLYTYPE_OFFMESH_CONNECTION)
        return nullptr;
    // Off-mesh polygons sit in one run from offMeshBase, in the order of their records: with a
    // base of 40, polygon 42 uses record 2.
    const int idx = (int)(poly - tile->polys) - tile->header->offMeshBase;
    if (idx < 0 || idx >= tile->header->offMeshConCount || !tile->offMeshCons)
        return nullptr;
    return &tile->offMeshCons[idx];
}
