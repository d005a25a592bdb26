using System;
using System.Runtime.InteropServices;

namespace ZentroEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector4
    {
        // Shared with Quaternion.
        internal const string kFormat = "({0:F1}, {1:F1}, {2:F1}, {3:F1})";

        public float x;
        public float y;
        public float z;
        public float w;

        public Vector4(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Vector4 zero { get { return new Vector4(0f, 0f, 0f, 0f); } }
        public static Vector4 one { get { return new Vector4(1f, 1f, 1f, 1f); } }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                    case 0: return x;
                    case 1: return y;
                    case 2: return z;
                    case 3: return w;
                    default: throw new IndexOutOfRangeException("Invalid Vector4 index!");
                }
            }
        }

        public static float Dot(Vector4 a, Vector4 b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        }

        public static float SquaredMagnitude(Vector4 v)
        {
            return Dot(v, v);
        }

        public static Vector4 operator -(Vector4 a, Vector4 b) { return new Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
        public static Vector4 operator *(Vector4 v, float s) { return new Vector4(v.x * s, v.y * s, v.z * s, v.w * s); }

        // The language wants == beside !=; it uses the same threshold, so a NaN makes both false.
        public static bool operator ==(Vector4 a, Vector4 b)
        {
            return SquaredMagnitude(a - b) < Vector2.kEqualityEpsilon;
        }

        public static bool operator !=(Vector4 a, Vector4 b)
        {
            return SquaredMagnitude(a - b) >= Vector2.kEqualityEpsilon;
        }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2) ^ (FloatBits.Of(z) >> 2) ^ (FloatBits.Of(w) >> 1);
        }

        public override bool Equals(object other)
        {
            if (!(other is Vector4))
                return false;
            Vector4 v = (Vector4)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z) && w.Equals(v.w);
        }

        public override string ToString()
        {
            return string.Format(kFormat, new object[] { x, y, z, w });
        }
    }
}
