using System.IO;
using System.Xml.Serialization;
using ZentroEngine;

namespace ZentroTests
{
    public static class QUIScreenTests
    {
        [Test]
        public static void TheCameraFollowsTheScreenSize()
        {
            // width, height, scale, fitReference → density, viewport x y w h, orthographic size, aspect
            object[,] cases = {
                { 480, 320, 1f, true, 1f, 0f, 0f, 480f, 320f, 160f, 1.5f },
                { 960, 640, 2f, true, 2f, 0f, 0f, 960f, 640f, 160f, 1.5f },
                { 1024, 768, 2f, true, 2f, 32f, 64f, 960f, 640f, 160f, 1.5f },
                { 1024, 768, 2f, false, 2f, 0f, 0f, 1024f, 768f, 192f, 1024f / 768f },
                { 2048, 1536, 2f, true, 4f, 544f, 448f, 960f, 640f, 80f, 1.5f },
                { 640, 960, 2f, true, 2f, 0f, 0f, 640f, 960f, 240f, 2f / 3f },
                { 1136, 640, 2f, true, 2f, 88f, 0f, 960f, 640f, 160f, 1.5f },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                string label = cases[i, 0] + "x" + cases[i, 1] + (((bool)cases[i, 3]) ? "" : " without fitReference");
                Kit.Screen((int)cases[i, 0], (int)cases[i, 1], (float)cases[i, 2]);
                GameObject holder = new GameObject("camera");
                Camera view = holder.AddComponent<Camera>();
                QUICamera ui = holder.AddComponent<QUICamera>();
                ui.fitReference = (bool)cases[i, 3];
                ui.Setup(8, 3);
                float s = (float)cases[i, 4];
                Assert.AreEqual(s, QUICamera.PixelDensity(), label);
                Assert.AreEqual(new Vector3(1 / (2 * s), -1 / (2 * s), 0), holder.transform.localPosition, label);
                Rect expected = new Rect((float)cases[i, 5], (float)cases[i, 6], (float)cases[i, 7], (float)cases[i, 8]);
                Assert.AreEqual(expected, ui.viewport, label);
                float[] state = QUINative.CameraState(view);
                // The engine keeps the rectangle as fractions of the window: near, not equal.
                for (int k = 0; k < 4; ++k)
                    Assert.AreNear(new float[] { expected.x, expected.y, expected.width, expected.height }[k], state[k], 1e-3,
                                   label + " pixel rectangle " + k);
                Assert.AreEqual(3f, state[4], label + " depth");
                Assert.AreNear((float)cases[i, 10], state[5], 1e-5, label + " aspect");
                Assert.AreNear((float)cases[i, 9], state[6], 1e-4, label + " orthographic size");
                Assert.AreEqual(1f, state[7], label + " orthographic");
                Assert.AreEqual(256f, state[8], label + " culling mask");
                Assert.AreEqual(3f, state[9], label + " clear flags");
                Assert.AreEqual(-128f, state[10], label + " near");
                Assert.AreEqual(128f, state[11], label + " far");
                Object.DestroyImmediate(holder);
            }
            Kit.Screen(480, 320, 1);
        }

        [Test]
        public static void HighResolutionScreensByEitherOrientation()
        {
            // width, height, scale → high, very high
            object[,] cases = {
                { 480, 320, 1f, false, false }, { 960, 600, 2f, false, false }, { 960, 640, 2f, true, false },
                { 640, 960, 2f, true, false }, { 1024, 768, 2f, true, false }, { 1136, 640, 2f, true, false },
                { 1920, 1280, 2f, true, true }, { 1280, 1920, 2f, true, true }, { 2048, 1536, 2f, true, true },
                { 1918, 1280, 2f, true, false },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                Kit.Screen((int)cases[i, 0], (int)cases[i, 1], (float)cases[i, 2]);
                string label = cases[i, 0] + "x" + cases[i, 1];
                Assert.AreEqual((bool)cases[i, 3], QUIScreenRoot.IsHighResScreen(), label);
                Assert.AreEqual((bool)cases[i, 4], QUIScreenRoot.IsVeryHighResScreen(), label);
            }
            Kit.Screen(480, 320, 1);
        }

