using ZentroEngine;

namespace ZentroTests
{
    // Sprites, discs and radial sprites on an atlas whose pages carry a material made here.
    public static class QUIMeshTests
    {
        // A screen root with one manager: "wide" 64 x 32 in both sets (standard at (0, 0) of a
        // 128 x 128 page, high resolution at (64, 64) of a 256 x 256 page), "box" 100 x 60.
        static QUIScreenRoot Screen(out Texture2D page)
        {
            Kit.LoadShaders();
            QUIScreenRoot root = new GameObject("screen").AddComponent<QUIScreenRoot>();
            QUITextureManager manager = root.transform.Find(QUIConstants.TextureManagerChild).GetComponent<QUITextureManager>();
            manager.Parse(QUIScreenTests.Description(new string[] { "page:wide 0 0 64 32", "page:box 0 32 100 60" },
                                                     new string[] { "page@2x:wide 64 64 64 32", "page@2x:box 0 0 100 60" }));
            page = new Texture2D(128, 128);
            Texture2D highPage = new Texture2D(256, 256);
            manager.transform.Find("page").GetComponent<QUIAtlasPage>().material = Material(page);
            manager.transform.Find("page@2x").GetComponent<QUIAtlasPage>().material = Material(highPage);
            return root;
        }

        static Material Material(Texture texture)
        {
            Material material = new Material(Shader.Find(QUIConstants.SpriteShader));
            material.mainTexture = texture;
            return material;
        }

        static T Element<T>(QUIScreenRoot root, string name) where T : QUIMeshElement
        {
            GameObject holder = Kit.Object(name, root.ControlRoot.transform, 0, 0, 0);
            holder.AddComponent<MeshFilter>();
            holder.AddComponent<MeshRenderer>();
            return holder.AddComponent<T>();
        }

        static Mesh MeshOf(Component element)
        {
            return element.GetComponent<MeshFilter>().sharedMesh;
        }

        static string Corners(Mesh mesh)
        {
            Bounds bounds = mesh.bounds;
            return bounds.size.x + "x" + bounds.size.y;
        }

        static void Near(Vector2 expected, Vector2 actual, string label)
        {
            Assert.AreNear(expected.x, actual.x, 1e-5, label + " u");
            Assert.AreNear(expected.y, actual.y, 1e-5, label + " v");
        }

        [Test]
        public static void SpriteSizesFollowTheFrameAndTheScreen()
        {
            // width, height, scale, useHighResFrames → mesh size
            object[,] cases = {
                { 480, 320, 1f, false, "64x32" }, { 480, 320, 1f, true, "32x16" },
                { 960, 640, 2f, false, "32x16" }, { 640, 960, 2f, false, "32x16" }, { 960, 640, 2f, true, "32x16" },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                Kit.Screen((int)cases[i, 0], (int)cases[i, 1], (float)cases[i, 2]);
                Texture2D page;
                QUIScreenRoot root = Screen(out page);
                QUISprite sprite = Element<QUISprite>(root, "sprite");
                sprite.frameName = "wide";
                sprite.useHighResFrames = (bool)cases[i, 3];
                sprite.Setup();
                Mesh mesh = MeshOf(sprite);
                mesh.RecalculateBounds();
                Assert.AreEqual((string)cases[i, 4], Corners(mesh), "case " + i);
                Assert.AreEqual("0 1 2 0 2 3", string.Join(" ", System.Array.ConvertAll(mesh.triangles, t => t.ToString())));
                Assert.AreEqual(4, mesh.colors.Length);
                Object.DestroyImmediate(root.gameObject);
            }
            Kit.Screen(480, 320, 1);
        }

