using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    public static class SceneBehaviourTests
    {
        [Test]
        public static void AFillBarScalesItsChildFromTheLeftEdge()
        {
            var holder = new GameObject("Bar");
            var child = new GameObject(FillBar.BarChild);
            child.transform.parent = holder.transform;
            FillBar bar = holder.AddComponent<FillBar>();
            bar.SendMessage("Start", 0);
            GameDataNative.TakeLog();
            // (fraction, scale x, position x, logged)
            var cases = new[] { new[] { 0.25f, 0.25f, -33.9375f, 0f }, new[] { 1.5f, 1f, 0f, 1f }, new[] { -1f, 0f, -45.25f, 0f } };
            foreach (float[] c in cases)
            {
                bar.SetFraction(c[0]);
                bar.SendMessage("Update", 0);
                Assert.AreEqual(new Vector3(c[1], 1, 1), child.transform.localScale, "fraction " + c[0]);
                Assert.AreEqual(new Vector3(c[2], 0, 0), child.transform.localPosition, "fraction " + c[0]);
                string log = GameDataNative.TakeLog();
                Assert.AreEqual(c[3] == 1f, log.Contains("FillBar"), "fraction " + c[0] + " logged: '" + log + "'");
            }
            bar.Reset();
            Assert.AreEqual(0f, bar.offset);
            Object.DestroyImmediate(holder);
        }

        [Test]
        public static void TheReflectionMirrorsAboutThePlaneAndAPointBehindTheCameraProjectsByItsMirror()
        {
            Matrix4x4 m = LinkLineDrawer.ReflectionMatrix(new Vector4(0, 0, 1, -1));
            Assert.AreEqual(new Vector3(1, 2, -1), m.MultiplyPoint(new Vector3(1, 2, 3)));
            float r = Mathf.Sqrt(0.5f);
            Vector3 mirrored = LinkLineDrawer.ReflectionMatrix(new Vector4(r, r, 0, 0)).MultiplyPoint(new Vector3(1, 0, 0));
            Assert.AreNear(0, mirrored.x, 1e-6);
            Assert.AreNear(-1, mirrored.y, 1e-6);

            var eye = new GameObject("Eye");
            Camera cam = eye.AddComponent<Camera>();
            bool behind;
            Vector3 projected = LinkLineDrawer.ProjectToViewport(cam, new Vector3(0.5f, 0.25f, -5), out behind);
            Assert.IsTrue(behind);
            Vector3 front = cam.WorldToViewportPoint(new Vector3(0.5f, 0.25f, 5.02f));
            Assert.AreNear(front.x, projected.x, 1e-5);
            Assert.AreNear(front.y, projected.y, 1e-5);
            Assert.AreNear(5.02, projected.z, 1e-4);
            LinkLineDrawer.ProjectToViewport(cam, new Vector3(0, 0, 5), out behind);
            Assert.IsFalse(behind);

            LinkLineDrawer lines = eye.AddComponent<LinkLineDrawer>();
            for (int i = 0; i < 3; ++i)
                lines.DrawLine(Vector3.zero, new Vector3(i, 0, 0), Color.white);
            Assert.AreEqual(6, lines.vertexCount);
            lines.ClearLines();
            Assert.AreEqual(0, lines.vertexCount);
            Object.DestroyImmediate(eye);
        }
    }
}
