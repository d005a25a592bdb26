using System;
using ZentroEngine;

namespace ZentroTests
{
    public static class MathfTests
    {
        static void SameFloat(double expected, float actual, string what)
        {
            if (double.IsNaN(expected))
                Assert.IsTrue(float.IsNaN(actual), what + ": expected NaN, got " + actual.ToString("R"));
            else
                Assert.AreEqual((float)expected, actual, what);
        }

        // One float step of slack: the class library and the oracle's C library may differ by an
        // ulp in double before the rounding.
        static void WithinAStep(double expected, float actual, string what)
        {
            if (double.IsNaN(expected))
            {
                Assert.IsTrue(float.IsNaN(actual), what + ": expected NaN");
                return;
            }
            float e = (float)expected;
            double step = Math.Max(Math.Abs(e) * 1.2e-7, 1e-45);
            Assert.AreNear(e, actual, step, what);
        }

        [Test]
        public static void ScalarFunctionsMatchTheOracle()
        {
            foreach (double[] r in MathOracle.ScalarRows)
            {
                float v = MathCheck.F(r, 0);
                string what = MathCheck.Row(r);
                // Mono's JIT computes Math.Sin, Cos and Tan with the x87 instructions, which hand
                // back arguments of 2^63 and more unreduced (Sin(1e30) is 1e30).
                if (Math.Abs(v) < 9.2e18)
                {
                    WithinAStep(r[1], Mathf.Sin(v), what + " Sin");
                    WithinAStep(r[2], Mathf.Cos(v), what + " Cos");
                    WithinAStep(r[3], Mathf.Tan(v), what + " Tan");
                }
                WithinAStep(r[4], Mathf.Acos(v), what + " Acos");
                SameFloat(r[5], Mathf.Sqrt(v), what + " Sqrt");
                SameFloat(r[6], Mathf.Round(v), what + " Round");
                if (Math.Abs(v) < 2147483648.0)
                {
                    Assert.AreEqual((int)r[6], Mathf.RoundToInt(v), what + " RoundToInt");
                    Assert.AreEqual((int)r[7], Mathf.FloorToInt(v), what + " FloorToInt");
                }
            }
            foreach (double[] r in MathOracle.BinaryScalarRows)
            {
                WithinAStep(r[2], Mathf.Atan2(MathCheck.F(r, 0), MathCheck.F(r, 1)), MathCheck.Row(r) + " Atan2");
                WithinAStep(r[5], Mathf.Pow(MathCheck.F(r, 3), MathCheck.F(r, 4)), MathCheck.Row(r) + " Pow");
            }
        }

