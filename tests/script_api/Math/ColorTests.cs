using ZentroEngine;

namespace ZentroTests
{
    public static class ColorTests
    {
        [Test]
        public static void ConstructorsConstantsAndLerp()
        {
            Assert.AreEqual(1f, new Color(0.2f, 0.4f, 0.6f).a);
            Assert.AreEqual(new Color(1f, 0f, 0f, 1f), Color.red);
            Assert.AreEqual(new Color(0f, 1f, 0f, 1f), Color.green);
            Assert.AreEqual(new Color(0f, 0f, 1f, 1f), Color.blue);
            Assert.AreEqual(new Color(1f, 1f, 1f, 1f), Color.white);
            Assert.AreEqual(new Color(0f, 0f, 0f, 1f), Color.black);
            Assert.AreEqual(new Color(0.5f, 0.5f, 0.5f, 1f), Color.gray);
            Assert.AreEqual(new Color(1f, 235f / 255f, 4f / 255f, 1f), Color.yellow);
            Assert.AreEqual(new Color(0.5f, 0.5f, 0.5f, 1f), Color.Lerp(Color.black, Color.white, 0.5f));
            Assert.AreEqual(Color.white, Color.Lerp(Color.black, Color.white, 3f));
            Assert.AreEqual(Color.black, Color.Lerp(Color.black, Color.white, -3f));
            Vector4 v = new Color(0.1f, 0.2f, 0.3f, 0.4f);
            Assert.AreEqual(new Vector4(0.1f, 0.2f, 0.3f, 0.4f), v);
        }

        [Test]
        public static void ToColor32MatchesTheOracle()
        {
            foreach (double[] r in MathOracle.Color32Rows)
            {
                float channel = MathCheck.F(r, 0);
                byte expected = (byte)r[1];
                Color32 c = new Color(channel, channel, channel, channel);
                Assert.AreEqual(expected, c.r, MathCheck.Row(r));
                Assert.AreEqual(expected, c.a, MathCheck.Row(r));
            }
            Color32 mixed = new Color(1.5f, -0.5f, 0.5f, 1f);
            Assert.AreEqual(new Color32(255, 0, 127, 255), mixed);
            Color32 yellow = Color.yellow;
            Assert.AreEqual(new Color32(255, 235, 4, 255), yellow);
        }

        [Test]
        public static void InequalityEqualsAndHash()
        {
            Assert.IsFalse(new Color(0f, 0f, 0f, 1f) != new Color(0f, 0f, 0f, 1.000001f), "squared distance about 1e-12");
            Assert.IsTrue(new Color(0f, 0f, 0f, 1f) != new Color(0f, 0f, 0.001f, 1f));
            Assert.IsTrue(new Color(0f, 0f, 0f, 1f) != new Color(1e-5f, 0f, 0f, 1f), "exactly the threshold");
            Color nan = new Color(float.NaN, 0f, 0f, 1f);
            Color sameNan = nan;
            Assert.IsFalse(nan != sameNan, "a NaN difference is not unequal");
            Assert.IsTrue(nan.Equals(sameNan), "Equals takes NaN as equal to NaN");
            Assert.IsFalse(Color.white.Equals(new Vector4(1f, 1f, 1f, 1f)));
            Assert.IsFalse(new Color32(1, 2, 3, 4).Equals(Color.white));
            foreach (double[] r in MathOracle.Vector4HashRows)
            {
                Color c = new Color(MathCheck.FromBits(r[0]), MathCheck.FromBits(r[1]), MathCheck.FromBits(r[2]), MathCheck.FromBits(r[3]));
                Assert.AreEqual((int)r[4], c.GetHashCode(), MathCheck.Row(r));
            }
        }

        [Test]
        public static void TextForms()
        {
            Assert.AreEqual("RGBA(1.000, 0.500, 0.000, 1.000)", new Color(1f, 0.5f, 0f, 1f).ToString());
            Assert.AreEqual("RGBA(255, 0, 127, 255)", new Color32(255, 0, 127, 255).ToString());
        }
    }
}
