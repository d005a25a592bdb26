using System;
using ZentroEngine;

namespace ZentroTests
{
    public static class VectorTests
    {
        [Test]
        public static void Vector3MatchesTheOracle()
        {
            foreach (double[] r in MathOracle.Vector3Rows)
            {
                string what = MathCheck.Row(r);
                Vector3 a = MathCheck.V3(r, 0);
                Vector3 b = MathCheck.V3(r, 3);
                MathCheck.Near(r, 6, Vector3.Cross(a, b), what + " cross", 100);
                MathCheck.Near(r[9], Vector3.Dot(a, b), what + " dot", 100);
                MathCheck.Near(r[10], Vector3.Distance(a, b), what + " distance");
                MathCheck.Near(r[11], a.magnitude, what + " magnitude");
                MathCheck.Near(r[11], Vector3.Magnitude(a), what + " Magnitude");
                MathCheck.Near(r[11] * r[11], a.squaredMagnitude, what + " squaredMagnitude");
                MathCheck.Near(r, 12, a.normalized, what + " normalized");
                MathCheck.Near(r, 12, Vector3.Normalize(a), what + " Normalize");
                // Acos is steep near 0 and 180 degrees: a float step of the cosine moves it far.
                Assert.AreNear(r[15], Vector3.Angle(a, b), 0.05, what + " angle");
            }
        }

        [Test]
        public static void Vector2MatchesTheOracle()
        {
            foreach (double[] r in MathOracle.Vector2Rows)
            {
                string what = MathCheck.Row(r);
                Vector2 a = MathCheck.V2(r, 0);
                Vector2 b = MathCheck.V2(r, 2);
                float t = MathCheck.F(r, 4);
                MathCheck.Near(r[5], a.magnitude, what + " magnitude");
                MathCheck.Near(r, 6, a.normalized, what + " normalized");
                Vector2 inPlace = a;
                inPlace.Normalize();
                MathCheck.Near(r, 6, inPlace, what + " Normalize");
                MathCheck.Near(r[8], Vector2.Distance(a, b), what + " distance");
                MathCheck.Near(r, 9, Vector2.Lerp(a, b, t), what + " lerp", 10);
            }
        }

        [Test]
        public static void NormalizeDropsLengthsOfAtMostOneHundredThousandth()
        {
            object[][] cases = {
                new object[] { new Vector3(1e-6f, 0f, 0f), Vector3.zero },
                new object[] { new Vector3(2e-5f, 0f, 0f), new Vector3(1f, 0f, 0f) },
                new object[] { new Vector3(1e-5f, 0f, 0f), Vector3.zero },
                new object[] { new Vector3(0f, -3f, 4f), new Vector3(0f, -0.6f, 0.8f) },
                new object[] { new Vector3(float.NaN, 1f, 0f), Vector3.zero },
                new object[] { Vector3.zero, Vector3.zero },
            };
            foreach (object[] c in cases)
            {
                Vector3 v = (Vector3)c[0];
                Assert.AreEqual(c[1], Vector3.Normalize(v), v + " normalized");
                Vector2 flat = new Vector2(v.x, v.y);
                Vector2 expected = (Vector3)c[1];
                if (v.z == 0f)
                    Assert.AreEqual(expected, flat.normalized, flat + " normalized");
            }
        }

        [Test]
        public static void AngleEdges()
        {
            Assert.AreEqual(0f, Vector3.Angle(new Vector3(1f, 0f, 0f), new Vector3(1f, 0f, 0f)));
            Assert.AreNear(180.0, Vector3.Angle(new Vector3(0.6f, 0.8f, 0f), new Vector3(-0.6f, -0.8f, 0f)), 1e-4);
            Assert.AreNear(90.0, Vector3.Angle(Vector3.zero, new Vector3(1f, 2f, 3f)), 1e-4, "a zero vector");
            Assert.AreNear(90.0, Vector3.Angle(Vector3.up, Vector3.right), 1e-4);
        }