        [Test]
        public static void SpriteTextureCoordinatesFlipsClipsAndMasks()
        {
            Kit.Screen(480, 320, 1);
            Texture2D page;
            QUIScreenRoot root = Screen(out page);
            QUISprite sprite = Element<QUISprite>(root, "sprite");
            sprite.frameName = "wide";
            sprite.useHighResFrames = false;
            sprite.Setup();
            Mesh mesh = MeshOf(sprite);
            Vector3[] v = mesh.vertices;
            Assert.AreEqual(new Vector3(-32, 16, 0), v[0], "top-left");
            Assert.AreEqual(new Vector3(32, -16, 0), v[2], "bottom-right");
            Near(new Vector2(0, 1), mesh.uv[0], "top-left");
            Near(new Vector2(0.5f, 0.75f), mesh.uv[2], "bottom-right");

            // Flips swap only the texture coordinates.
            sprite.FlipX = true;
            sprite.Refresh();
            Assert.AreEqual(new Vector3(-32, 16, 0), mesh.vertices[0]);
            Near(new Vector2(0.5f, 1), mesh.uv[0], "flipped x");
            sprite.FlipX = false;
            sprite.FlipY = true;
            sprite.Refresh();
            Near(new Vector2(0, 0.75f), mesh.uv[0], "flipped y");
            sprite.FlipY = false;

            // A clip quad over the left half keeps the left half, cut in the middle of the frame.
            QUIQuad clip = Kit.Quad("clip", root.transform, -16, 0, 32, 40);
            sprite.clipObject = clip.gameObject;
            sprite.RebuildNow();
            Assert.AreEqual(4, mesh.vertexCount);
            Assert.AreEqual(new Vector3(-32, 16, 0), mesh.vertices[0]);
            Assert.AreEqual(new Vector3(0, -16, 0), mesh.vertices[2]);
            Near(new Vector2(0.25f, 0.75f), mesh.uv[2], "cut uv");
            // Beside the sprite, touching its edge: nothing is left.
            clip.transform.localPosition = new Vector3(48, 0, 0);
            clip.UpdateRect();
            sprite.RebuildNow();
            Assert.AreEqual(0, mesh.vertexCount);
            sprite.clipObject = null;

            // A mask in the middle leaves four pieces around the hole; one at the left edge the
            // right piece; one over everything nothing.
            QUIQuad mask = Kit.Quad("mask", root.transform, 0, 0, 16, 8);
            sprite.maskObject = mask.gameObject;
            sprite.RebuildNow();
            Assert.AreEqual(16, mesh.vertexCount);
            Assert.AreEqual(24, mesh.triangles.Length);
            mask.transform.localPosition = new Vector3(-28, 0, 0);
            mask.Size = new Vector2(8, 40);
            sprite.RebuildNow();
            Assert.AreEqual(4, mesh.vertexCount);
            Assert.AreEqual(new Vector3(-24, 16, 0), mesh.vertices[0]);
            mask.transform.localPosition = Vector3.zero;
            mask.Size = new Vector2(100, 100);
            sprite.RebuildNow();
            Assert.AreEqual(0, mesh.vertexCount);
            sprite.maskObject = null;

            // Own-texture mode always halves; y of the rectangle counts from the top.
            sprite.Texture = page;
            sprite.TextureRect = new Rect(0, 0, 100, 50);
            sprite.UseOwnTexture = true;
            sprite.Refresh();
            mesh.RecalculateBounds();
            Assert.AreEqual("50x25", Corners(mesh));
            Near(new Vector2(0, 1), mesh.uv[0], "own top-left");
            Near(new Vector2(100f / 128, 1 - 50f / 128), mesh.uv[2], "own bottom-right");
            Assert.AreEqual(QUIConstants.SpriteShader, sprite.ownMaterial.shader.name);

            // Setting a value it already has does not mark the sprite.
            sprite.Color = Color.white;
            Assert.IsFalse(sprite.rebuildMark);
            sprite.Color = new Color(1, 0, 0, 1);
            Assert.IsTrue(sprite.rebuildMark);
            Object.DestroyImmediate(root.gameObject);
        }

        // Sprites of one page draw with one material whatever their tint, fade or clip, so that the
        // renderer draws them together: the tint and the fade are in their vertex colours. The
        // alternate shader's sprites share one material of their own; the atlas keeps its shader.
        [Test]
        public static void SpritesOfOnePageShareOneMaterialTheirTintsInTheirVertices()
        {
            Kit.Screen(480, 320, 1);
            Texture2D page;
            QUIScreenRoot root = Screen(out page);
            Material atlas = root.FindFrame("wide", false).GetMaterial();
            // frame, colour, clipped, alternate shader
            object[,] cases = {
                { "wide", Color.white, false, false },
                { "box", new Color(1, 0, 0, 1), false, false },
                { "wide", new Color(1, 1, 1, 0.25f), false, false },
                { "box", new Color(0.5f, 0.75f, 1, 0.5f), true, false },
                { "wide", new Color(0, 1, 0, 1), false, true },
                { "box", Color.white, false, true },
            };
            Material alternate = null;
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                QUISprite sprite = Element<QUISprite>(root, "sprite " + i);
                sprite.frameName = (string)cases[i, 0];
                sprite.useHighResFrames = false;
                sprite.color = (Color)cases[i, 1];
                if ((bool)cases[i, 2])
                    sprite.clipObject = Kit.Quad("clip " + i, root.transform, -16, 0, 32, 40).gameObject;
                sprite.useAlternateShader = (bool)cases[i, 3];
                sprite.Setup();
                // Rebuilt as a clipped sprite is every frame.
                for (int k = 0; k < 3; ++k)
                    sprite.RebuildNow();
                Material drawn = sprite.GetComponent<Renderer>().sharedMaterial;
                if ((bool)cases[i, 3])
                {
                    Assert.AreEqual(QUIConstants.AlternateShader, drawn.shader.name, "case " + i);
                    Assert.AreEqual(page.GetInstanceID(), drawn.mainTexture.GetInstanceID(), "case " + i + ": the page");
                    if (alternate == null)
                        alternate = drawn;
                    Assert.AreEqual(alternate.GetInstanceID(), drawn.GetInstanceID(), "case " + i + ": one alternate material");
                }
                else
                    Assert.AreEqual(atlas.GetInstanceID(), drawn.GetInstanceID(), "case " + i + ": the atlas material");
                Color[] colors = MeshOf(sprite).colors;
                Assert.AreEqual(4, colors.Length, "case " + i);
                Kit.NearColor((Color)cases[i, 1], colors[2], "case " + i + ": the tint in the vertices");
            }
            Assert.AreEqual(QUIConstants.SpriteShader, atlas.shader.name, "the atlas material keeps its shader");