        [Test]
        public static void OrderedComparisonsWithNaN()
        {
            float nan = float.NaN;
            // function, argument text, result (NaN stands for NaN)
            object[][] cases = {
                new object[] { "Min(a, NaN)", Mathf.Min(2f, nan), nan },
                new object[] { "Min(NaN, b)", Mathf.Min(nan, 2f), 2f },
                new object[] { "Max(a, NaN)", Mathf.Max(2f, nan), nan },
                new object[] { "Max(NaN, b)", Mathf.Max(nan, 2f), 2f },
                new object[] { "Clamp(NaN)", Mathf.Clamp(nan, 0f, 1f), nan },
                new object[] { "Clamp01(NaN)", Mathf.Clamp01(nan), nan },
                new object[] { "Clamp01(-0.5)", Mathf.Clamp01(-0.5f), 0f },
                new object[] { "Clamp01(1.5)", Mathf.Clamp01(1.5f), 1f },
                new object[] { "Clamp01(0.25)", Mathf.Clamp01(0.25f), 0.25f },
                new object[] { "Clamp(-3, -2, 5)", Mathf.Clamp(-3f, -2f, 5f), -2f },
                new object[] { "Clamp(7, -2, 5)", Mathf.Clamp(7f, -2f, 5f), 5f },
                new object[] { "Abs(-0)", Mathf.Abs(-0f), -0f },
                new object[] { "Abs(NaN)", Mathf.Abs(nan), nan },
                new object[] { "Abs(-3)", Mathf.Abs(-3f), 3f },
                new object[] { "Sign(0)", Mathf.Sign(0f), 1f },
                new object[] { "Sign(-0)", Mathf.Sign(-0f), 1f },
                new object[] { "Sign(-0.0001)", Mathf.Sign(-0.0001f), -1f },
                new object[] { "Sign(NaN)", Mathf.Sign(nan), -1f },
                new object[] { "Max[]", Mathf.Max(new float[0]), 0f },
                new object[] { "Max[NaN, 3]", Mathf.Max(new float[] { nan, 3f }), nan },
                new object[] { "Max[3, NaN, 5]", Mathf.Max(new float[] { 3f, nan, 5f }), 5f },
                new object[] { "Max[-4, -9]", Mathf.Max(new float[] { -4f, -9f }), -4f },
                new object[] { "Lerp(2, 4, 0.5)", Mathf.Lerp(2f, 4f, 0.5f), 3f },
                new object[] { "Lerp(2, 4, 7)", Mathf.Lerp(2f, 4f, 7f), 4f },
                new object[] { "Lerp(2, 4, -7)", Mathf.Lerp(2f, 4f, -7f), 2f },
            };
            foreach (object[] c in cases)
            {
                float actual = (float)c[1];
                float expected = (float)c[2];
                if (float.IsNaN(expected))
                    Assert.IsTrue(float.IsNaN(actual), (string)c[0] + ": expected NaN, got " + actual.ToString("R"));
                else
                    Assert.AreEqual(MathCheck.Bits(expected), MathCheck.Bits(actual), (string)c[0] + " = " + actual.ToString("R"));
            }
            Assert.AreEqual(3, Mathf.Min(3, 8));
            Assert.AreEqual(8, Mathf.Max(3, 8));
            Assert.AreEqual(5, Mathf.Clamp(9, -1, 5));
            Assert.AreEqual(-1, Mathf.Clamp(-9, -1, 5));
        }

        [Test]
        public static void RoundingGoesToEven()
        {
            int[][] cases = { new[] { 25, 2 }, new[] { 35, 4 }, new[] { -25, -2 }, new[] { 5, 0 }, new[] { 15, 2 }, new[] { -15, -2 } };
            foreach (int[] c in cases)
            {
                float v = c[0] / 10f;
                Assert.AreEqual(c[1], Mathf.RoundToInt(v), "RoundToInt(" + v + ")");
                Assert.AreEqual((float)c[1], Mathf.Round(v), "Round(" + v + ")");
            }
            Assert.AreEqual(-3, Mathf.FloorToInt(-2.5f));
            Assert.AreEqual(2, Mathf.FloorToInt(2.99f));
        }

        [Test]
        public static void ApproximatelyHasARelativeToleranceAndAFloor()
        {
            object[][] cases = {
                new object[] { 1f, 1.0000005f, true },
                new object[] { 1f, 1.00001f, false },
                new object[] { 0f, 1e-38f, true },
                new object[] { 0f, 1e-37f, false },
                new object[] { 1000000f, 1000000.5f, true },
                new object[] { -5f, -5f, true },
                new object[] { float.NaN, float.NaN, false },
                new object[] { 0f, float.NaN, false },
            };
            foreach (object[] c in cases)
                Assert.AreEqual(c[2], Mathf.Approximately((float)c[0], (float)c[1]), c[0] + " ~ " + c[1]);
        }

        [Test]
        public static void IsPowerOfTwoCountsZero()
        {
            object[][] cases = {
                new object[] { 1, true }, new object[] { 2, true }, new object[] { 1024, true },
                new object[] { 6, false }, new object[] { 0, true }, new object[] { int.MinValue, true },
                new object[] { -2, false }, new object[] { int.MaxValue, false }, new object[] { 1 << 30, true },
            };
            foreach (object[] c in cases)
                Assert.AreEqual(c[1], Mathf.IsPowerOfTwo((int)c[0]), "IsPowerOfTwo(" + c[0] + ")");
        }
    }
}
