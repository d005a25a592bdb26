using System.Runtime.InteropServices;

namespace ZentroEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2
    {
        // 1e-5 as the nearest float; the equality threshold is the float just below 1e-10.
        internal const float kNormalizeEpsilon = 1E-05f;
        internal const float kEqualityEpsilon = 9.99999944E-11f;

        public float x;
        public float y;

        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }

        public static Vector2 zero { get { return new Vector2(0f, 0f); } }
        public static Vector2 one { get { return new Vector2(1f, 1f); } }
        public static Vector2 up { get { return new Vector2(0f, 1f); } }

        public float magnitude { get { return Mathf.Sqrt(x * x + y * y); } }
        public float squaredMagnitude { get { return x * x + y * y; } }

        public Vector2 normalized
        {
            get
            {
                Vector2 copy = this;
                copy.Normalize();
                return copy;
            }
        }

        public static Vector2 Lerp(Vector2 a, Vector2 b, float t)
        {
            t = Mathf.Clamp01(t);
            return new Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        }

        // A length of 1e-5 or less, or NaN, gives the zero vector.
        public void Normalize()
        {
            float length = magnitude;
            if (length > kNormalizeEpsilon)
            {
                x = x / length;
                y = y / length;
            }
            else
            {
                x = 0f;
                y = 0f;
            }
        }

        public static float SquaredMagnitude(Vector2 v)
        {
            return v.x * v.x + v.y * v.y;
        }

        public static float Distance(Vector2 a, Vector2 b)
        {
            return (a - b).magnitude;
        }

        public static Vector2 operator +(Vector2 a, Vector2 b) { return new Vector2(a.x + b.x, a.y + b.y); }
        public static Vector2 operator -(Vector2 a, Vector2 b) { return new Vector2(a.x - b.x, a.y - b.y); }
        public static Vector2 operator -(Vector2 v) { return new Vector2(-v.x, -v.y); }
        public static Vector2 operator *(Vector2 v, float s) { return new Vector2(v.x * s, v.y * s); }
        public static Vector2 operator /(Vector2 v, float s) { return new Vector2(v.x / s, v.y / s); }

        // Both are false when the difference holds a NaN.
        public static bool operator ==(Vector2 a, Vector2 b)
        {
            return SquaredMagnitude(a - b) < kEqualityEpsilon;
        }

        public static bool operator !=(Vector2 a, Vector2 b)
        {
            return SquaredMagnitude(a - b) >= kEqualityEpsilon;
        }

        public static implicit operator Vector2(Vector3 v) { return new Vector2(v.x, v.y); }
        public static implicit operator Vector3(Vector2 v) { return new Vector3(v.x, v.y, 0f); }

        public override int GetHashCode()
        {
            return FloatBits.Of(x) ^ (FloatBits.Of(y) << 2);
        }

        public override bool Equals(object other)
        {
            if (!(other is Vector2))
                return false;
            Vector2 v = (Vector2)other;
            return x.Equals(v.x) && y.Equals(v.y);
        }

        public override string ToString()
        {
            return string.Format("({0:F1}, {1:F1})", x, y);
        }
    }
}
