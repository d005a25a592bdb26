#pragma once
// Light probes: points where the lighting was baked as spherical-harmonics coefficients (9 per
// probe, each red, green, blue), joined into a tetrahedral mesh whose hull is closed by outer
// cells reaching to infinity. The lighting at a position is the blend of the probes of the cell
// that contains it, by barycentric weights; the cell is found by walking from the one found for
// the same renderer last time. No registered class is a light-probe set yet, so the render loops
// do not run this; sets are built in code.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3f.h"

class Renderer;

struct LightProbeCell
{
    // A tetrahedron's four probes; for an outer cell the hull triangle's three, then -1 when its
    // height equation is cubic and another negative value when it is quadratic.
    int32_t indices[4];
    // Neighbour k lies across the face opposite vertex k; an outer cell's neighbour 3 is the
    // tetrahedron inside its hull triangle.
    int32_t neighbours[4];
    // Tetrahedron: a 3 x 3 matrix, column after column (the last 3 floats unused); outer cell: the
    // height equation's coefficients as a 3 x 4 matrix of 4 columns.
    float matrix[12];

    bool IsOuter() const { return indices[3] < 0; }
};

struct LightProbeSet
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> hullNormals; // indexed like the positions
    std::vector<LightProbeCell> cells;
    std::vector<float> coefficients; // 27 per probe
};

// The four weights of a position for one cell (w3 = 0 for an outer cell; (0, 0, 0, -1) for a
// position on the inner side of an outer cell's hull triangle).
void GetLightProbeCellWeights(const LightProbeSet& set, int32_t cell, const Vector3f& position, float weights[4]);

// Writes the 27 interpolated coefficients at the position (zeros for a set without cells). The
// walk starts from *cachedCell when it names a cell, else from cell 0, and stores the cell it ends
// on there (when given). It ends on the last cell whose weights it computed.
void GetInterpolatedLightProbe(const LightProbeSet& set, const Vector3f& position, int32_t* cachedCell,
                               float coefficients[27]);
// The same with the renderer's own cache of the last cell.
void GetInterpolatedLightProbe(const LightProbeSet& set, const Vector3f& position, Renderer* renderer,
                               float coefficients[27]);
