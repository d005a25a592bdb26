using ZentroEngine;
using H = ZentroTests.SpriteHost;

namespace ZentroTests
{
    public static class SpriteQuadTests
    {
        static void CornersAre(UISprite sprite, float left, float bottom, float right, float top, string what)
        {
            Vector3[] c = sprite.Vertices;
            float[,] want = { { left, top }, { right, top }, { right, bottom }, { left, bottom } };
            for (int k = 0; k < 4; ++k)
            {
                Assert.AreNear(want[k, 0], c[k].x, 1e-3, what + ": corner " + k + " x");
                Assert.AreNear(want[k, 1], c[k].y, 1e-3, what + ": corner " + k + " y");
                Assert.AreEqual(0.0f, c[k].z, what + ": z");
            }
        }

        [Test]
        public static void UnrotatedQuadsSnapTheirLeftAndBottomEdgesTowardZero()
        {
            // position, size, rotation, then left, bottom, right, top
            float[][] cases = {
                new float[] { 10, 10, 5, 5, 0, 7, 7, 12, 12 },
                new float[] { 0, 0, 5, 5, 0, -2, -2, 3, 3 },           // -2.5 truncates towards zero
                new float[] { 3.5f, -1, 3, 2, 0, 2, -2, 5, 0 },
                new float[] { 10, 10, 5, 5, 1e-4f, 7.5f, 7.5f, 12.5f, 12.5f }, // any turn: no snapping
            };
            foreach (float[] c in cases)
            {
                var sprite = new UISprite { Size = new Vector2(c[2], c[3]), Position = new Vector2(c[0], c[1]), Rotation = c[4] };
                CornersAre(sprite, c[5], c[6], c[7], c[8], "at (" + c[0] + ", " + c[1] + ") turned " + c[4]);
            }
            int[] quad = UISprite.QuadIndices;
            Assert.AreEqual("0,3,1,3,2,1", string.Join(",", System.Array.ConvertAll(quad, i => i.ToString())));
            Assert.AreSame(quad, UISprite.QuadIndices, "one shared table");

            // A quarter turn counter-clockwise takes the top-left corner to the bottom-left.
            var turned = new UISprite { Size = new Vector2(4, 2), Position = new Vector2(10, 20), Rotation = (float)(System.Math.PI / 2) };
            Vector3[] v = turned.Vertices;
            Assert.AreNear(9.0, v[0].x, 1e-4, H.Text(v[0]));
            Assert.AreNear(18.0, v[0].y, 1e-4, H.Text(v[0]));
            Assert.AreSame(v, turned.Vertices, "the sprite's own array");
        }

        [Test]
        public static void TextureCoordinatesFollowTheRectangleAndTheFlips()
        {
            Material atlas = H.Atlas(256, 128);
            // uL, uR, vB, vT of (64, 0, 32, 32) in 256 x 128: 0.25, 0.375, 0.75, 1.
            float uL = 0.25f, uR = 0.375f, vB = 0.75f, vT = 1.0f;
            var cases = new[] {
                new { x = false, y = false, u = new[] { uL, uR, uR, uL }, v = new[] { vT, vT, vB, vB } },
                new { x = true, y = false, u = new[] { uR, uL, uL, uR }, v = new[] { vT, vT, vB, vB } },
                new { x = false, y = true, u = new[] { uL, uR, uR, uL }, v = new[] { vB, vB, vT, vT } },
                new { x = true, y = true, u = new[] { uR, uL, uL, uR }, v = new[] { vB, vB, vT, vT } },
            };
            foreach (var c in cases)
            {
                var sprite = new UISprite { Material = atlas, UVRect = new Rect(64, 0, 32, 32), FlipX = c.x, FlipY = c.y };
                Vector3[] uvs = sprite.UVs;
                for (int k = 0; k < 4; ++k)
                {
                    Assert.AreNear(c.u[k], uvs[k].x, 1e-6, "flips " + c.x + " " + c.y + ": u of corner " + k);
                    Assert.AreNear(c.v[k], uvs[k].y, 1e-6, "flips " + c.x + " " + c.y + ": v of corner " + k);
                }
            }
            var bare = new UISprite { UVRect = new Rect(0, 0, 8, 8) };
            Assert.AreEqual(Vector3.zero, bare.UVs[2], "no material: nothing to show");
        }

