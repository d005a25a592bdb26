using System.Collections.Generic;
using ZentroEngine;

namespace ZentroTests
{
    public static class QUIMathTests
    {
        [Test]
        public static void AnglesDigitsAndColours()
        {
            // Huge angles wrap at once (1e12 is 999999995904 in single precision); infinite and NaN
            // ones are reported and become 0.
            float[,] wraps = { { 540, 180 }, { -190, 170 }, { 180, 180 }, { -180, -180 }, { 721, 1 }, { 0, 0 },
                               { -540, -180 }, { 1e12f, 144 }, { -1e12f, -144 },
                               { float.PositiveInfinity, 0 }, { float.NegativeInfinity, 0 }, { float.NaN, 0 } };
            for (int i = 0; i < wraps.GetLength(0); ++i)
            {
                QUINative.TakeLog();
                Assert.AreEqual(wraps[i, 1], QUIMath.WrapDegrees(wraps[i, 0]), "wrap " + wraps[i, 0]);
                string log = QUINative.TakeLog();
                bool finite = !float.IsNaN(wraps[i, 0]) && !float.IsInfinity(wraps[i, 0]);
                Assert.AreEqual(finite, log == "", "wrap " + wraps[i, 0] + " reported: " + log);
                Assert.IsTrue(finite || log.Contains("WrapDegrees was given the angle"), log);
            }
            Assert.AreEqual(175f, QUIMath.TurnTowards(170, -170, 5));
            Assert.AreEqual(190f, QUIMath.TurnTowards(170, -170, 50), "the short way, not wrapped");
            Assert.AreEqual(10f, QUIMath.TurnTowards(10, float.PositiveInfinity, 5), "no turn towards an infinite angle");
            Assert.AreEqual(5f, QUIMath.TurnTowards(0, 1e12f, 5), "a huge target is turned towards at once");
            QUINative.TakeLog();

            string digits = "0123456789abcdefABCDEFgG -";
            int[] values = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15, 15, 15, 15, 15 };
            for (int i = 0; i < digits.Length; ++i)
                Assert.AreEqual(values[i], QUIMath.HexDigit(digits[i]), "digit '" + digits[i] + "'");

            // colour → packed bytes from the top down
            object[,] colours = {
                { new Color(1, 0.5f, 0, 1), "255 128 0 255" },
                { new Color(0, 0, 0, 0), "0 0 0 0" },
                // Out of range channels are clamped, and spill into no neighbour.
                { new Color(2, -1, 0.25f, 1.5f), "255 0 64 255" },
                { new Color(0.2f, 1, 0.6f, 0.4f), "51 255 153 102" },
            };
            for (int i = 0; i < colours.GetLength(0); ++i)
            {
                int packed = QUIMath.PackColor((Color)colours[i, 0]);
                string bytes = ((packed >> 24) & 255) + " " + ((packed >> 16) & 255) + " " + ((packed >> 8) & 255) + " " + (packed & 255);
                Assert.AreEqual((string)colours[i, 1], bytes, "pack " + colours[i, 0]);
            }
            Color back = QUIMath.UnpackColor(QUIMath.PackColor(new Color(1, 0.5f, 0, 1)));
            Assert.AreNear(1, back.r, 1e-6);
            Assert.AreNear(0.50196, back.g, 1e-5);
            Assert.AreNear(0, back.b, 1e-6);
            Assert.AreNear(1, back.a, 1e-6);
        }