            // Switched back and forth, a sprite goes between the two shared materials.
            QUISprite switched = Element<QUISprite>(root, "switched");
            switched.frameName = "wide";
            switched.useHighResFrames = false;
            switched.Setup();
            switched.UseAlternateShader = true;
            Assert.AreEqual(alternate.GetInstanceID(), switched.GetComponent<Renderer>().sharedMaterial.GetInstanceID());
            switched.UseAlternateShader = false;
            Assert.AreEqual(atlas.GetInstanceID(), switched.GetComponent<Renderer>().sharedMaterial.GetInstanceID());

            // An own texture: a material of the sprite's, which goes with it; the atlas stays.
            switched.Texture = page;
            switched.TextureRect = new Rect(0, 0, 100, 50);
            switched.UseOwnTexture = true;
            switched.Refresh();
            Material own = switched.ownMaterial;
            Assert.AreEqual(own.GetInstanceID(), switched.GetComponent<Renderer>().sharedMaterial.GetInstanceID());
            switched.RebuildNow();
            Assert.AreEqual(own.GetInstanceID(), switched.GetComponent<Renderer>().sharedMaterial.GetInstanceID());
            Object.DestroyImmediate(switched.gameObject);
            Assert.IsTrue(own == null, "the own-texture material is destroyed with the sprite");
            Assert.IsTrue(atlas != null && alternate != null, "the shared materials stay");
            Object.DestroyImmediate(root.gameObject);
        }

        [Test]
        public static void QuadRectanglesAndIntersections()
        {
            QUIQuad quad = Kit.Quad("quad", null, 10, 5, 20, 10);
            Assert.AreEqual(new Rect(0, 0, 20, 10), quad.rect);
            quad.transform.localScale = new Vector3(2, 1, 1);
            quad.UpdateRect();
            Assert.AreEqual(new Rect(-10, 0, 40, 10), quad.rect);
            Assert.AreEqual(new Rect(-20, -5, 40, 10), quad.GetRectIn(Kit.Object("origin", null, 10, 5, 0).transform));
            Rect own = quad.GetRectIn(quad.transform);
            Assert.AreNear(-10, own.x, 1e-5);
            Assert.AreNear(20, own.width, 1e-5);
            Assert.AreEqual(new Rect(20, 0, 0, 5), QUIQuad.Intersect(new Rect(0, 0, 10, 10), new Rect(20, 0, 5, 5)));
            Assert.AreEqual(new Rect(5, 5, 5, 5), QUIQuad.Intersect(new Rect(0, 0, 10, 10), new Rect(5, 5, 10, 10)));
            Object.DestroyImmediate(quad.gameObject);
            Object.DestroyImmediate(GameObject.Find("origin"));
        }