        [Test]
        public static void ATouchAtTheScreenCentreReachesTheWorldOrigin()
        {
            int[,] screens = { { 480, 320, 1 }, { 1024, 768, 2 } };
            for (int i = 0; i < screens.GetLength(0); ++i)
            {
                Kit.Screen(screens[i, 0], screens[i, 1], screens[i, 2]);
                QUIScreenRoot root = new GameObject("screen").AddComponent<QUIScreenRoot>();
                Assert.IsNotNull(root.Camera, "made by the set-up");
                Assert.IsNotNull(root.transform.Find(QUIConstants.CameraChild));
                Assert.IsNotNull(root.transform.Find(QUIConstants.ControlRootChild));
                Assert.IsNotNull(root.transform.Find(QUIConstants.TextureManagerChild));
                RecordingRect probe = Kit.Control<RecordingRect>("centre", root.ControlRoot.transform, 0, 0, 0, 2, 2);
                root.HandleInput(Kit.Record(3, 1, screens[i, 0] / 2f, screens[i, 1] / 2f));
                Assert.AreEqual(3, probe.last.fingerId);
                Assert.AreEqual(1, probe.last.phase);
                // The camera sits half a screen pixel right and down of the origin.
                float half = 0.5f / QUICamera.PixelDensity();
                Assert.AreNear(half, probe.last.position.x, 1e-3, "x on " + screens[i, 0]);
                Assert.AreNear(-half, probe.last.position.y, 1e-3, "y on " + screens[i, 0]);
                root.HandleInput(Kit.Record(3, 1, screens[i, 0] / 2f + 10 * QUICamera.PixelDensity(), screens[i, 1] / 2f));
                Assert.AreNear(10 + half, probe.last.position.x, 1e-3, "ten units right on " + screens[i, 0]);
                Object.DestroyImmediate(root.gameObject);
            }
            Kit.Screen(480, 320, 1);
        }

        public static string Description(string[] standard, string[] highRes)
        {
            OutputParam param = new OutputParam();
            param.pages = Pages(standard);
            param.highResPages = Pages(highRes);
            XmlSerializer serializer = new XmlSerializer(typeof(OutputParam));
            StringWriter writer = new StringWriter();
            serializer.Serialize(writer, param);
            return writer.ToString();
        }

        // "page:name x y w h" each.
        static PageInfo[] Pages(string[] frames)
        {
            System.Collections.Generic.List<PageInfo> pages = new System.Collections.Generic.List<PageInfo>();
            foreach (string entry in frames)
            {
                string[] parts = entry.Split(':');
                PageInfo page = pages.Find(p => p.textureName == parts[0]);
                if (page == null)
                {
                    page = new PageInfo();
                    page.textureName = parts[0];
                    page.frames = new FrameInfo[0];
                    pages.Add(page);
                }
                string[] numbers = parts[1].Split(' ');
                FrameInfo frame = new FrameInfo();
                frame.name = numbers[0];
                frame.x = int.Parse(numbers[1]);
                frame.y = int.Parse(numbers[2]);
                frame.width = int.Parse(numbers[3]);
                frame.height = int.Parse(numbers[4]);
                System.Collections.Generic.List<FrameInfo> list = new System.Collections.Generic.List<FrameInfo>(page.frames);
                list.Add(frame);
                page.frames = list.ToArray();
            }
            return pages.ToArray();
        }

        [Test]
        public static void AtlasDescriptionsBecomePagesAndFrames()
        {
            string text = Description(new string[] { "page:star 0 0 16 16", "page:wide 16 0 64 32" },
                                      new string[] { "page@2x:wide 0 0 128 64", "page@2x:ring 0 64 32 32" });
            QUITextureManager manager = new GameObject("manager").AddComponent<QUITextureManager>();
            manager.resourceFolder = "nowhere";
            manager.Parse(text);
            Assert.AreEqual(2, manager.transform.childCount, "one object per page");
            QUIAtlasFrame star = manager.Lookup("star", false);
            Assert.IsNotNull(star);
            Assert.AreEqual(new Rect(0, 0, 16, 16), star.rect);
            Assert.IsNull(star.GetMaterial(), "no material resource: null, and the frame is still found");
            Assert.IsNull(manager.Lookup("star", true));
            Assert.AreEqual(new Rect(0, 0, 128, 64), manager.Lookup("wide", true).rect);
            Assert.AreEqual("page", star.transform.parent.name);
            Kit.Screen(960, 640, 2);
            Assert.IsNull(manager.Lookup("star"), "a standard-only frame on a high-resolution screen");
            Assert.IsNotNull(manager.Lookup("ring"));
            Kit.Screen(480, 320, 1);
            Assert.AreSame(star, manager.Lookup("star"));
            Assert.IsNull(manager.Lookup("ring"));
            Assert.IsNull(manager.Lookup(null));

            // Loading again reuses the objects by name.
            QUIAtlasFrame wide = manager.Lookup("wide", false);
            manager.Parse(text);
            Assert.AreSame(star, manager.Lookup("star", false));
            Assert.AreSame(wide, manager.Lookup("wide", false));
            Assert.AreEqual(2, manager.transform.childCount);
            Assert.AreEqual(2, manager.transform.Find("page").childCount);

            // Text that is no description raises and keeps the frames; an empty one changes nothing.
            Assert.Throws<System.InvalidOperationException>(() => manager.Parse("<nothing"));
            Assert.AreSame(star, manager.Lookup("star", false));
            manager.Parse("");
            Assert.AreSame(star, manager.Lookup("star", false));

            // A page or a frame without a name is refused whole, the frames kept as they were.
            string[] faults = { "a page without a texture name (highResPages 0)", "a frame without a name (pages 1 (moon), frame 0)" };
            for (int i = 0; i < faults.Length; ++i)
            {
                OutputParam param = new OutputParam();
                param.pages = Pages(new string[] { "page:other 0 0 8 8", "moon:crescent 0 0 8 8" });
                param.highResPages = Pages(new string[] { "page@2x:other 0 0 16 16" });
                if (i == 0)
                    param.highResPages[0].textureName = null;
                else
                    param.pages[1].frames[0].name = null;
                StringWriter writer = new StringWriter();
                new XmlSerializer(typeof(OutputParam)).Serialize(writer, param);
                QUINative.TakeLog();
                manager.Parse(writer.ToString());
                string log = QUINative.TakeLog();
                Assert.IsTrue(log.Contains("The atlas description of manager has " + faults[i]), "case " + i + ": " + log);
                Assert.AreSame(star, manager.Lookup("star", false), "case " + i);
                Assert.AreSame(wide, manager.Lookup("wide", false), "case " + i);
                Assert.IsNull(manager.Lookup("other", false), "case " + i + ": nothing of the bad description");
                Assert.AreEqual(2, manager.transform.childCount, "case " + i);
            }
            Object.DestroyImmediate(manager.gameObject);
        }

