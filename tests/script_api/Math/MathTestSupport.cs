using System;
using ZentroEngine;

namespace ZentroTests
{
    // Reading the oracle's rows and comparing float results with double expectations.
    public static class MathCheck
    {
        // Float results against double expectations: a few float steps relative to the size.
        public const double Relative = 4e-6;

        public static float F(double[] row, int index)
        {
            return (float)row[index];
        }

        public static Vector2 V2(double[] row, int index)
        {
            return new Vector2((float)row[index], (float)row[index + 1]);
        }

        public static Vector3 V3(double[] row, int index)
        {
            return new Vector3((float)row[index], (float)row[index + 1], (float)row[index + 2]);
        }

        public static Vector4 V4(double[] row, int index)
        {
            return new Vector4((float)row[index], (float)row[index + 1], (float)row[index + 2], (float)row[index + 3]);
        }

        public static Quaternion Q(double[] row, int index)
        {
            return new Quaternion((float)row[index], (float)row[index + 1], (float)row[index + 2], (float)row[index + 3]);
        }

        // Sixteen elements in storage order (column by column).
        public static Matrix4x4 M(double[] row, int index)
        {
            float[] e = new float[16];
            for (int i = 0; i < 16; i++)
                e[i] = (float)row[index + i];
            return FromElements(e);
        }

        public static Matrix4x4 FromElements(float[] e)
        {
            Matrix4x4 m;
            m.m00 = e[0]; m.m10 = e[1]; m.m20 = e[2]; m.m30 = e[3];
            m.m01 = e[4]; m.m11 = e[5]; m.m21 = e[6]; m.m31 = e[7];
            m.m02 = e[8]; m.m12 = e[9]; m.m22 = e[10]; m.m32 = e[11];
            m.m03 = e[12]; m.m13 = e[13]; m.m23 = e[14]; m.m33 = e[15];
            return m;
        }

        public static float FromBits(double pattern)
        {
            return BitConverter.ToSingle(BitConverter.GetBytes((int)pattern), 0);
        }

        public static int Bits(float value)
        {
            return BitConverter.ToInt32(BitConverter.GetBytes(value), 0);
        }

        public static void Near(double expected, float actual, string what, double scale = 1.0)
        {
            Assert.AreNear(expected, actual, Relative * Math.Max(scale, Math.Abs(expected)), what);
        }

        public static void Near(double[] row, int index, Vector2 actual, string what, double scale = 1.0)
        {
            Near(row[index], actual.x, what + ".x", scale);
            Near(row[index + 1], actual.y, what + ".y", scale);
        }

        public static void Near(double[] row, int index, Vector3 actual, string what, double scale = 1.0)
        {
            Near(row[index], actual.x, what + ".x", scale);
            Near(row[index + 1], actual.y, what + ".y", scale);
            Near(row[index + 2], actual.z, what + ".z", scale);
        }

        public static void Near(double[] row, int index, Quaternion actual, string what, double scale = 1.0)
        {
            Near(row[index], actual.x, what + ".x", scale);
            Near(row[index + 1], actual.y, what + ".y", scale);
            Near(row[index + 2], actual.z, what + ".z", scale);
            Near(row[index + 3], actual.w, what + ".w", scale);
        }

        // q and -q are the same rotation: compare with the sign that fits.
        public static void SameRotation(double[] row, int index, Quaternion actual, string what)
        {
            double dot = row[index] * actual.x + row[index + 1] * actual.y + row[index + 2] * actual.z + row[index + 3] * actual.w;
            float sign = dot < 0 ? -1f : 1f;
            Near(row, index, new Quaternion(actual.x * sign, actual.y * sign, actual.z * sign, actual.w * sign), what);
        }

        public static void Near(double[] row, int index, Matrix4x4 actual, string what, double scale = 1.0)
        {
            for (int i = 0; i < 16; i++)
                Near(row[index + i], actual[i], what + "[" + i + "]", scale);
        }

        public static void Exactly(Vector3 expected, Vector3 actual, string what = null)
        {
            Assert.AreEqual(expected.x, actual.x, what);
            Assert.AreEqual(expected.y, actual.y, what);
            Assert.AreEqual(expected.z, actual.z, what);
        }

        public static string Row(double[] row)
        {
            return "row (" + string.Join(", ", Array.ConvertAll(row, v => v.ToString("R"))) + ")";
        }
    }
}
