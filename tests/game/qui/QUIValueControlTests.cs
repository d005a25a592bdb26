using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    // Sliders, stretch bars, the polygon chart and the screen fader.
    public static class QUIValueControlTests
    {
        [Test]
        public static void SlidersClampFollowTheirFingerAndPostChangesOnce()
        {
            EventLog log = new EventLog();
            QUIControlRoot root = Kit.Root(log);
            QUISlider slider = Kit.Control<QUISlider>("slider", root.transform, 0, 0, 0, 200, 20);
            slider.thumb = Kit.Object("thumb", slider.transform, 0, 0, 0).transform;
            try
            {
                slider.Setup();
                slider.Refresh();
                Assert.AreEqual("slider 1 1 0", log.Take(), "the configured value, even 1, applies at start");
                Assert.AreEqual(new Vector2(400, 40), slider.fillQuad.size);
                slider.SetValue(1.5f);
                Assert.AreEqual("", log.Take(), "clamped to the same value: no event");
                slider.SetValue(-1);
                slider.SetValue(0);
                Assert.AreEqual("slider 1", log.Take());
                Assert.AreEqual(-100f, slider.thumb.localPosition.x);

                slider.HandleInput(Kit.Record(0, QUIInput.Began, 0, 0));
                Assert.AreEqual(0.5f, slider.Value, "the centre");
                Assert.AreEqual(0f, slider.thumb.localPosition.x);
                Assert.IsTrue(slider.HandleInput(Kit.Record(0, QUIInput.Moved, 300, 50)), "a drag off the track still counts");
                Assert.AreEqual(1f, slider.Value);
                slider.HandleInput(Kit.Record(1, QUIInput.Moved, -100, 0));
                Assert.AreEqual(1f, slider.Value, "another finger is ignored");
                slider.HandleInput(Kit.Record(0, QUIInput.Ended, 0, 0));
                slider.HandleInput(Kit.Record(0, QUIInput.Moved, -100, 0));
                Assert.AreEqual(1f, slider.Value, "lifted");
                slider.HandleInput(Kit.Record(0, QUIInput.Began, -100, 0));
                Assert.AreEqual(0f, slider.Value, "the left edge");
            }
            finally
            {
                Kit.Destroy(root);
            }
        }

        static GameObject Piece(string name, Transform parent, float along, float across, bool vertical)
        {
            GameObject piece = Kit.Object(name, parent, 0, 0, 0);
            QUIQuad quad = piece.AddComponent<QUIQuad>();
            quad.size = vertical ? new Vector2(across, along) : new Vector2(along, across);
            return piece;
        }

        // A frame slider of track 200 whose thumb is a stretch bar of the pieces given (0: none).
        static QUIStretchBar Bar(QUIControlRoot root, float a, float b, float c, float spacing, float fill, bool vertical,
                                 out QUIFrameSlider slider)
        {
            slider = Kit.Control<QUIFrameSlider>("frame slider", root.transform, 0, 0, 0, vertical ? 20 : 200, vertical ? 200 : 20);
            slider.orientation = vertical ? 1 : 0;
            GameObject thumb = Kit.Object("bar", slider.transform, 0, 0, 0);
            slider.thumb = thumb.transform;
            QUIStretchBar bar = thumb.AddComponent<QUIStretchBar>();
            bar.owner = slider;
            bar.spacing = spacing;
            bar.fill = fill;
            if (a > 0)
                bar.startCap = Piece("start", thumb.transform, a, 12, vertical);
            bar.middle = Piece("middle", thumb.transform, b, 10, vertical);
            if (c > 0)
                bar.endCap = Piece("end", thumb.transform, c, 14, vertical);
            return bar;
        }

        static float Along(Vector3 v, bool vertical)
        {
            return vertical ? v.y : v.x;
        }

        [Test]
        public static void StretchBarsCoverTheirFractionOfTheTrack()
        {
            EventLog log = new EventLog();
            QUIControlRoot root = Kit.Root(log);
            try
            {
                // start cap, middle, end cap, spacing, fill, vertical → middle scale, bar length,
                // start cap and end cap positions along
                object[,] cases = {
                    { 0f, 10f, 0f, 0f, 0.5f, false, 10f, 100f, 0f, 0f },
                    { 8f, 10f, 0f, 2f, 1f, false, 19f, 200f, -96f, 0f },
                    { 8f, 10f, 0f, 2f, 0f, false, 0f, 10f, -1f, 0f },
                    { 0f, 10f, 8f, 2f, 1f, false, 19f, 200f, 0f, 96f },
                    { 8f, 10f, 8f, 2f, 1f, false, 18f, 200f, -96f, 96f },
                    { 8f, 10f, 8f, 2f, 1f, true, 18f, 200f, -96f, 96f },
                    { 8f, 10f, 8f, 2f, 0f, true, 0f, 20f, -6f, 6f },
                };
                for (int i = 0; i < cases.GetLength(0); ++i)
                {
                    bool vertical = (bool)cases[i, 5];
                    QUIFrameSlider slider;
                    QUIStretchBar bar = Bar(root, (float)cases[i, 0], (float)cases[i, 1], (float)cases[i, 2], (float)cases[i, 3],
                                            (float)cases[i, 4], vertical, out slider);
                    bar.Setup();
                    string label = "case " + i;
                    Assert.AreNear((float)cases[i, 6], Along(bar.middle.transform.localScale, vertical), 1e-4, label + ": scale");
                    Assert.AreNear((float)cases[i, 7], Along(bar.Size, vertical), 1e-4, label + ": length");
                    if (bar.startCap != null)
                        Assert.AreNear((float)cases[i, 8], Along(bar.startCap.transform.localPosition, vertical), 1e-4, label + ": start");
                    if (bar.endCap != null)
                        Assert.AreNear((float)cases[i, 9], Along(bar.endCap.transform.localPosition, vertical), 1e-4, label + ": end");
                    // A new fill takes effect at the next frame from the saved layout, so changes
                    // do not accumulate.
                    bar.fill = 0.5f;
                    bar.Refresh();
                    float half = Along(bar.Size, vertical);
                    bar.fill = 1;
                    bar.Refresh();
                    bar.fill = 0.5f;
                    bar.Refresh();
                    Assert.AreNear(half, Along(bar.Size, vertical), 1e-4, label + ": no accumulation");
                    Kit.DestroyOwn(slider);
                }
            }
            finally
            {
                Kit.Destroy(root);
            }
        }

        [Test]
        public static void AFrameSliderKeepsItsStretchBarInsideTheTrack()
        {
            EventLog log = new EventLog();
            QUIControlRoot root = Kit.Root(log);
            QUIFrameSlider slider;
            // The middle alone at 0.2 of the track: a bar 40 long.
            QUIStretchBar bar = Bar(root, 0, 10, 0, 0, 0.2f, false, out slider);
            try
            {
                slider.value = 0;
                slider.Setup();
                Assert.AreEqual(40f, bar.Size.x);
                Assert.AreEqual(40f, slider.fillQuad.size.x, "value 0: a fill of the bar's length");
                Assert.AreEqual(-80f, bar.transform.localPosition.x, "the bar's centre 20 from the start edge");
                log.Take();
                slider.SetValue(1);
                Assert.AreEqual(360f, slider.fillQuad.size.x);
                Assert.AreEqual(80f, bar.transform.localPosition.x, "20 from the far end");
                slider.SetValue(1);
                Assert.AreEqual("frame slider 1 1 0, frame slider 1 1 0", log.Take(), "every call posts");
                slider.SetValueAt(new Vector2(-80, 0));
                Assert.AreNear(0, slider.Value, 1e-6);
                slider.value = 0.5f;
                slider.Sync();
                Assert.AreEqual(0f, bar.transform.localPosition.x);
            }
            finally
            {
                Kit.Destroy(root);
            }
        }

        static QUIPolygon Polygon(float[] angles, bool closed)
        {
            Kit.LoadShaders();
            GameObject holder = new GameObject("polygon");
            holder.AddComponent<MeshFilter>();
            holder.AddComponent<MeshRenderer>();
            holder.AddComponent<QUIDynamicMesh>();
            QUIPolygon polygon = holder.AddComponent<QUIPolygon>();
            polygon.shader = Shader.Find(QUIConstants.TintShader);
            polygon.closed = closed;
            polygon.corners = new QUIPolygon.VertexData[angles.Length];
            for (int i = 0; i < angles.Length; ++i)
            {
                polygon.corners[i] = new QUIPolygon.VertexData();
                polygon.corners[i].angle = angles[i];
                polygon.corners[i].length = 10;
                polygon.corners[i].color = new Color(i / 10f, 0, 0, 1);
            }
            polygon.Wake();
            polygon.RebuildMesh();
            return polygon;
        }

        static string Triangles(QUIPolygon polygon)
        {
            int[] t = polygon.GetComponent<MeshFilter>().sharedMesh.triangles;
            List<string> parts = new List<string>();
            for (int i = 0; i < t.Length; i += 3)
                parts.Add(t[i] + "" + t[i + 1] + t[i + 2]);
            return string.Join(" ", parts.ToArray());
        }

        [Test]
        public static void PolygonsFanTheirCornersInAngleOrder()
        {
            QUIPolygon closed = Polygon(new float[] { 0, 72, 144, 216, 288 }, true);
            QUIPolygon open = Polygon(new float[] { 0, 72, 144, 216, 288 }, false);
            QUIPolygon unordered = Polygon(new float[] { 450, -90, 0, 180 }, true);
            try
            {
                Mesh mesh = closed.GetComponent<MeshFilter>().sharedMesh;
                Assert.AreEqual(6, mesh.vertices.Length);
                Assert.AreEqual("012 023 034 045 051", Triangles(closed));
                Assert.AreEqual("012 023 034 045", Triangles(open));
                // 0, 90 (450), 180, 270 (-90): corners 2, 0, 3, 1.
                Assert.AreEqual("031 014 042 023", Triangles(unordered));
                Assert.AreNear(-10 * Mathf.Sin(72 * 3.14159265f / 180), mesh.vertices[2].x, 1e-4, "72 degrees turn up towards -x");

                Assert.IsTrue(closed.SetValue(2, 1.7f));
                float stored;
                Assert.IsTrue(closed.TryGetValue(2, out stored));
                Assert.AreEqual(1f, stored, "clamped");
                Assert.IsFalse(closed.SetValue(-1, 0.5f));
                Assert.IsFalse(closed.SetValue(5, 0.5f));
                Assert.IsFalse(closed.TryGetValue(5, out stored));
                Assert.IsTrue(closed.SetValue(0, 0.5f));
                Assert.AreNear(5, closed.GetComponent<MeshFilter>().sharedMesh.vertices[1].y, 1e-4, "the corner moved in");

                // The material the polygon made goes with it; made again, the first goes at once.
                Material first = open.meshHolder.material;
                open.Wake();
                Assert.IsTrue(first == null && open.meshHolder.material != null, "a second wake replaces the material");
                Material made = closed.meshHolder.material;
                Object.DestroyImmediate(closed.gameObject);
                Assert.IsTrue(made == null, "the polygon's material is destroyed with it");
            }
            finally
            {
                Kit.Destroy(closed, open, unordered);
            }
        }

        [Test]
        public static void TheFaderAdvancesAtMostAShortStepAFrameAndLoadsItsLevelAfterTheCallback()
        {
            GameObject cover = Kit.Object("fader", null, 0, 0, 0);
            QUISprite sprite = cover.AddComponent<QUISprite>();
            QUIScreenFader fader = cover.AddComponent<QUIScreenFader>();
            // The fader scales its object by its size when it wakes, before the test sets one.
            fader.size = new Vector2(100, 100);
            cover.transform.localScale = Vector3.one;
            try
            {
                Assert.AreSame(sprite, fader.sprite);
                fader.FadeIn();
                Assert.AreEqual(new Color(0, 0, 0, 1), sprite.Color);
                for (int i = 0; i < 3; ++i)
                {
                    QUINative.AdvanceFrame(1);
                    fader.Advance(Time.deltaTime);
                }
                Assert.AreNear(0.15, fader.timer, 1e-5, "three long frames");
                Assert.IsTrue(fader.HandleInput(Kit.Record(0, QUIInput.Began, 10, 10)), "a touch while fading is swallowed");
                Assert.IsFalse(fader.HandleInput(Kit.Record(0, QUIInput.Began, 80, 10)), "outside it passes");
                int inDone = 0;
                fader.fadeInDone = delegate { ++inDone; };
                while (fader.state != QUIScreenFader.FadeState.Idle)
                    fader.Advance(0.05f);
                Assert.AreEqual(1, inDone);
                // The sprite keeps a colour within its own tolerance of the last one set.
                Assert.AreNear(0, sprite.Color.a, 1e-5, "ends on the target colour");
                Assert.IsFalse(fader.HandleInput(Kit.Record(0, QUIInput.Began, 10, 10)), "idle: touches pass");

                // A fade-out without a level covers the screen and calls nothing.
                int outDone = 0;
                string logAtCallback = null;
                fader.fadeOutDone = delegate { ++outDone; logAtCallback = QUINative.TakeLog(); };
                fader.FadeOut();
                while (fader.state != QUIScreenFader.FadeState.Idle)
                    fader.Advance(0.05f);
                Assert.AreEqual(0, outDone);
                Assert.AreNear(1, sprite.Color.a, 1e-5);

                QUINative.TakeLog();
                fader.FadeOut("NoSuchLevel");
                while (fader.state != QUIScreenFader.FadeState.Idle)
                    fader.Advance(0.05f);
                Assert.AreEqual(1, outDone, "the callback once");
                Assert.IsFalse(logAtCallback.Contains("NoSuchLevel"), "before the load");
                Assert.IsTrue(QUINative.TakeLog().Contains("NoSuchLevel"), "then the level's load");
            }
            finally
            {
                Kit.Destroy(fader);
            }
        }
    }
}