        [Test]
        public static void AutoLoadFollowsTheFlagAndTheReferenceScreens()
        {
            string text = Description(new string[] { "page:dot 0 0 4 4" }, new string[0]);
            // name, loadOnStart, width, height, scale → loaded
            object[,] cases = {
                { "Atlas", false, 1024, 768, 2f, false },
                { QUIConstants.ReferenceDescriptionName, true, 1024, 768, 2f, true },
                { QUIConstants.ReferenceDescriptionName, true, 640, 960, 2f, false },
                { QUIConstants.ReferenceDescriptionName, true, 960, 640, 2f, false },
                { "Atlas", true, 640, 960, 2f, true },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                Kit.Screen((int)cases[i, 2], (int)cases[i, 3], (float)cases[i, 4]);
                QUITextureManager manager = new GameObject("manager").AddComponent<QUITextureManager>();
                manager.description = QUINative.MakeTextAsset((string)cases[i, 0], text);
                manager.loadOnStart = (bool)cases[i, 1];
                manager.AutoLoad();
                Assert.AreEqual((bool)cases[i, 5], manager.Lookup("dot", false) != null, "case " + i);
                manager.Load(null);
                Assert.IsNotNull(manager.Lookup("dot", false), "Load(null) loads the own description");
                Object.DestroyImmediate(manager.gameObject);
            }
            QUITextureManager bare = new GameObject("bare").AddComponent<QUITextureManager>();
            bare.Load(null);
            bare.AutoLoad();
            Assert.AreEqual(0, bare.transform.childCount);
            Object.DestroyImmediate(bare.gameObject);
            Kit.Screen(480, 320, 1);
        }

        [Test]
        public static void FrameSearchesSkipEmptyManagersAndKeepNoEmptyResult()
        {
            GameObject holder = new GameObject("root");
            QUIScreenRoot root = holder.AddComponent<QUIScreenRoot>();
            QUITextureManager own = root.transform.Find(QUIConstants.TextureManagerChild).GetComponent<QUITextureManager>();
            Object.DestroyImmediate(own.gameObject);
            root.textureManagers = null;
            Assert.IsNull(root.FindFrame("dot", false), "no managers");
            Assert.IsNull(root.textureManagers, "an empty search is not kept");

            QUITextureManager empty = Kit.Object("empty", root.transform, 0, 0, 0).AddComponent<QUITextureManager>();
            QUITextureManager full = Kit.Object("full", root.transform, 0, 0, 0).AddComponent<QUITextureManager>();
            full.Parse(Description(new string[] { "page:dot 0 0 4 4" }, new string[0]));
            // The empty manager's dictionary names the frame, but it has no pages: skipped.
            empty.frames["dot"] = full.Lookup("dot", false);
            empty.frames["dot2"] = full.Lookup("dot", false);
            Assert.AreSame(full.Lookup("dot", false), root.FindFrame("dot", false));
            Assert.IsNull(root.FindFrame("dot2", false));
            Assert.AreEqual(2, root.textureManagers.Length);
            QUITextureManager late = Kit.Object("late", root.transform, 0, 0, 0).AddComponent<QUITextureManager>();
            late.Parse(Description(new string[] { "page:late 0 0 4 4" }, new string[0]));
            Assert.IsNull(root.FindFrame("late", false), "a manager made after the first search is not searched");
            Object.DestroyImmediate(holder);
        }
    }

    // Records the last record it was offered.
    public sealed class RecordingRect : QUIRectControl
    {
        public QUIInput last;

        public override bool HandleInput(QUIInput input)
        {
            last = input;
            return HitTest(input.position);
        }
    }
}
