using System.Collections.Generic;
using ZentroEngine;
using H = ZentroTests.SpriteHost;

namespace ZentroTests
{
    public static class SpriteBatchTests
    {
        static UISpriteRoot Root()
        {
            var root = H.Track(new GameObject("root")).AddComponent<UISpriteRoot>();
            root.engineLayer = 8;
            PluginHost.RunFrames(1, 1.0 / 60);
            Assert.IsNotNull(root.Batch, "the root builds its batch on start");
            return root;
        }

        static string Slots(Renderer renderer)
        {
            return string.Join(",", System.Array.ConvertAll(H.MaterialSlots(renderer), i => i.ToString()));
        }

        static string Ids(params Material[] materials)
        {
            return string.Join(",", System.Array.ConvertAll(materials, m => m.GetInstanceID().ToString()));
        }

        [Test]
        public static void TheBatchMakesOneSubMeshPerLayerAndMaterialLowerLayersFirst()
        {
            Material a = H.Atlas(16, 16), b = H.Atlas(16, 16);
            UISpriteRoot root = Root();
            var first = H.Quad(a, 2, 10, 10);
            root.AddSprite(first);
            root.AddSprite(H.Quad(a, 2, 20, 10));
            root.AddSprite(H.Quad(null, 0, 30, 10)); // no material: left out
            root.AddSprite(H.Quad(a, 2, 40, 10));
            UISprite low = H.Quad(b, 0, 50, 10);
            root.AddSprite(low);
            PluginHost.RunFrames(1, 1.0 / 60);

            Mesh mesh = root.Batch.Filter.mesh;
            Assert.AreEqual(2, mesh.subMeshCount);
            Assert.AreEqual(16, mesh.vertices.Length, "four quads of four vertices");
            Assert.AreEqual(Ids(b, a), Slots(root.Batch.Renderer), "layer 0's material first");
            Assert.AreEqual("0,3,1,3,2,1", string.Join(",", System.Array.ConvertAll(mesh.GetTriangles(0), i => i.ToString())));
            Assert.AreEqual(18, mesh.GetTriangles(1).Length, "three quads of material A");
            Assert.AreEqual(4, mesh.GetTriangles(1)[0], "A's quads follow B's");
            for (int k = 0; k < 4; ++k)
                Assert.AreEqual(low.Vertices[k], mesh.vertices[k], "vertex " + k + " is the layer-0 sprite's");
            Assert.AreEqual(first.Vertices[0], mesh.vertices[4]);

            // A sprite added twice is drawn twice; removing an absent one changes nothing; a colour
            // reaches the mesh at the next rebuild.
            root.AddSprite(low);
            root.RemoveSprite(new UISprite());
            low.Color = Color.green;
            PluginHost.RunFrames(1, 1.0 / 60);
            mesh = root.Batch.Filter.mesh;
            Assert.AreEqual(20, mesh.vertices.Length);
            Assert.AreEqual(12, mesh.GetTriangles(0).Length);
            Assert.AreEqual(Color.green, mesh.colors[0]);
            root.RemoveSprite(low);
            root.RemoveSprite(low);
            root.ClearSprites();
            PluginHost.RunFrames(1, 1.0 / 60);
            Assert.AreEqual(0, root.Batch.Filter.mesh.vertices.Length, "an empty list leaves an empty mesh");
            Assert.AreEqual(Ids(b, a), Slots(root.Batch.Renderer), "and the materials it had");
            H.Clear();
        }

        [Test]
        public static void TheRootsCameraSeesOnlyItsLayerAndShowsTheViewport()
        {
            UISpriteRoot root = Root();
            Camera camera = root.SpriteCamera.Camera;
            float[] state = H.CameraState(camera);
            Assert.AreEqual("256 2 1 1 1 0 -1 1", string.Join(" ", System.Array.ConvertAll(state, f => f.ToString())),
                            "layer 8's mask, clearing, orthographic, size 1, aspect 1, depth 0, planes -1 and 1");
            Assert.AreEqual(8, root.Batch.gameObject.layer);
            Assert.AreEqual(new Rect(-1, -1, 1, 1), root.SpriteCamera.Viewport, "until a viewport is set");
            root.SetViewport(0, 0, 480, 320);
            Assert.AreEqual(new Vector3(240, 160, 0), camera.transform.position);
            state = H.CameraState(camera);
            Assert.AreNear(160.0, state[3], 1e-4);
            Assert.AreNear(1.5, state[4], 1e-4);
            root.SetViewportCentered(0, 0, 100, 50);
            Assert.AreEqual(new Rect(-50, -25, 100, 50), root.SpriteCamera.Viewport);
            H.Clear();
        }

        [Test]
        public static void TheControlBatchGroupsRunsOfOneMaterialAndReplacesItsRendererOnlyForANewCount()
        {
            Material a = H.Atlas(16, 16), b = H.Atlas(16, 16);
            var batch = H.Track(new GameObject("controls")).AddComponent<UIControlBatch>();
            batch.Setup(9);
            Assert.AreEqual(9, batch.gameObject.layer);
            foreach (Material m in new[] { a, a, b, null, a })
                batch.Add(H.Quad(m, 7));
            MeshRenderer renderer = batch.Renderer;
            batch.Rebuild();
            Mesh mesh = batch.Filter.mesh;
            Assert.AreEqual(3, mesh.subMeshCount, "A x 2, B, A");
            Assert.AreEqual(16, mesh.vertices.Length);
            Assert.AreEqual(Ids(a, b, a), Slots(batch.Renderer));
            Assert.AreEqual(12, mesh.GetTriangles(0).Length);
            Assert.IsFalse(renderer == batch.Renderer, "the first rebuild with sprites replaces the renderer");
            Assert.AreEqual(1, batch.GetComponents<MeshRenderer>().Length, "one renderer on the object");

            renderer = batch.Renderer;
            batch.Clear();
            foreach (Material m in new[] { b, a, b })
                batch.Add(H.Quad(m, 0));
            batch.Rebuild();
            Assert.IsTrue(renderer == batch.Renderer, "the same number of groups keeps it");
            Assert.AreEqual(Ids(b, a, b), Slots(batch.Renderer));
            batch.Clear();
            batch.Add(H.Quad(a, 0));
            batch.Rebuild();
            Assert.IsFalse(renderer == batch.Renderer, "another number replaces it");
            Assert.AreEqual(1, batch.Filter.mesh.subMeshCount);
            H.Clear();
        }
    }
}
