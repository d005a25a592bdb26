using System;
using System.Reflection;
using ZentroEngine;

namespace ZentroTests
{
    public static class GeometryTests
    {
        [Test]
        public static void RectContainsTheNearEdgesOnly()
        {
            Rect r = new Rect(0f, 0f, 10f, 10f);
            object[][] cases = {
                new object[] { new Vector2(0f, 0f), true },
                new object[] { new Vector2(9.99f, 5f), true },
                new object[] { new Vector2(10f, 5f), false },
                new object[] { new Vector2(5f, 10f), false },
                new object[] { new Vector2(-0.01f, 5f), false },
                new object[] { new Vector2(float.NaN, 5f), false },
            };
            foreach (object[] c in cases)
                Assert.AreEqual(c[1], r.Contains((Vector2)c[0]), c[0].ToString());
            Assert.IsFalse(new Rect(10f, 0f, -10f, 10f).Contains(new Vector2(5f, 5f)), "negative width");
        }

        [Test]
        public static void RectEdgesMove()
        {
            Rect r = new Rect(0f, 0f, 10f, 10f);
            r.xMin = 4f;
            Assert.AreEqual(new Rect(4f, 0f, 6f, 10f), r);
            r = new Rect(0f, 0f, 10f, 10f);
            r.xMax = 4f;
            Assert.AreEqual(new Rect(0f, 0f, 4f, 10f), r);
            r = new Rect(1f, 2f, 3f, 4f);
            r.yMin = 0f;
            Assert.AreEqual(new Rect(1f, 0f, 3f, 6f), r);
            r.yMax = 1f;
            Assert.AreEqual(new Rect(1f, 0f, 3f, 1f), r);
            Assert.AreEqual(4f, r.xMax);
            Assert.AreEqual(1f, r.yMax);
            r.x = 7f;
            r.width = -2f;
            Assert.AreEqual(5f, r.xMax, "negative widths are kept");
            Rect copy = new Rect(r);
            Assert.IsTrue(copy.Equals(r));
        }

        [Test]
        public static void RectEqualityHashAndText()
        {
            Rect nan = new Rect(float.NaN, 1f, 2f, 3f);
            Rect sameNan = new Rect(float.NaN, 1f, 2f, 3f);
            Assert.IsTrue(nan.Equals(sameNan), "Equals takes NaN as equal to NaN");
            Assert.IsTrue(nan != sameNan, "!= compares exactly");
            Assert.IsFalse(new Rect(1f, 2f, 3f, 4f) != new Rect(1f, 2f, 3f, 4f));
            Assert.IsTrue(new Rect(1f, 2f, 3f, 4f) != new Rect(1f, 2f, 3f, 4.5f));
            Assert.IsFalse(new Rect(1f, 2f, 3f, 4f).Equals(new Vector4(1f, 2f, 3f, 4f)));
            foreach (double[] row in MathOracle.RectHashRows)
            {
                Rect r = new Rect(MathCheck.FromBits(row[0]), MathCheck.FromBits(row[1]), MathCheck.FromBits(row[2]), MathCheck.FromBits(row[3]));
                Assert.AreEqual((int)row[4], r.GetHashCode(), MathCheck.Row(row));
            }
            Assert.AreEqual("(x:1.00, y:2.00, width:3.00, height:4.00)", new Rect(1f, 2f, 3f, 4f).ToString());
        }

        [Test]
        public static void BoundsKeepCentreAndExtents()
        {
            Bounds b = new Bounds(Vector3.zero, new Vector3(2f, 4f, 6f));
            Assert.AreEqual(new Vector3(1f, 2f, 3f), b.extents);
            Assert.AreEqual(new Vector3(-1f, -2f, -3f), b.min);
            Assert.AreEqual(new Vector3(1f, 2f, 3f), b.max);
            Assert.AreEqual(new Vector3(2f, 4f, 6f), b.size);
            b.Encapsulate(new Vector3(5f, 0f, 0f));
            Assert.AreEqual(new Vector3(2f, 0f, 0f), b.center);
            Assert.AreEqual(new Vector3(3f, 2f, 3f), b.extents);
            b.Encapsulate(new Vector3(0f, 0f, 0f));
            Assert.AreEqual(new Vector3(3f, 2f, 3f), b.extents, "a point inside changes nothing");
            b.SetMinMax(new Vector3(1f, 1f, 1f), new Vector3(3f, 5f, 1f));
            Assert.AreEqual(new Vector3(2f, 3f, 1f), b.center);
            Assert.AreEqual(new Vector3(1f, 2f, 0f), b.extents);
            b.center = new Vector3(9f, 9f, 9f);
            b.extents = new Vector3(0.5f, 0.5f, 0.5f);
            Assert.AreEqual(new Vector3(8.5f, 8.5f, 8.5f), b.min);
        }

