using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using ZentroEngine;
using Object = ZentroEngine.Object;

namespace ZentroTests
{
    // The test-only internal calls of QUITestSupport.cpp.
    public static class QUINative
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string TakeLog();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader LoadShader(string file, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern TextAsset MakeTextAsset(string name, string text);
        // Points (portrait) and scale, as the player's --view-size takes them.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UseViewSize(int width, int height, float scale, bool landscape);
        // Phases: 0 began, 1 moved, 2 resting, 3 ended, 4 cancelled; view points, origin top-left.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void TouchEvent(int finger, int phase, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void NextFrame();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetMouse(float x, float y, bool down);
        // Pixel rectangle x, y, width, height, depth, aspect, orthographic size, orthographic (0, 1),
        // culling mask, clear flags, near and far planes.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float[] CameraState(Camera camera);
        // One frame of `seconds` on the time manager's clock (deltaTime and real time move by it).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AdvanceFrame(double seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetTimeScale(float scale);
        // The host's first preferred language; "" restores the machine's.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPreferredLanguage(string language);
        // A clip of `length` seconds moving its object's local x from `from` to `to`.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AnimationClip MakeMoveClip(string name, float length, float from, float to);
        // The same under a given instance id, as a clip unloaded and loaded again comes back.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AnimationClip MakeMoveClipWithID(string name, float length, float from, float to, int instanceID);
        // The clip's animation events (-1 for no clip).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int ClipEventCount(AnimationClip clip);
    }

    public static class Kit
    {
        static bool shadersLoaded;

        // The kit's shaders, found by Shader.Find from here on.
        public static void LoadShaders()
        {
            if (shadersLoaded)
                return;
            string[,] shaders = {
                { "QUI-Sprite.shader", QUIConstants.SpriteShader },
                { "QUI-SpriteAdditive.shader", QUIConstants.AlternateShader },
                { "QUI-Tint.shader", QUIConstants.TintShader },
                { "QUI-ClippedTint.shader", QUIConstants.ClipShader },
            };
            for (int i = 0; i < shaders.GetLength(0); ++i)
            {
                Shader shader = QUINative.LoadShader(QUITestPaths.Shaders + "/" + shaders[i, 0], shaders[i, 1]);
                Assert.IsNotNull(shader, shaders[i, 0]);
                Assert.AreEqual(shaders[i, 1], shader.name, shaders[i, 0]);
            }
            shadersLoaded = true;
        }

        // A screen of width x height pixels at `scale` pixels to a point, through the view size
        // (portrait points) turned to landscape when wider than high.
        public static void Screen(int width, int height, float scale)
        {
            bool landscape = width > height;
            int shortSide = Mathf.RoundToInt((landscape ? height : width) / scale);
            int longSide = Mathf.RoundToInt((landscape ? width : height) / scale);
            QUINative.UseViewSize(shortSide, longSide, scale, landscape);
            Assert.AreEqual(width, ZentroEngine.Screen.width, "the screen's width");
            Assert.AreEqual(height, ZentroEngine.Screen.height, "the screen's height");
        }

        public static GameObject Object(string name, Transform parent, float x, float y, float z)
        {
            GameObject made = new GameObject(name);
            if (parent != null)
                made.transform.parent = parent;
            made.transform.localPosition = new Vector3(x, y, z);
            return made;
        }

        public static T Control<T>(string name, Transform parent, float x, float y, float z, float width, float height)
            where T : QUIRectControl
        {
            T control = Object(name, parent, x, y, z).AddComponent<T>();
            control.size = new Vector2(width, height);
            return control;
        }

        public static QUIQuad Quad(string name, Transform parent, float x, float y, float width, float height)
        {
            QUIQuad quad = Object(name, parent, x, y, 0).AddComponent<QUIQuad>();
            quad.size = new Vector2(width, height);
            quad.UpdateRect();
            return quad;
        }

        // Colours alike to within a step of a byte channel (vertex colours are kept as bytes).
        public static void NearColor(Color expected, Color actual, string label)
        {
            Assert.AreNear(expected.r, actual.r, 1.0 / 255, label + " r");
            Assert.AreNear(expected.g, actual.g, 1.0 / 255, label + " g");
            Assert.AreNear(expected.b, actual.b, 1.0 / 255, label + " b");
            Assert.AreNear(expected.a, actual.a, 1.0 / 255, label + " a");
        }

        public static void Destroy(params Component[] components)
        {
            foreach (Component component in components)
                if (component != null)
                    ZentroEngine.Object.DestroyImmediate(component.transform.root.gameObject);
        }

        // Each component's own object (with its children), not its hierarchy's root.
        public static void DestroyOwn(params Component[] components)
        {
            foreach (Component component in components)
                if (component != null)
                    ZentroEngine.Object.DestroyImmediate(component.gameObject);
        }

        public static QUIInput Record(int finger, int phase, float x, float y)
        {
            return new QUIInput(finger, phase, new Vector2(x, y));
        }

        // A control root named "root" at the origin whose events the log records.
        public static QUIControlRoot Root(QUIEventListener log)
        {
            QUIControlRoot root = Object("root", null, 0, 0, 0).AddComponent<QUIControlRoot>();
            root.SetListener(log);
            return root;
        }

        // Finger 0 down and up again at one point.
        public static void Tap(QUIControl root, float x, float y)
        {
            root.HandleInput(Record(0, QUIInput.Began, x, y));
            root.HandleInput(Record(0, QUIInput.Ended, x, y));
        }
    }

    // Records what reaches a tree's root.
    public sealed class EventLog : QUIEventListener
    {
        public readonly List<string> events = new List<string>();

        public void OnControlEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
        {
            events.Add(sender.name + " " + eventCode + (value1 != 0 || value2 != 0 ? " " + value1.ToString("0.###") + " " + value2.ToString("0.###") : ""));
        }

        public string Take()
        {
            string text = string.Join(", ", events.ToArray());
            events.Clear();
            return text;
        }
    }
}