        // The texture rectangle the clip leaves, read back from the texture coordinates of a 256 x
        // 256 atlas.
        static Rect Shown(UISprite sprite)
        {
            Vector3[] uvs = sprite.UVs;
            float x = uvs[0].x * 256, right = uvs[1].x * 256;
            float top = (1 - uvs[0].y) * 256, bottom = (1 - uvs[3].y) * 256;
            return new Rect(Mathf.Round(x), Mathf.Round(top), Mathf.Round(right - x), Mathf.Round(bottom - top));
        }

        [Test]
        public static void ClipRectanglesCutGeometryAndTextureTogether()
        {
            Material atlas = H.Atlas(256, 256);
            // A 32 x 32 sprite with its quad at (0, 0)-(32, 32) showing (64, 0, 32, 32), clipped by:
            var cases = new[] {
                new { clip = new Rect(3, -10, 100, 100), quad = new Rect(3, 0, 29, 32), shown = new Rect(67, 0, 29, 32) },
                new { clip = new Rect(-10, 3, 100, 100), quad = new Rect(0, 3, 32, 29), shown = new Rect(64, 0, 32, 29) },
                new { clip = new Rect(-10, -10, 100, 30), quad = new Rect(0, 0, 32, 20), shown = new Rect(64, 12, 32, 20) },
                new { clip = new Rect(32, 0, 10, 10), quad = new Rect(32, 0, 0, 10), shown = new Rect(96, 22, 0, 10) }, // touching
            };
            foreach (var c in cases)
            {
                var sprite = new UIClipSprite { Material = atlas, UVRect = new Rect(64, 0, 32, 32), Size = new Vector2(32, 32),
                                                Position = new Vector2(16, 16) };
                sprite.SetClipRect(c.clip);
                CornersAre(sprite, c.quad.x, c.quad.y, c.quad.x + c.quad.width, c.quad.y + c.quad.height, "clip " + c.clip);
                Assert.AreEqual(c.shown, Shown(sprite), "texture shown under clip " + c.clip);
            }

            var outside = new UIClipSprite { Material = atlas, UVRect = new Rect(64, 0, 32, 32), Size = new Vector2(32, 32),
                                             Position = new Vector2(16, 16) };
            outside.SetClipRect(new Rect(40, 40, 10, 10));
            CornersAre(outside, -1, -1, -1, -1, "outside the clip");
            Assert.AreEqual(Vector3.zero, outside.UVs[1]);

            // Moved through a UISprite reference, a clip sprite rebuilds its clipped texture too.
            UISprite moved = new UIClipSprite { Material = atlas, UVRect = new Rect(64, 0, 32, 32), Size = new Vector2(32, 32),
                                                Position = new Vector2(16, 16) };
            ((UIClipSprite)moved).SetClipRect(new Rect(0, 0, 100, 100));
            Assert.AreEqual(new Rect(64, 0, 32, 32), Shown(moved));
            moved.Position = new Vector2(13, 16);
            Assert.IsTrue(moved.UVDirty, "a clipped move marks the texture coordinates");
            Assert.AreEqual(new Rect(67, 0, 29, 32), Shown(moved), "moved 3 left of the clip edge");
            moved.Size = new Vector2(32, 32);
            Assert.IsTrue(moved.UVDirty, "a clipped resize marks them too");
            ((UIClipSprite)moved).ClearClipRect();
            Assert.AreEqual(new Rect(64, 0, 32, 32), Shown(moved), "unclipped again");
            moved.Position = new Vector2(16, 16);
            Assert.IsFalse(moved.UVDirty, "an unclipped move leaves them");
        }

        [Test]
        public static void LayersOutsideTheRangeAndColoursChangeNothingElse()
        {
            var sprite = new UISprite { Material = H.Atlas(16, 16), Layer = 5 };
            foreach (int bad in new[] { 16, -1, 100 })
            {
                sprite.Layer = bad;
                Assert.AreEqual(5, sprite.Layer, "layer " + bad + " is ignored");
            }
            sprite.Layer = 15;
            Assert.AreEqual(15, sprite.Layer);
            Assert.IsNotNull(sprite.Vertices);
            Assert.IsNotNull(sprite.UVs);
            sprite.Color = Color.red;
            Assert.IsFalse(sprite.GeometryDirty || sprite.UVDirty, "a colour marks nothing");
            Assert.AreEqual(Color.red, sprite.Color);
            sprite.Layer = 16;
            Assert.IsFalse(sprite.GeometryDirty, "an ignored layer marks nothing");
            Assert.AreEqual(0, new UIClipSprite().Layer);
        }
    }
}
