using System;
using ZentroEngine;

namespace ZentroTests
{
    // The engine side of Quaternion, Matrix4x4 and Mathf: thresholds, clamps and fallbacks.
    public static class MathBindingsTests
    {
        static void AreClose(Quaternion expected, Quaternion actual, string what, double tolerance = 1e-6)
        {
            Assert.AreNear(expected.x, actual.x, tolerance, what + " x: " + actual);
            Assert.AreNear(expected.y, actual.y, tolerance, what + " y: " + actual);
            Assert.AreNear(expected.z, actual.z, tolerance, what + " z: " + actual);
            Assert.AreNear(expected.w, actual.w, tolerance, what + " w: " + actual);
        }

        static void AreClose(Vector3 expected, Vector3 actual, string what, double tolerance = 1e-6)
        {
            Assert.AreNear(expected.x, actual.x, tolerance, what + " x: " + actual);
            Assert.AreNear(expected.y, actual.y, tolerance, what + " y: " + actual);
            Assert.AreNear(expected.z, actual.z, tolerance, what + " z: " + actual);
        }

        [Test]
        public static void AngleAxisNormalizesTheAxisAndRefusesATinyOne()
        {
            double s45 = Math.Sin(Math.PI / 4);
            AreClose(new Quaternion(0f, 0f, (float)s45, (float)s45), Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 2f)), "axis (0, 0, 2)");
            Assert.AreEqual(Quaternion.identity, Quaternion.AngleAxis(30f, Vector3.zero), "zero axis");
            Assert.AreEqual(Quaternion.identity, Quaternion.AngleAxis(30f, new Vector3(1e-6f, 0f, 0f)), "axis of length 1e-6");
            Quaternion small = Quaternion.AngleAxis(60f, new Vector3(2e-6f, 0f, 0f));
            AreClose(new Quaternion(0.5f, 0f, 0f, (float)Math.Cos(Math.PI / 6)), small, "axis of length 2e-6", 1e-5);
            AreClose(new Quaternion(0f, 1f, 0f, 0f), Quaternion.AngleAxis(180f, Vector3.up), "half a turn", 1e-6);
        }

        [Test]
        public static void LookRotationFallsBackForForwardAlongUp()
        {
            Quaternion up = Quaternion.LookRotation(new Vector3(0f, 1f, 0f));
            AreClose(new Vector3(0f, 1f, 0f), up * Vector3.forward, "z turned onto up");
            Quaternion down = Quaternion.LookRotation(new Vector3(0f, -5f, 0f));
            AreClose(new Vector3(0f, -1f, 0f), down * Vector3.forward, "z turned onto down");
            Assert.AreEqual(Quaternion.identity, Quaternion.LookRotation(Vector3.zero), "zero forward");
            Quaternion plain = Quaternion.LookRotation(new Vector3(1f, 0f, 0f));
            AreClose(new Vector3(1f, 0f, 0f), plain * Vector3.forward, "z onto x");
            AreClose(new Vector3(0f, 1f, 0f), plain * Vector3.up, "y stays up");
        }

        [Test]
        public static void FromToRotationOfShortVectorsIsTheIdentity()
        {
            Assert.AreEqual(Quaternion.identity, Quaternion.FromToRotation(Vector3.zero, Vector3.up));
            Assert.AreEqual(Quaternion.identity, Quaternion.FromToRotation(Vector3.up, new Vector3(0f, 5e-6f, 0f)));
            Quaternion q = Quaternion.FromToRotation(new Vector3(3f, 0f, 0f), new Vector3(0f, 0f, 0.5f));
            AreClose(new Vector3(0f, 0f, 1f), q * Vector3.right, "x onto z");
        }

        [Test]
        public static void SlerpClampsAndInverseIsTheConjugate()
        {
            Quaternion a = Quaternion.Euler(10f, 20f, 30f);
            Quaternion b = Quaternion.Euler(-40f, 80f, 5f);
            Assert.AreEqual(Quaternion.Slerp(a, b, 1f), Quaternion.Slerp(a, b, 1.5f));
            Assert.AreEqual(Quaternion.Slerp(a, b, 0f), Quaternion.Slerp(a, b, -1f));
            Assert.AreEqual(new Quaternion(-1f, -2f, -3f, 4f), Quaternion.Inverse(new Quaternion(1f, 2f, 3f, 4f)), "no normalization");
            AreClose(Quaternion.identity, a * Quaternion.Inverse(a), "q * inverse(q)");
        }

        [Test]
        public static void EulerAnglesNormalizeFirst()
        {
            Quaternion unit = Quaternion.Euler(30f, 60f, 10f);
            Quaternion doubled = new Quaternion(unit.x * 2f, unit.y * 2f, unit.z * 2f, unit.w * 2f);
            AreClose(unit.eulerAngles, doubled.eulerAngles, "a scaled quaternion", 1e-3);
            AreClose(new Vector3(30f, 60f, 10f), unit.eulerAngles, "angles back", 2e-3);
            // 180 degrees hand pi (as a float) to the engine.
            AreClose(new Quaternion(0f, 1f, 0f, 0f), Quaternion.Euler(0f, 180f, 0f), "half a turn about y", 1e-6);
        }

        static Matrix4x4 Diagonal(float d)
        {
            Matrix4x4 m = Matrix4x4.identity;
            m.m00 = d;
            return m;
        }

        [Test]
        public static void IsIdentityAllowsOneHundredThousandth()
        {
            Assert.IsTrue(Diagonal(1.000009f).isIdentity, "1.000009");
            Assert.IsFalse(Diagonal(1.00002f).isIdentity, "1.00002");
            Matrix4x4 off = Matrix4x4.identity;
            off.m23 = 9e-6f;
            Assert.IsTrue(off.isIdentity, "off the diagonal 9e-6");
            off.m23 = 2e-5f;
            Assert.IsFalse(off.isIdentity, "off the diagonal 2e-5");
            Matrix4x4 nan = Matrix4x4.identity;
            nan.m31 = float.NaN;
            Assert.IsFalse(nan.isIdentity, "NaN");
        }

        [Test]
        public static void InverseOfASingularMatrixIsZero()
        {
            Matrix4x4 zero = new Matrix4x4();
            Assert.AreEqual(new Matrix4x4(), Matrix4x4.Inverse(zero), "all zero");
            Matrix4x4 flat = Matrix4x4.identity;
            flat.m22 = 0f;
            Assert.AreEqual(new Matrix4x4(), flat.inverse, "rank 3");
            // A zero in the first pivot place needs a row swap, not a refusal.
            Matrix4x4 swap = new Matrix4x4();
            swap.m01 = 1f;
            swap.m10 = 1f;
            swap.m22 = 1f;
            swap.m33 = 1f;
            Assert.AreEqual(swap, swap.inverse, "a permutation is its own inverse");
            Matrix4x4 moved = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.Euler(0f, 90f, 0f), new Vector3(2f, 2f, 2f));
            Matrix4x4 product = moved * moved.inverse;
            Assert.IsTrue(product.isIdentity, "m * inverse(m):\n" + product);
        }

        [Test]
        public static void TRSScalesThenRotatesThenTranslates()
        {
            Matrix4x4 m = Matrix4x4.TRS(new Vector3(10f, 0f, 0f), Quaternion.AngleAxis(90f, Vector3.up), new Vector3(2f, 1f, 1f));
            // (1, 0, 0) scaled to (2, 0, 0), turned to (0, 0, -2), moved to (10, 0, -2).
            AreClose(new Vector3(10f, 0f, -2f), m.MultiplyPoint3x4(new Vector3(1f, 0f, 0f)), "a point", 1e-5);
            Assert.AreEqual(1f, m.m33);
            Assert.AreEqual(0f, m.m30);
        }
    }
}