        [Test]
        public static void EqualityOperatorsAndEquals()
        {
            float nan = float.NaN;
            // a, b, ==, !=, Equals
            object[][] cases = {
                new object[] { Vector3.zero, new Vector3(1e-6f, 0f, 0f), true, false, false },
                new object[] { Vector3.zero, new Vector3(1e-4f, 0f, 0f), false, true, false },
                // A squared distance of exactly the threshold, the float just below 1e-10, is unequal.
                new object[] { Vector3.zero, new Vector3(1e-5f, 0f, 0f), false, true, false },
                new object[] { new Vector3(1f, 2f, 3f), new Vector3(1f, 2f, 3f), true, false, true },
                new object[] { new Vector3(0f, 0f, 0f), new Vector3(-0f, 0f, 0f), true, false, true },
                new object[] { new Vector3(nan, 1f, 2f), new Vector3(nan, 1f, 2f), false, false, true },
                new object[] { new Vector3(nan, 1f, 2f), new Vector3(0f, 1f, 2f), false, false, false },
                new object[] { new Vector3(float.PositiveInfinity, 0f, 0f), new Vector3(float.PositiveInfinity, 0f, 0f), false, false, true },
            };
            foreach (object[] c in cases)
            {
                Vector3 a = (Vector3)c[0];
                Vector3 b = (Vector3)c[1];
                string what = a.x.ToString("R") + " vs " + b.x.ToString("R");
                Assert.AreEqual(c[2], a == b, what + " ==");
                Assert.AreEqual(c[3], a != b, what + " !=");
                Assert.AreEqual(c[4], a.Equals(b), what + " Equals");
                Vector2 a2 = a;
                Vector2 b2 = b;
                Assert.AreEqual(c[2], a2 == b2, what + " Vector2 ==");
                Assert.AreEqual(c[3], a2 != b2, what + " Vector2 !=");
                Assert.AreEqual(c[4], a2.Equals(b2), what + " Vector2 Equals");
                Vector4 a4 = new Vector4(a.x, a.y, a.z, 5f);
                Vector4 b4 = new Vector4(b.x, b.y, b.z, 5f);
                Assert.AreEqual(c[3], a4 != b4, what + " Vector4 !=");
                Assert.AreEqual(c[4], a4.Equals(b4), what + " Vector4 Equals");
            }
            Assert.IsFalse(new Vector3(1f, 2f, 3f).Equals(new Vector2(1f, 2f)), "another type");
            Assert.IsFalse(new Vector2(1f, 2f).Equals((object)new Vector3(1f, 2f, 0f)), "another type");
            Assert.IsFalse(new Vector4(1f, 2f, 3f, 4f).Equals(new Quaternion(1f, 2f, 3f, 4f)), "another type");
            Assert.IsFalse(Vector3.zero.Equals(null));
        }

        [Test]
        public static void HashesFollowTheBitPatterns()
        {
            foreach (double[] r in MathOracle.Vector2HashRows)
                Assert.AreEqual((int)r[2], new Vector2(MathCheck.FromBits(r[0]), MathCheck.FromBits(r[1])).GetHashCode(), MathCheck.Row(r));
            foreach (double[] r in MathOracle.Vector3HashRows)
            {
                Vector3 v = new Vector3(MathCheck.FromBits(r[0]), MathCheck.FromBits(r[1]), MathCheck.FromBits(r[2]));
                Assert.AreEqual((int)r[3], v.GetHashCode(), MathCheck.Row(r));
            }
            foreach (double[] r in MathOracle.Vector4HashRows)
            {
                Vector4 v = new Vector4(MathCheck.FromBits(r[0]), MathCheck.FromBits(r[1]), MathCheck.FromBits(r[2]), MathCheck.FromBits(r[3]));
                Assert.AreEqual((int)r[4], v.GetHashCode(), MathCheck.Row(r));
            }
            // -0 and 0 are Equals but hash apart: the hash reads the bits.
            Assert.AreNotEqual(new Vector3(0f, 0f, 0f).GetHashCode(), new Vector3(-0f, 0f, 0f).GetHashCode());
        }

        [Test]
        public static void LerpClampsT()
        {
            Vector3 a = new Vector3(1f, 2f, 3f);
            Vector3 b = new Vector3(-4f, 6f, 0.5f);
            MathCheck.Exactly(b, Vector3.Lerp(a, b, 2f), "t = 2");
            MathCheck.Exactly(a, Vector3.Lerp(a, b, -1f), "t = -1");
            MathCheck.Exactly(new Vector3(-1.5f, 4f, 1.75f), Vector3.Lerp(a, b, 0.5f), "t = 0.5");
            Vector2 a2 = new Vector2(1f, 2f);
            Vector2 b2 = new Vector2(3f, -2f);
            Assert.AreEqual(b2, Vector2.Lerp(a2, b2, 7f));
            Assert.AreEqual(a2, Vector2.Lerp(a2, b2, -7f));
        }

