/*
 * Blends baked coefficients at a position by walking from cell to cell until one contains it. A
 * cell contains the position when none of its weights is negative; otherwise the walk moves on
 * across the face opposite the smallest weight. For an outer cell the hull triangle is first
 * raised along its normals to the height of the position, then weighted there. The index of the
 * last cell is handed back so that the next lookup can start from it.
 */
#include "Runtime/Camera/LightProbes.h"

#include <cmath>
#include <cstring>

#include "Runtime/Filters/Renderer.h"

namespace
{
// The height t at which the outer cell's triangle, moved along the hull normals, passes through
// the position: the root of the cell's cubic or quadratic height equation.
double OuterCellHeight(const LightProbeCell& cell, const Vector3f& p)
{
    const float* m = cell.matrix;
    const double a = m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9];
    const double b = m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10];
    const double c = m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11];
    if (cell.indices[3] == -1)
    {
        // t^3 + a t^2 + b t + c = 0, by the depressed cubic (real cube roots throughout).
        const double q = a / 3.0;
        const double h = b / 3.0 - q * q;
        // Substituting t = u - q removes the square term and leaves u^3 + 3hu + 2g = 0. A positive
        // d means one real root, a negative d three.
        const double g = q * q * q - b * q / 2.0 + c / 2.0;
        const double d = h * h * h + g * g;
        if (d >= 0.0)
        {
            const double k = std::cbrt(std::sqrt(d) - g);
            return k != 0.0 ? -q - h / k + k : -q;
        }
        // The angle acos(-g / r) / 3 lies in [0, pi / 3], which selects the largest of the three
        // roots. With a = 0, b = -3, c = 0: h = -1, g = 0, r = k = 1, and cos(pi / 6) * 2 = 1.732,
        // the root sqrt(3).
        const double r = std::sqrt(-h * h * h);
        const double k = std::cbrt(r);
        return std::cos(std::acos(-g / r) / 3.0) * (k - h / k) - q;
    }
    // The quadratic formula divides by a, so a tiny a is treated as the linear equation b t + c =
    // 0.
    if (std::fabs(a) < 0.00001)
        return std::fabs(b) > 0.00001 ? -c / b : 0.0;
    const double d = b * b - 4.0 * a * c;
    return d < 0.0 ? 0.0 : (std::sqrt(d) - b) * 0.5 / a;
}
}

void GetLightProbeCellWeights(const LightProbeSet& set, int32_t index, const Vector3f& position, float weights[4])
{
    const LightProbeCell& cell = set.cells[static_cast<size_t>(index)];
    if (!cell.IsOuter())
    {
        // Offsets are taken from the fourth vertex: there d is zero and the weights come out as 0,
        // 0, 0, 1.
        const Vector3f d = position - set.positions[static_cast<size_t>(cell.indices[3])];
        const float* m = cell.matrix;
        weights[0] = m[0] * d.x + m[3] * d.y + m[6] * d.z;
        weights[1] = m[1] * d.x + m[4] * d.y + m[7] * d.z;
        weights[2] = m[2] * d.x + m[5] * d.y + m[8] * d.z;
        weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        return;
    }
    const Vector3f& q0 = set.positions[static_cast<size_t>(cell.indices[0])];
    const Vector3f& q1 = set.positions[static_cast<size_t>(cell.indices[1])];
    const Vector3f& q2 = set.positions[static_cast<size_t>(cell.indices[2])];
    if (Dot((position - q0), Cross((q2 - q0), (q1 - q0))) < 0.0f)
    {
        // The inner side of the hull: on to the tetrahedron behind the triangle (neighbour 3).
        weights[0] = weights[1] = weights[2] = 0.0f;
        // Being below the three zeros, -1 makes the caller's smallest-weight test choose neighbour
        // 3.
        weights[3] = -1.0f;
        return;
    }
    const float t = static_cast<float>(OuterCellHeight(cell, position));
    auto raised = [&](int k, const Vector3f& q) {
        const Vector3f& n = set.hullNormals[static_cast<size_t>(cell.indices[k])];
        return Vector3f(q.x + t * n.x, q.y + t * n.y, q.z + t * n.z);
    };
    const Vector3f p0 = raised(0, q0), p1 = raised(1, q1), p2 = raised(2, q2);
    const Vector3f normal = Cross((p1 - p0), (p2 - p0));
    // Barycentric coordinates in the coordinate plane that drops the normal's largest axis.
    const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
    // Twice the signed area of a triangle. For corners (0, 0), (1, 0), (0, 1) and the position
    // (0.25, 0.25) the first weight is 0.75 * 0.75 - 0.25 * 0.25 = 0.5 and the other two are 0.25.
    auto area = [](float ux, float uy, float vx, float vy) { return ux * vy - uy * vx; };
    // The axes are taken in cyclic order (yz, zx, xy), so the projected area has the sign of the
    // dropped normal component that divides it.
    auto project = [&](const Vector3f& v, float& u, float& w) {
        if (ax >= ay && ax >= az)
            u = v.y, w = v.z;
        else if (ay >= az)
            u = v.z, w = v.x;
        else
            u = v.x, w = v.y;
    };
    const float denominator = ax >= ay && ax >= az ? normal.x : ay >= az ? normal.y : normal.z;
    float px, py, x0, y0, x1, y1, x2, y2;
    project(position, px, py);
    project(p0, x0, y0);
    project(p1, x1, y1);
    project(p2, x2, y2);
    // A triangle without area has a zero denominator and gets the weights 0, 0, 1.
    weights[0] = denominator != 0.0f ? area(x1 - px, y1 - py, x2 - px, y2 - py) / denominator : 0.0f;
    weights[1] = denominator != 0.0f ? area(x2 - px, y2 - py, x0 - px, y0 - py) / denominator : 0.0f;
    weights[2] = 1.0f - weights[0] - weights[1];
    weights[3] = 0.0f;
}

