using System;
using ZentroEngine;

namespace ZentroTests
{
    public static class Matrix4x4Tests
    {
        [Test]
        public static void ProductsInversesAndPointsMatchTheOracle()
        {
            foreach (double[] r in MathOracle.MatrixRows)
            {
                string what = MathCheck.Row(r);
                Matrix4x4 a = MathCheck.M(r, 0);
                Matrix4x4 b = MathCheck.M(r, 16);
                MathCheck.Near(r, 32, a * b, what + " a * b", 30);
                // Conditioned below 50: the float inverse keeps about four digits.
                Matrix4x4 inverse = Matrix4x4.Inverse(a);
                for (int i = 0; i < 16; i++)
                    Assert.AreNear(r[48 + i], inverse[i], 2e-4 * Math.Max(1.0, Math.Abs(r[48 + i])), what + " inverse[" + i + "]");
                Assert.AreEqual(inverse, a.inverse, "the property");
                Vector3 p = MathCheck.V3(r, 64);
                Vector3 projected = a.MultiplyPoint(p);
                Vector3 affine = a.MultiplyPoint3x4(p);
                double scale = Math.Max(1.0, Math.Abs(r[67]) + Math.Abs(r[68]) + Math.Abs(r[69]));
                Assert.AreNear(r[67], projected.x, 1e-4 * scale, what + " MultiplyPoint");
                Assert.AreNear(r[68], projected.y, 1e-4 * scale, what + " MultiplyPoint");
                Assert.AreNear(r[69], projected.z, 1e-4 * scale, what + " MultiplyPoint");
                MathCheck.Near(r, 70, affine, what + " MultiplyPoint3x4", 100);
            }
        }

        [Test]
        public static void TRSMatchesTheOracle()
        {
            foreach (double[] r in MathOracle.TRSRows)
            {
                Matrix4x4 m = Matrix4x4.TRS(MathCheck.V3(r, 0), MathCheck.Q(r, 3), MathCheck.V3(r, 7));
                MathCheck.Near(r, 10, m, MathCheck.Row(r) + " TRS", 10);
                Matrix4x4 set = Matrix4x4.identity;
                set.SetTRS(MathCheck.V3(r, 0), MathCheck.Q(r, 3), MathCheck.V3(r, 7));
                Assert.AreEqual(m, set, "SetTRS");
            }
        }

        [Test]
        public static void IdentityTranslationAndIndexing()
        {
            Matrix4x4 identity = Matrix4x4.identity;
            MathCheck.Exactly(new Vector3(1f, 2f, 3f), identity.MultiplyPoint(new Vector3(1f, 2f, 3f)));
            Assert.IsTrue(identity.isIdentity);
            Matrix4x4 moved = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.identity, Vector3.one);
            Assert.AreEqual(1f, moved[12]);
            Assert.AreEqual(2f, moved[13]);
            Assert.AreEqual(3f, moved[14]);
            MathCheck.Exactly(new Vector3(1f, 2f, 3f), moved.MultiplyPoint3x4(Vector3.zero));
            Assert.IsFalse(moved.isIdentity);

            float[] elements = new float[16];
            for (int i = 0; i < 16; i++)
                elements[i] = i + 0.5f;
            Matrix4x4 m = MathCheck.FromElements(elements);
            Assert.AreEqual(9.5f, m[1, 2], "(1, 2) is storage index 9");
            Assert.AreEqual(4.5f, m[4, 0], "rows are not checked one by one");
            Assert.AreEqual(new Vector4(8.5f, 9.5f, 10.5f, 11.5f), m.GetColumn(2));
            foreach (int index in new int[] { 16, -1 })
                Assert.Throws<IndexOutOfRangeException>(() => { float unused = m[index]; }, "index " + index);
            Assert.Throws<IndexOutOfRangeException>(() => { float unused = m[0, 4]; }, "(0, 4)");
        }

        [Test]
        public static void MultiplyPointDividesByTheBottomRow()
        {
            // Bottom row (0, 0, 1, 0): w is p.z.
            Matrix4x4 m = Matrix4x4.identity;
            m.m32 = 1f;
            m.m33 = 0f;
            MathCheck.Exactly(new Vector3(1f, 2f, 1f), m.MultiplyPoint(new Vector3(2f, 4f, 2f)));
            Vector3 atZero = m.MultiplyPoint(new Vector3(1f, 1f, 0f));
            Assert.IsTrue(float.IsInfinity(atZero.x) && float.IsNaN(atZero.z), atZero.x + " " + atZero.z);
            MathCheck.Exactly(new Vector3(2f, 4f, 2f), m.MultiplyPoint3x4(new Vector3(2f, 4f, 2f)), "3x4 ignores it");
        }

        [Test]
        public static void EqualsAndHash()
        {
            float[] elements = new float[16];
            for (int i = 0; i < 16; i++)
                elements[i] = i;
            elements[6] = float.NaN;
            Assert.IsTrue(MathCheck.FromElements(elements).Equals(MathCheck.FromElements(elements)), "NaN at the same place");
            float[] other = (float[])elements.Clone();
            other[15] = 99f;
            Assert.IsFalse(MathCheck.FromElements(elements).Equals(MathCheck.FromElements(other)));
            Assert.IsFalse(Matrix4x4.identity.Equals(Quaternion.identity));
            foreach (double[] r in MathOracle.MatrixHashRows)
            {
                float[] e = new float[16];
                for (int i = 0; i < 16; i++)
                    e[i] = MathCheck.FromBits(r[i]);
                Assert.AreEqual((int)r[16], MathCheck.FromElements(e).GetHashCode(), MathCheck.Row(r));
            }
        }

        [Test]
        public static void TextGoesRowByRow()
        {
            float[] elements = new float[16];
            for (int i = 0; i < 16; i++)
                elements[i] = i;
            string[] lines = MathCheck.FromElements(elements).ToString().Split('\n');
            Assert.AreEqual("0.00000\t4.00000\t8.00000\t12.00000", lines[0]);
            Assert.AreEqual("3.00000\t7.00000\t11.00000\t15.00000", lines[3]);
        }
    }
}
