using System;
using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    // The game objects a test makes, destroyed at its end.
    public sealed class TestScene : IDisposable
    {
        private readonly List<GameObject> m_Made = new List<GameObject>();

        public Transform Make(string name)
        {
            GameObject gameObject = new GameObject(name);
            m_Made.Add(gameObject);
            return gameObject.transform;
        }

        public Transform Make(string name, Transform parent)
        {
            Transform transform = Make(name);
            transform.parent = parent;
            return transform;
        }

        public void Dispose()
        {
            for (int i = m_Made.Count - 1; i >= 0; i--)
                if (m_Made[i] != null)
                    DestroyNow(m_Made[i]);
            m_Made.Clear();
        }

        private static void DestroyNow(GameObject gameObject)
        {
            ZentroEngine.Object.DestroyImmediate(gameObject);
        }
    }

    public static class Near
    {
        public const double Tolerance = 2e-5;

        public static void Vector(Vector3 expected, Vector3 actual, string what, double tolerance = Tolerance)
        {
            double scale = Math.Max(1.0, Math.Max(Math.Abs(expected.x), Math.Max(Math.Abs(expected.y), Math.Abs(expected.z))));
            Assert.AreNear(expected.x, actual.x, tolerance * scale, what + ".x");
            Assert.AreNear(expected.y, actual.y, tolerance * scale, what + ".y");
            Assert.AreNear(expected.z, actual.z, tolerance * scale, what + ".z");
        }

        public static void Vector(double[] row, int index, Vector3 actual, string what, double tolerance = Tolerance)
        {
            Vector(new Vector3((float)row[index], (float)row[index + 1], (float)row[index + 2]), actual, what, tolerance);
        }

        // q and -q are the same rotation.
        public static void Rotation(Quaternion expected, Quaternion actual, string what, double tolerance = Tolerance)
        {
            double dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
            double sign = dot < 0 ? -1.0 : 1.0;
            Assert.AreNear(expected.x, sign * actual.x, tolerance, what + ".x");
            Assert.AreNear(expected.y, sign * actual.y, tolerance, what + ".y");
            Assert.AreNear(expected.z, sign * actual.z, tolerance, what + ".z");
            Assert.AreNear(expected.w, sign * actual.w, tolerance, what + ".w");
        }

        // The rotation of a degrees about the unit axis.
        public static Quaternion AxisAngle(double degrees, double x, double y, double z)
        {
            double half = degrees * Math.PI / 360.0;
            double s = Math.Sin(half);
            return new Quaternion((float)(x * s), (float)(y * s), (float)(z * s), (float)Math.Cos(half));
        }
    }
}