void GetInterpolatedLightProbe(const LightProbeSet& set, const Vector3f& position, int32_t* cachedCell,
                               float coefficients[27])
{
    std::memset(coefficients, 0, sizeof(float) * 27);
    const int32_t count = static_cast<int32_t>(set.cells.size());
    if (count == 0)
        return;
    // A cached index may come from a set with more cells, so one out of range restarts at cell 0.
    int32_t cell = cachedCell != nullptr && *cachedCell >= 0 && *cachedCell < count ? *cachedCell : 0;
    float weights[4] = {};
    // At most count steps, so neighbours that lead round in a circle cannot keep the walk going.
    for (int32_t step = 0; step < count; ++step)
    {
        GetLightProbeCellWeights(set, cell, position, weights);
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            break;
        const int k = weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3] ? 0
                      : weights[1] < weights[2] && weights[1] < weights[3]                          ? 1
                      : weights[2] < weights[3]                                                    ? 2
                                                                                                   : 3;
        const int32_t next = set.cells[static_cast<size_t>(cell)].neighbours[k];
        // The walk stays on the last cell whose weights it has: a broken mesh ends it there.
        if (next < 0 || next >= count || step == count - 1)
            break;
        cell = next;
    }
    if (cachedCell != nullptr)
        *cachedCell = cell;
    const LightProbeCell& found = set.cells[static_cast<size_t>(cell)];
    // An outer cell's fourth index is a negative marker, not a probe, and must not be read.
    const int corners = found.IsOuter() ? 3 : 4;
    for (int k = 0; k < corners; ++k)
    {
        const size_t probe = static_cast<size_t>(found.indices[k]);
        // Probe 2, for example, needs 81 floats; a probe without its full 27 adds nothing, and the
        // other weights are not rescaled.
        if ((probe + 1) * 27 > set.coefficients.size())
            continue;
        const float* source = set.coefficients.data() + probe * 27;
        for (int i = 0; i < 27; ++i)
            coefficients[i] += weights[k] * source[i];
    }
}

void GetInterpolatedLightProbe(const LightProbeSet& set, const Vector3f& position, Renderer* renderer,
                               float coefficients[27])
{
    if (renderer == nullptr)
    {
        // The cast picks the overload with a cell index; a bare nullptr would fit both pointer
        // types and be ambiguous.
        GetInterpolatedLightProbe(set, position, static_cast<int32_t*>(nullptr), coefficients);
        return;
    }
    int32_t cache = renderer->GetLightProbeCache();
    GetInterpolatedLightProbe(set, position, &cache, coefficients);
    if (!set.cells.empty())
        renderer->SetLightProbeCache(cache);
}
