using System;
using System.Runtime.CompilerServices;
using ZentroEngine;

namespace ZentroTests
{
    // Test-only internal calls of MathBindingsNative.cpp.
    public static class Native
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SeedGlobalRandom(uint seed);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GlobalRandomWords(out uint x, out uint y, out uint z, out uint w);
    }

    // The published xorshift128, written out again here as the reference the bindings must follow.
    public sealed class ReferenceXorShift
    {
        uint x, y, z, w;

        public ReferenceXorShift(uint seed)
        {
            x = seed;
            y = unchecked(x * 1812433253u + 1u);
            z = unchecked(y * 1812433253u + 1u);
            w = unchecked(z * 1812433253u + 1u);
        }

        public uint Next()
        {
            uint t = x ^ (x << 11);
            x = y;
            y = z;
            z = w;
            w = w ^ (w >> 19) ^ t ^ (t >> 8);
            return w;
        }

        public string Words()
        {
            return x + "," + y + "," + z + "," + w;
        }

        public float Unit()
        {
            return (float)(Next() & 0x7fffff) * (1f / 8388608f);
        }
    }

    public static class RandomBindingsTests
    {
        [Test]
        public static void RangeFloatFollowsTheGlobalGenerator()
        {
            Native.SeedGlobalRandom(1234u);
            ReferenceXorShift reference = new ReferenceXorShift(1234u);
            for (int i = 0; i < 500; i++)
            {
                // The engine computes in float: each product is rounded before the sum.
                float f = reference.Unit();
                float minPart = -2f * f;
                float maxPart = 7f * (1f - f);
                float expected = minPart + maxPart;
                Assert.AreEqual(expected, ZentroEngine.Random.Range(-2f, 7f), "draw " + i);
            }
            Assert.AreEqual(5f, ZentroEngine.Random.Range(5f, 5f));
        }

        [Test]
        public static void IntegerRangesTakeTheUnsignedModulo()
        {
            // min, max, lowest, highest
            int[][] cases = {
                new[] { 0, 10, 0, 9 }, new[] { 10, 0, 1, 10 }, new[] { 3, 3, 3, 3 }, new[] { -5, 5, -5, 4 },
                new[] { int.MinValue, int.MaxValue, int.MinValue, int.MaxValue - 1 },
            };
            foreach (int[] c in cases)
            {
                Native.SeedGlobalRandom(77u);
                ReferenceXorShift reference = new ReferenceXorShift(77u);
                bool sawLowest = false, sawHighest = false;
                for (int i = 0; i < 1000; i++)
                {
                    long expected = c[0];
                    if (c[0] < c[1])
                        expected = c[0] + (long)(reference.Next() % (uint)((long)c[1] - c[0]));
                    else if (c[0] > c[1])
                        expected = c[0] - (long)(reference.Next() % (uint)((long)c[0] - c[1]));
                    int value = (i % 2 == 0) ? ZentroEngine.Random.Range(c[0], c[1]) : ZentroEngine.Random.IntegerRange(c[0], c[1]);
                    string what = "Range(" + c[0] + ", " + c[1] + ") draw " + i;
                    Assert.AreEqual((int)expected, value, what);
                    Assert.IsTrue(value >= c[2] && value <= c[3], what + " = " + value);
                    sawLowest |= value == c[2];
                    sawHighest |= value == c[3];
                }
                if ((long)c[3] - c[2] < 100)
                    Assert.IsTrue(sawLowest && sawHighest, "Range(" + c[0] + ", " + c[1] + ") reaches both ends");
            }
        }

        [Test]
        public static void RangeZeroToOneReachesOneButNeverZero()
        {
            Native.SeedGlobalRandom(5u);
            for (int i = 0; i < 20000; i++)
            {
                float value = ZentroEngine.Random.Range(0f, 1f);
                Assert.IsTrue(value > 0f && value <= 1f, "draw " + i + " = " + value.ToString("R"));
            }
        }

        [Test]
        public static void OnUnitSphereDrawsHeightThenAngle()
        {
            Native.SeedGlobalRandom(99u);
            ReferenceXorShift reference = new ReferenceXorShift(99u);
            for (int i = 0; i < 300; i++)
            {
                double z = 1.0 - 2.0 * reference.Unit();
                double angle = (1.0 - reference.Unit()) * 6.2831855;
                double r = Math.Sqrt(1.0 - z * z);
                Vector3 p = ZentroEngine.Random.onUnitSphere;
                string what = "draw " + i + ": " + p;
                Assert.AreNear(r * Math.Cos(angle), p.x, 1e-5, what);
                Assert.AreNear(r * Math.Sin(angle), p.y, 1e-5, what);
                Assert.AreNear(z, p.z, 1e-6, what);
                Assert.AreNear(1.0, Math.Sqrt(p.x * (double)p.x + p.y * (double)p.y + p.z * (double)p.z), 1e-5, what);
            }
        }

        [Test]
        public static void EachCallDrawsFromTheOneGlobalGenerator()
        {
            Native.SeedGlobalRandom(42u);
            uint x, y, z, w;
            Native.GlobalRandomWords(out x, out y, out z, out w);
            ReferenceXorShift reference = new ReferenceXorShift(42u);
            Assert.AreEqual(reference.Words(), x + "," + y + "," + z + "," + w, "seeded");
            // One draw for each range, two for a point on the sphere.
            ZentroEngine.Random.Range(0f, 1f);
            ZentroEngine.Random.Range(0, 10);
            Vector3 unused = ZentroEngine.Random.onUnitSphere;
            for (int i = 0; i < 4; i++)
                reference.Next();
            Native.GlobalRandomWords(out x, out y, out z, out w);
            Assert.AreEqual(reference.Words(), x + "," + y + "," + z + "," + w, "after four draws (" + unused + ")");
        }
    }
}
