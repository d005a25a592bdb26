/*
 * Runs rectangle intersection over a table of overlapping, touching and disjoint pairs.
 */
#include "Runtime/Math/Rectf.h"

#include <gtest/gtest.h>

namespace
{
TEST(Rectf, IntersectTable)
{
    struct Case
    {
        Rectf a;
        Rectf b;
        Rectf expected;
    };
    const Case cases[] = {
        {Rectf(0, 0, 10, 10), Rectf(5, 2, 10, 3), Rectf(5, 2, 5, 3)},
        {Rectf(0, 0, 10, 10), Rectf(2, 2, 3, 3), Rectf(2, 2, 3, 3)},       // contained
        {Rectf(0, 0, 4, 4), Rectf(4, 0, 4, 4), Rectf(4, 0, 0, 4)},         // sharing an edge
        {Rectf(0, 0, 2, 2), Rectf(5, 6, 1, 1), Rectf(5, 6, 0, 0)},         // disjoint: larger origins, zero size
        {Rectf(0, 0, 2, 10), Rectf(5, 1, 1, 2), Rectf(5, 1, 0, 2)},        // disjoint in x only
        {Rectf(-3, -3, 2, 2), Rectf(-4, -2, 10, 10), Rectf(-3, -2, 2, 1)},
    };
    for (const Case& c : cases)
    {
        // Intersect changes its object, so a copy is used. In the first row the larger origins
        // give (5, 2) and the smaller far edges give (10, 5), hence the size (5, 3).
        Rectf r = c.a;
        r.Intersect(c.b);
        EXPECT_EQ(r, c.expected) << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
}
}