        [Test]
        public static void TextureRectanglesAndOffsets()
        {
            Rect uv = QUIMath.PixelsToUV(new Rect(0, 0, 64, 32), 128, 128);
            Assert.AreEqual(new Rect(0, 0.75f, 0.5f, 0.25f), uv);
            Assert.AreEqual(new Rect(0, 0, 64, 32), QUIMath.UVToPixels(uv, 128, 128, false));
            Rect odd = new Rect(3, 7, 21, 9);
            Assert.AreEqual(odd, QUIMath.UVToPixels(QUIMath.PixelsToUV(odd, 64, 32), 64, 32, true));
            Assert.AreEqual(odd, QUIMath.PixelsToUV(odd, 0, 32), "a zero size leaves the rectangle");
            Assert.AreEqual(new Rect(1, 2, 3, 4), QUIMath.RoundRect(new Rect(1.2f, 1.6f, 2.9f, 4.3f)));

            // min, max, areaMin, areaMax → offset
            Vector2[,] cases = {
                { new Vector2(0, 0), new Vector2(10, 10), new Vector2(5, 5), new Vector2(20, 20), new Vector2(5, 5) },
                { new Vector2(0, 0), new Vector2(10, 10), new Vector2(2, 2), new Vector2(6, 6), new Vector2(0, 0) },
                { new Vector2(15, 0), new Vector2(25, 10), new Vector2(0, 0), new Vector2(20, 20), new Vector2(-5, 0) },
                { new Vector2(5, 5), new Vector2(10, 10), new Vector2(0, 0), new Vector2(20, 20), new Vector2(0, 0) },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
                Assert.AreEqual(cases[i, 4], QUIMath.ContainOffset(cases[i, 0], cases[i, 1], cases[i, 2], cases[i, 3]), "case " + i);

            Assert.AreEqual(3f, QUIMath.SpringStep(3f, 10f, 500, 0));
            Assert.IsTrue(QUIMath.SpringStep(3f, 10f, 500, 0.1f) > 3f);
            Vector3 velocity = new Vector3(10, 0, 0);
            Vector3 offset = QUIMath.DampOffset(ref velocity, 100, 0.002f);
            Assert.AreNear(0.6 + 0.6 * 0.9, offset.x, 1e-4);
            Assert.AreNear(8.1, velocity.x, 1e-4);
            Assert.AreEqual(new Vector3(1, 2, 3), QUIMath.HalfPixelShift(new Vector3(1, 2, 3)), "not on this platform");
        }

        [Test]
        public static void ColourMarkupAndTextHelpers()
        {
            List<Color> stack = new List<Color> { new Color(1, 1, 1, 0.5f) };
            string tag = QUIMarkup.ColorOpen + "FF000000}";
            Assert.AreEqual(tag.Length, TextMarkup.ParseSymbol("ab" + tag + "x", 2, stack));
            Assert.AreEqual(2, stack.Count);
            Assert.AreEqual(new Color(1, 0, 0, 0.5f), stack[1], "red with the current alpha, not the tag's");
            Assert.AreEqual(QUIMarkup.ColorEnd.Length, TextMarkup.ParseSymbol(QUIMarkup.ColorEnd, 0, stack));
            Assert.AreEqual(1, stack.Count);
            Assert.AreEqual(QUIMarkup.ColorEnd.Length, TextMarkup.ParseSymbol(QUIMarkup.ColorEnd, 0, stack));
            Assert.AreEqual(1, stack.Count, "the base colour stays");
            // No room for the closing brace after the digits: no symbol.
            Assert.AreEqual(0, TextMarkup.ParseSymbol(QUIMarkup.ColorOpen + "FF000000", 0, stack));
            Assert.AreEqual(0, TextMarkup.ParseSymbol(QUIMarkup.ColorOpen + "FF000000)", 0, null));
            Assert.AreEqual(0, TextMarkup.ParseSymbol("{/", 0, null));

            string marked = TextMarkup.Colorize("hot", new Color(1, 0.5f, 0, 1));
            Assert.AreEqual(QUIMarkup.ColorOpen + "FF8000FF}hot" + QUIMarkup.ColorEnd, marked);
            Assert.AreEqual("a hot { b\nc", TextMarkup.Process("a " + marked + " { b\\nc", true));
            Assert.AreEqual("a " + marked + "\n", TextMarkup.Process("a " + marked + "\\n", false));
            Assert.IsNull(TextMarkup.Process(null, true));
            Assert.AreEqual(new Color(1, 128 / 255f, 0, 1), TextMarkup.ParseColor("FF8000FF", 0));

            Assert.AreEqual("3 of 5 (x)", TextMarkup.FormatIndexed("{0} of {1} ({2})", new object[] { 3, 5, "x" }));
            Assert.Throws<System.ArgumentNullException>(() => TextMarkup.FormatIndexed("{0}", null));
            Assert.AreEqual("3 2 1", string.Join(" ", System.Array.ConvertAll(TextMarkup.ReversedDigits(123), d => d.ToString())));

            GameObject top = new GameObject("top");
            GameObject child = Kit.Object("child", top.transform, 0, 0, 0);
            Assert.AreEqual("'top/child'", TextMarkup.GetHierarchyPath(child));
            Object.DestroyImmediate(top);
        }

        [Test]
        public static void RelayedEventsCallTheNamedMethodInOrder()
        {
            GameObject holder = new GameObject("handler");
            EventTarget target = holder.AddComponent<EventTarget>();
            QUIScreenRoot root = new GameObject("screen").AddComponent<QUIScreenRoot>();
            QUIEventRelay relay = new GameObject("relay").AddComponent<QUIEventRelay>();
            relay.roots = new QUIScreenRoot[] { null, root };
            relay.Setup();
            QUIControl control = Kit.Object("control", root.ControlRoot.transform, 0, 0, 0).AddComponent<QUIControl>();
            control.eventReceiver = holder;
            control.receiverComponent = "EventTarget";
            control.receiverMethod = "Received";
            string data = "payload";
            control.PostEvent(control, 4, 1.5f, -2, data);
            Assert.AreEqual("", target.Take(), "sendEvents unset: nothing");
            control.sendEvents = true;
            control.PostEvent(control, 4, 1.5f, -2, data);
            Assert.AreEqual("control 4 1.5 -2 payload", target.Take());

            // A second relay that starts later takes the root over.
            QUIEventRelay second = new GameObject("second").AddComponent<QUIEventRelay>();
            second.roots = new QUIScreenRoot[] { root };
            second.Setup();
            Assert.AreSame(second, root.ControlRoot.listener);

            // Errors end as warnings; the caller goes on.
            QUINative.TakeLog();
            control.receiverMethod = "Missing";
            second.OnControlEvent(control, 1, 0, 0, null);
            control.receiverMethod = "Throws";
            second.OnControlEvent(control, 1, 0, 0, null);
            control.receiverComponent = "NoSuchComponent";
            second.OnControlEvent(control, 1, 0, 0, null);
            string log = QUINative.TakeLog();
            Assert.IsTrue(log.Contains(QUIMarkup.InvokeFailed + "Missing"), log);
            Assert.IsTrue(log.Contains("the handler failed"), log);
            Assert.IsTrue(log.Contains(QUIMarkup.InvokeFailed + "Throws"), log);
            Assert.IsTrue(log.Contains("NoSuchComponent"), log);
            foreach (GameObject made in new GameObject[] { holder, root.gameObject, relay.gameObject, second.gameObject })
                Object.DestroyImmediate(made);
        }
    }

    public sealed class EventTarget : MonoBehaviour
    {
        string received = "";

        void Received(QUIControl sender, int code, float value1, float value2, object data)
        {
            received = sender.name + " " + code + " " + value1 + " " + value2 + " " + data;
        }

        void Throws(QUIControl sender, int code, float value1, float value2, object data)
        {
            throw new System.InvalidOperationException("the handler failed");
        }

        public string Take()
        {
            string taken = received;
            received = "";
            return taken;
        }
    }
}