        [Test]
        public static void ConversionsAndConstants()
        {
            Vector2 flat = new Vector3(1f, 2f, 3f);
            Vector3 back = flat;
            Assert.AreEqual(new Vector3(1f, 2f, 0f), back);
            Assert.AreEqual(new Vector3(4f, 5f, 0f), new Vector3(4f, 5f));
            Assert.AreEqual(new Vector2(-1f, 2f), -new Vector2(1f, -2f));
            Assert.AreEqual(new Vector2(0f, 1f), Vector2.up);
            Assert.AreEqual(new Vector2(1f, 1f), Vector2.one);
            Assert.AreEqual(new Vector3(0f, 0f, 1f), Vector3.forward);
            Assert.AreEqual(new Vector3(1f, 0f, 0f), Vector3.right);
            Assert.AreEqual(new Vector3(1f, 1f, 1f), Vector3.one);
            Assert.AreEqual(new Vector4(1f, 1f, 1f, 1f), Vector4.one);
            Assert.AreEqual(new Vector3(2f, 4f, 6f), 2f * new Vector3(1f, 2f, 3f));
            Assert.AreEqual(new Vector3(0.5f, 1f, 1.5f), new Vector3(1f, 2f, 3f) / 2f);
            Assert.AreEqual(new Vector3(-2f, 1f, 5f), Vector3.Min(new Vector3(-2f, 3f, 5f), new Vector3(4f, 1f, 6f)));
            Assert.AreEqual(new Vector3(4f, 3f, 6f), Vector3.Max(new Vector3(-2f, 3f, 5f), new Vector3(4f, 1f, 6f)));
            Assert.AreEqual(30f, Vector4.Dot(new Vector4(1f, 2f, 3f, 4f), new Vector4(1f, 2f, 3f, 4f)));
            Assert.AreEqual(30f, Vector4.SquaredMagnitude(new Vector4(1f, 2f, 3f, 4f)));
            Assert.AreEqual(new Vector4(2f, 4f, 6f, 8f), new Vector4(1f, 2f, 3f, 4f) * 2f);
            Assert.AreEqual(new Vector4(0f, 1f, 2f, 3f), new Vector4(1f, 2f, 3f, 4f) - Vector4.one);
            Assert.AreEqual(25f, Vector2.SquaredMagnitude(new Vector2(3f, 4f)));
            Assert.AreEqual(25f, new Vector2(3f, 4f).squaredMagnitude);
            Vector3 nanDivision = new Vector3(1f, 0f, -1f) / 0f;
            Assert.IsTrue(float.IsPositiveInfinity(nanDivision.x) && float.IsNaN(nanDivision.y) && float.IsNegativeInfinity(nanDivision.z));
        }

        [Test]
        public static void Vector4IndexerReadsTheComponents()
        {
            Vector4 v = new Vector4(1f, 2f, 3f, 4f);
            for (int i = 0; i < 4; i++)
                Assert.AreEqual((float)(i + 1), v[i]);
            foreach (int index in new int[] { 4, -1, int.MinValue })
            {
                IndexOutOfRangeException e = Assert.Throws<IndexOutOfRangeException>(() => { float unused = v[index]; });
                Assert.IsTrue(e.Message.Length > 0, "the error carries a message");
            }
        }

        // Double evaluation with one rounding per store: 1 + 2^-24 + 2^-24 is 1 + 2^-23 in double,
        // but a float evaluation rounds each partial sum back to 1.
        [Test]
        public static void ArithmeticIsEvaluatedInDoublePrecision()
        {
            float tiny = 5.96046448e-08f; // 2^-24
            float expected = 1.00000012f;  // 1 + 2^-23
            Assert.AreEqual(expected, Vector3.Dot(new Vector3(1f, tiny, tiny), Vector3.one));
            Assert.AreEqual(expected, Vector4.Dot(new Vector4(1f, tiny, tiny, 0f), Vector4.one));
            // A stored sum is rounded: (1 + 2^-24) stored is 1, so the difference is 0.
            Vector2 stored = new Vector2(1f, 0f) + new Vector2(tiny, 0f);
            Assert.AreEqual(1f, stored.x);
        }

        [Test]
        public static void TextForms()
        {
            Assert.AreEqual("(1.0, 2.5)", new Vector2(1f, 2.5f).ToString());
            Assert.AreEqual("(1.0, 2.5, -3.0)", new Vector3(1f, 2.5f, -3f).ToString());
            Assert.AreEqual("(1.0, 2.0, 3.0, 4.0)", new Vector4(1f, 2f, 3f, 4f).ToString());
        }
    }
}