        [Test]
        public static void DiscsAreTriangleFans()
        {
            Kit.Screen(480, 320, 1);
            Texture2D page;
            QUIScreenRoot root = Screen(out page);
            // segments → vertices, triangles
            int[,] cases = { { 15, 16, 15 }, { 7, 8, 7 }, { 1, 2, 0 }, { 3, 4, 3 } };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                QUIDisc disc = Element<QUIDisc>(root, "disc" + i);
                disc.frameName = "box";
                disc.segments = cases[i, 0];
                disc.radius = 20;
                disc.Setup();
                Mesh mesh = MeshOf(disc);
                Assert.AreEqual(cases[i, 1], mesh.vertexCount, "segments " + cases[i, 0]);
                Assert.AreEqual(cases[i, 2] * 3, mesh.triangles.Length, "segments " + cases[i, 0]);
                Vector3[] v = mesh.vertices;
                for (int k = 1; k < v.Length; ++k)
                {
                    float angle = Mathf.Atan2(v[k].y, v[k].x) * 57.29578f;
                    float expected = 360f / cases[i, 0] * (k - 1);
                    Assert.AreNear(0, QUIMath.WrapDegrees(angle - expected), 1e-2, "rim vertex " + k);
                    Assert.AreNear(20, v[k].magnitude, 1e-3);
                }
            }
            Object.DestroyImmediate(root.gameObject);
        }

        [Test]
        public static void RadialSpritesCutTheirWedge()
        {
            Kit.Screen(480, 320, 1);
            Texture2D page;
            QUIScreenRoot root = Screen(out page);
            // start, cut → triangles (a b per triangle (0, a, b))
            object[,] cases = {
                { 0f, 0f, "3,6 4,3 1,4 2,1 5,2" },
                { 77f, 0f, "2,6 3,2 4,3 1,4 5,1" },
                { 0f, 90f, "4,6 1,4 2,1 5,2" },
                // 360 leaves one empty triangle from the start point to itself.
                { 0f, 360f, "5,6" },
                { 10f, 350f, "5,6" },
            };
            QUIRadialSprite radial = Element<QUIRadialSprite>(root, "radial");
            radial.frameName = "box";
            radial.Setup();
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                radial.StartAngle = (float)cases[i, 0];
                radial.CutAngle = (float)cases[i, 1];
                radial.RebuildNow();
                Mesh mesh = MeshOf(radial);
                Assert.AreEqual(7, mesh.vertexCount);
                int[] t = mesh.triangles;
                string pairs = "";
                for (int k = 0; k < t.Length; k += 3)
                {
                    Assert.AreEqual(0, t[k]);
                    pairs += (k == 0 ? "" : " ") + t[k + 1] + "," + t[k + 2];
                }
                Assert.AreEqual((string)cases[i, 2], pairs, "start " + cases[i, 0] + " cut " + cases[i, 1]);
            }
            // A wedge on one side: the start at 10°, the end at 20°, on the right edge.
            Vector3[] v = MeshOf(radial).vertices;
            Assert.AreNear(50, v[5].x, 1e-4);
            Assert.AreNear(50 * Mathf.Tan(10 * 0.0174533f), v[5].y, 1e-3);
            Assert.AreNear(50 * Mathf.Tan(20 * 0.0174533f), v[6].y, 1e-3);

            radial.StartAngle = 450;
            radial.RebuildNow();
            Assert.AreEqual(90f, radial.startAngle);
            radial.StartAngle = -90;
            radial.RebuildNow();
            Assert.AreEqual(270f, radial.startAngle);
            // Whole turns above 360 end on 360; huge angles take one remainder; infinite ones become 0, reported.
            float[,] starts = { { 720, 360 }, { -720, 0 }, { 1e12f, 144 }, { -1e12f, 216 }, { float.PositiveInfinity, 0 } };
            for (int i = 0; i < starts.GetLength(0); ++i)
            {
                QUINative.TakeLog();
                radial.StartAngle = starts[i, 0];
                radial.RebuildNow();
                Assert.AreEqual(starts[i, 1], radial.startAngle, "start " + starts[i, 0]);
                Assert.AreEqual(i == 4, QUINative.TakeLog().Contains("QUIRadialSprite was given the angle"), "start " + starts[i, 0]);
            }
            radial.StartAngle = 270;
            radial.FlipX = true;
            Vector3[] before = MeshOf(radial).vertices;
            radial.Refresh();
            Assert.AreEqual(before[1], MeshOf(radial).vertices[1], "a flip moves no vertex");
            Object.DestroyImmediate(root.gameObject);

            // On a high-resolution screen the 100 x 60 frame gives a 50 x 30 rectangle.
            Kit.Screen(960, 640, 2);
            root = Screen(out page);
            radial = Element<QUIRadialSprite>(root, "radial");
            radial.frameName = "box";
            radial.Setup();
            Assert.AreEqual(new Vector3(-25, 15, 0), MeshOf(radial).vertices[1]);
            Object.DestroyImmediate(root.gameObject);
            Kit.Screen(480, 320, 1);
        }
    }
}