        [Test]
        public static void BoundsEqualsHashAndText()
        {
            Bounds a = new Bounds(new Vector3(float.NaN, 1f, 2f), new Vector3(2f, 2f, 2f));
            Assert.IsTrue(a.Equals(new Bounds(new Vector3(float.NaN, 1f, 2f), new Vector3(2f, 2f, 2f))));
            Assert.IsFalse(a.Equals(new Bounds(new Vector3(0f, 1f, 2f), new Vector3(2f, 2f, 2f))));
            Assert.IsFalse(a.Equals(new Ray()));
            foreach (double[] row in MathOracle.BoundsHashRows)
            {
                Bounds b = new Bounds();
                b.center = new Vector3(MathCheck.FromBits(row[0]), MathCheck.FromBits(row[1]), MathCheck.FromBits(row[2]));
                b.extents = new Vector3(MathCheck.FromBits(row[3]), MathCheck.FromBits(row[4]), MathCheck.FromBits(row[5]));
                Assert.AreEqual((int)row[6], b.GetHashCode(), MathCheck.Row(row));
            }
            Assert.AreEqual("Center: (1.0, 2.0, 3.0), Extents: (0.5, 0.5, 0.5)",
                            new Bounds(new Vector3(1f, 2f, 3f), Vector3.one).ToString());
        }

        [Test]
        public static void RayNormalizesItsDirection()
        {
            Ray r = new Ray(new Vector3(1f, 2f, 3f), new Vector3(0f, 0f, 10f));
            Assert.AreEqual(new Vector3(0f, 0f, 1f), r.direction);
            Assert.AreEqual(new Vector3(1f, 2f, 3f), r.origin);
            Assert.AreEqual(new Vector3(1f, 2f, 5.5f), r.GetPoint(2.5f));
            Ray zero = new Ray(new Vector3(1f, 2f, 3f), Vector3.zero);
            Assert.AreEqual(Vector3.zero, zero.direction);
            Assert.AreEqual(new Vector3(1f, 2f, 3f), zero.GetPoint(100f));
            Assert.AreEqual("Origin: (1.0, 2.0, 3.0), Dir: (0.0, 0.0, 1.0)", r.ToString());
        }

        // The engine writes RaycastHit and BoneWeight; here their fields are set by reflection.
        static T WithFields<T>(params object[] namesAndValues)
        {
            object boxed = Activator.CreateInstance(typeof(T));
            for (int i = 0; i < namesAndValues.Length; i += 2)
            {
                FieldInfo field = typeof(T).GetField((string)namesAndValues[i], BindingFlags.Instance | BindingFlags.NonPublic);
                Assert.IsNotNull(field, typeof(T).Name + "." + namesAndValues[i]);
                field.SetValue(boxed, namesAndValues[i + 1]);
            }
            return (T)boxed;
        }

        [Test]
        public static void RaycastHitReadsThePoint()
        {
            RaycastHit hit = WithFields<RaycastHit>("m_Point", new Vector3(1f, 2f, 3f), "m_Distance", 4f);
            Assert.AreEqual(new Vector3(1f, 2f, 3f), hit.point);
        }

        static BoneWeight Weight(float[] weights, int[] indexes)
        {
            return WithFields<BoneWeight>("m_Weight0", weights[0], "m_Weight1", weights[1], "m_Weight2", weights[2],
                                          "m_Weight3", weights[3], "m_BoneIndex0", indexes[0], "m_BoneIndex1", indexes[1],
                                          "m_BoneIndex2", indexes[2], "m_BoneIndex3", indexes[3]);
        }

        [Test]
        public static void BoneWeightPropertiesEqualsAndHash()
        {
            BoneWeight w = Weight(new[] { 0.5f, 0.25f, 0.125f, 0.125f }, new[] { 3, 1, 4, 1 });
            Assert.AreEqual(0.5f, w.weight0);
            Assert.AreEqual(0.25f, w.weight1);
            Assert.AreEqual(0.125f, w.weight2);
            Assert.AreEqual(0.125f, w.weight3);
            Assert.AreEqual(3, w.boneIndex0);
            Assert.AreEqual(1, w.boneIndex1);
            Assert.AreEqual(4, w.boneIndex2);
            Assert.AreEqual(1, w.boneIndex3);

            float nan = float.NaN;
            BoneWeight allNan = Weight(new[] { nan, nan, nan, nan }, new[] { 0, 1, 2, 3 });
            Assert.IsTrue(allNan.Equals(Weight(new[] { nan, nan, nan, nan }, new[] { 0, 1, 2, 3 })), "NaN weights in the same places");
            Assert.IsFalse(w.Equals(Weight(new[] { 0.5f, 0.25f, 0.125f, 0.125f }, new[] { 3, 1, 4, 2 })), "another index");
            Assert.IsFalse(w.Equals(Weight(new[] { 0.5f, 0.25f, 0.125f, 0f }, new[] { 3, 1, 4, 1 })), "another weight");
            Assert.IsFalse(w.Equals(new Vector4(0.5f, 0.25f, 0.125f, 0.125f)));

            foreach (double[] row in MathOracle.BoneWeightHashRows)
            {
                float[] weights = { MathCheck.FromBits(row[0]), MathCheck.FromBits(row[1]), MathCheck.FromBits(row[2]), MathCheck.FromBits(row[3]) };
                int[] indexes = { (int)row[4], (int)row[5], (int)row[6], (int)row[7] };
                Assert.AreEqual((int)row[8], Weight(weights, indexes).GetHashCode(), MathCheck.Row(row));
            }
        }
    }
}
