using System;
using ZentroEngine;

namespace ZentroTests
{
    public static class QuaternionTests
    {
        [Test]
        public static void ProductsMatchTheOracle()
        {
            foreach (double[] r in MathOracle.QuaternionProductRows)
            {
                string what = MathCheck.Row(r);
                Quaternion a = MathCheck.Q(r, 0);
                Quaternion b = MathCheck.Q(r, 4);
                MathCheck.Near(r, 8, a * b, what + " a * b", 10);
                MathCheck.Near(r, 15, b * MathCheck.V3(r, 12), what + " b * p", 10);
            }
        }

        [Test]
        public static void AngleAxisMatchesTheOracle()
        {
            foreach (double[] r in MathOracle.AngleAxisRows)
            {
                // Degrees up to 720 lose a few float steps in the angle before the sine.
                Quaternion q = Quaternion.AngleAxis(MathCheck.F(r, 0), MathCheck.V3(r, 1));
                for (int i = 0; i < 4; i++)
                    Assert.AreNear(r[4 + i], i == 0 ? q.x : i == 1 ? q.y : i == 2 ? q.z : q.w, 2e-5, MathCheck.Row(r));
            }
        }

        [Test]
        public static void EulerMatchesTheOracleAndReadsBack()
        {
            foreach (double[] r in MathOracle.EulerRows)
            {
                string what = MathCheck.Row(r);
                Vector3 degrees = MathCheck.V3(r, 0);
                Quaternion q = Quaternion.Euler(degrees);
                Quaternion fromScalars = Quaternion.Euler(degrees.x, degrees.y, degrees.z);
                Assert.AreEqual(q, fromScalars, what + " the two overloads");
                AssertSameRotation(r, 3, q, 3e-5, what);
                // The angles read back describe the same rotation (not necessarily the same angles).
                Quaternion again = Quaternion.Euler(q.eulerAngles);
                AssertSameRotation(r, 3, again, 1e-4, what + " read back");
            }
        }

        static void AssertSameRotation(double[] r, int index, Quaternion q, double tolerance, string what)
        {
            double dot = r[index] * q.x + r[index + 1] * q.y + r[index + 2] * q.z + r[index + 3] * q.w;
            Assert.AreNear(1.0, Math.Abs(dot), tolerance, what + ": " + q.ToString());
        }

        [Test]
        public static void FromToRotationMatchesTheOracle()
        {
            foreach (double[] r in MathOracle.FromToRows)
            {
                Quaternion q = Quaternion.FromToRotation(MathCheck.V3(r, 0), MathCheck.V3(r, 3));
                AssertSameRotation(r, 6, q, 2e-5, MathCheck.Row(r));
            }
        }

        [Test]
        public static void LookRotationTurnsTheAxesOntoTheOracleBasis()
        {
            Vector3[] axes = { Vector3.right, Vector3.up, Vector3.forward };
            foreach (double[] r in MathOracle.LookRotationRows)
            {
                Quaternion q = Quaternion.LookRotation(MathCheck.V3(r, 0));
                for (int column = 0; column < 3; column++)
                {
                    Vector3 turned = q * axes[column];
                    Assert.AreNear(r[3 + column], turned.x, 2e-5, MathCheck.Row(r) + " column " + column);
                    Assert.AreNear(r[6 + column], turned.y, 2e-5, MathCheck.Row(r) + " column " + column);
                    Assert.AreNear(r[9 + column], turned.z, 2e-5, MathCheck.Row(r) + " column " + column);
                }
            }
        }

        [Test]
        public static void SlerpMatchesTheOracle()
        {
            foreach (double[] r in MathOracle.SlerpRows)
            {
                Quaternion q = Quaternion.Slerp(MathCheck.Q(r, 0), MathCheck.Q(r, 4), MathCheck.F(r, 8));
                MathCheck.Near(r[9], q.x, MathCheck.Row(r), 5);
                MathCheck.Near(r[10], q.y, MathCheck.Row(r), 5);
                MathCheck.Near(r[11], q.z, MathCheck.Row(r), 5);
                MathCheck.Near(r[12], q.w, MathCheck.Row(r), 5);
            }
        }

        [Test]
        public static void EdgeCases()
        {
            Vector3 p = new Vector3(1.5f, -2f, 7f);
            MathCheck.Exactly(p, Quaternion.identity * p, "identity * p");
            Quaternion q = new Quaternion(0.1f, -0.7f, 0.3f, 0.6f);
            Assert.AreEqual(q, q * Quaternion.identity, "q * identity");
            Assert.AreEqual(q, Quaternion.identity * q, "identity * q");
            // w only ever multiplies the vector part: a pure scale of the identity moves nothing.
            MathCheck.Exactly(p, new Quaternion(0f, 0f, 0f, 2f) * p, "(0, 0, 0, 2) * p");

            Vector3 turned = Quaternion.AngleAxis(90f, new Vector3(0f, 1f, 0f)) * new Vector3(1f, 0f, 0f);
            Assert.AreNear(0.0, turned.x, 1e-6);
            Assert.AreNear(0.0, turned.y, 1e-6);
            Assert.AreNear(-1.0, turned.z, 1e-6);

            Assert.AreEqual(new Quaternion(-0.5f, -0.5f, -0.5f, 0.5f), Quaternion.Inverse(new Quaternion(0.5f, 0.5f, 0.5f, 0.5f)));

            Quaternion a = Quaternion.AngleAxis(10f, Vector3.up);
            Quaternion b = Quaternion.AngleAxis(80f, Vector3.right);
            Assert.AreEqual(Quaternion.Slerp(a, b, 0f), Quaternion.Slerp(a, b, -1f), "t below 0");
            Assert.AreEqual(Quaternion.Slerp(a, b, 1f), Quaternion.Slerp(a, b, 2f), "t above 1");
            AssertClose(a, Quaternion.Slerp(a, b, -1f), "t = -1 gives from");
            AssertClose(b, Quaternion.Slerp(a, b, 2f), "t = 2 gives to");

            // 90 degrees about y: radians (0, pi/2, 0) read as 90 degrees.
            Vector3 euler = Quaternion.Euler(0f, 90f, 0f).eulerAngles;
            Assert.AreNear(0.0, euler.x, 1e-3);
            Assert.AreNear(90.0, euler.y, 1e-3);
            Assert.AreNear(0.0, euler.z, 1e-3);
            Quaternion half = Quaternion.Euler(0f, 180f, 0f);
            Assert.AreNear(1.0, Math.Abs(half.y), 1e-6, "180 about y");
        }

        static void AssertClose(Quaternion expected, Quaternion actual, string what)
        {
            Assert.AreNear(expected.x, actual.x, 1e-6, what);
            Assert.AreNear(expected.y, actual.y, 1e-6, what);
            Assert.AreNear(expected.z, actual.z, 1e-6, what);
            Assert.AreNear(expected.w, actual.w, 1e-6, what);
        }

        [Test]
        public static void EqualsHashAndText()
        {
            Quaternion q = new Quaternion(0.5f, -0.5f, 0.5f, 0.5f);
            Quaternion minus = new Quaternion(-0.5f, 0.5f, -0.5f, -0.5f);
            Assert.IsTrue(q.Equals(new Quaternion(0.5f, -0.5f, 0.5f, 0.5f)));
            Assert.IsFalse(q.Equals(minus), "q and -q are different values");
            Assert.IsTrue(new Quaternion(float.NaN, 0f, 0f, 1f).Equals(new Quaternion(float.NaN, 0f, 0f, 1f)));
            Assert.IsFalse(q.Equals(new Vector4(0.5f, -0.5f, 0.5f, 0.5f)));
            foreach (double[] r in MathOracle.Vector4HashRows)
            {
                Quaternion h = new Quaternion(MathCheck.FromBits(r[0]), MathCheck.FromBits(r[1]), MathCheck.FromBits(r[2]), MathCheck.FromBits(r[3]));
                Assert.AreEqual((int)r[4], h.GetHashCode(), MathCheck.Row(r));
            }
            Assert.AreEqual(new Vector4(1f, 2f, 3f, 4f).ToString(), new Quaternion(1f, 2f, 3f, 4f).ToString());
        }
    }
}
