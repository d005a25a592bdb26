using System;
using System.Runtime.CompilerServices;
using ZentroEngine;

namespace ZentroTests
{
    // Test-only internal calls of ScriptImageFilterNative.cpp.
    public static class ImageFilterNative
    {
        // The camera's image-filter chain, four numbers a step: stage (0 after-opaque, 1 normal),
        // the behaviour's instance ID, transforms-to-LDR (0/1), after-opaque (0/1).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int[] FilterSteps(Camera camera);
        // Renders every camera once on the headless GL device; empty, or what went wrong.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string RenderCameras();
    }

    // What one filter script was handed by the camera.
    public class FilterCalls
    {
        public int count;
        public RenderTexture source;
        public RenderTexture destination;
    }

    public class PlainFilter : MonoBehaviour
    {
        public static FilterCalls calls = new FilterCalls();

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            ++calls.count;
            calls.source = source;
            calls.destination = destination;
        }
    }

    public class LDRFilter : MonoBehaviour
    {
        [ImageEffectTransformsToLDR]
        void OnRenderImage(RenderTexture source, RenderTexture destination) { }
    }

    public class OpaqueFilter : MonoBehaviour
    {
        [ImageEffectOpaque]
        void OnRenderImage(RenderTexture source, RenderTexture destination) { }
    }

    public class OpaqueLDRFilter : MonoBehaviour
    {
        public static FilterCalls calls = new FilterCalls();

        [ImageEffectTransformsToLDR]
        [ImageEffectOpaque]
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            ++calls.count;
            calls.source = source;
            calls.destination = destination;
        }
    }

    public static class ScriptImageFilterTests
    {
        static Camera NewCamera(string name)
        {
            var eye = new GameObject(name);
            var camera = (Camera)eye.AddComponent(typeof(Camera));
            camera.clearFlags = 2;
            camera.backgroundColor = new Color(0.2f, 0.4f, 0.6f, 1f);
            return camera;
        }

        static string Steps(Camera camera)
        {
            return string.Join(" ", Array.ConvertAll(ImageFilterNative.FilterSteps(camera), v => v.ToString()));
        }

        static string Step(int stage, MonoBehaviour behaviour, bool toLDR, bool opaque)
        {
            return stage + " " + behaviour.GetInstanceID() + " " + (toLDR ? 1 : 0) + " " + (opaque ? 1 : 0);
        }

        [Test]
        public static void ScriptsJoinTheChainOnEnableWithTheirAttributeFlagsAndLeaveOnDisable()
        {
            Camera camera = NewCamera("flags");
            // Script class, transforms-to-LDR, after-opaque: after-opaque steps are the first stage.
            var cases = new[] {
                Tuple.Create(typeof(PlainFilter), false, false),
                Tuple.Create(typeof(LDRFilter), true, false),
                Tuple.Create(typeof(OpaqueFilter), false, true),
                Tuple.Create(typeof(OpaqueLDRFilter), true, true),
            };
            foreach (var c in cases)
            {
                string name = c.Item1.Name;
                var filter = (MonoBehaviour)camera.gameObject.AddComponent(c.Item1);
                string joined = Step(c.Item3 ? 0 : 1, filter, c.Item2, c.Item3);
                Assert.AreEqual(joined, Steps(camera), name + " joins when it is added enabled");
                filter.enabled = false;
                Assert.AreEqual("", Steps(camera), name + " leaves on disable");
                filter.enabled = true;
                Assert.AreEqual(joined, Steps(camera), name + " joins again on enable");
                camera.gameObject.active = false;
                Assert.AreEqual("", Steps(camera), name + " leaves when its game object deactivates");
                camera.gameObject.active = true;
                Assert.AreEqual(joined, Steps(camera), name + " joins when its game object activates");
                DestroyNow(filter);
                Assert.AreEqual("", Steps(camera), name + " leaves when destroyed");
            }

            // A script on a game object without a camera joins no chain: not this camera's either.
            var plain = (PlainFilter)new GameObject("no camera").AddComponent(typeof(PlainFilter));
            Assert.AreEqual("", Steps(camera));
            DestroyNow(plain.gameObject);
            DestroyNow(camera.gameObject);
        }

        [Test]
        public static void RenderingHandsEachScriptTwoDistinctRenderTextures()
        {
            PlainFilter.calls = new FilterCalls();
            OpaqueLDRFilter.calls = new FilterCalls();
            Camera camera = NewCamera("render");
            var target = new RenderTexture(64, 64, 24, 0);
            camera.targetTexture = target;
            var plain = (PlainFilter)camera.gameObject.AddComponent(typeof(PlainFilter));
            var opaque = (OpaqueLDRFilter)camera.gameObject.AddComponent(typeof(OpaqueLDRFilter));
            Assert.AreEqual(Step(0, opaque, true, true) + " " + Step(1, plain, false, false), Steps(camera));

            Assert.AreEqual("", ImageFilterNative.RenderCameras());
            var cases = new[] { Tuple.Create("plain", PlainFilter.calls), Tuple.Create("after-opaque", OpaqueLDRFilter.calls) };
            foreach (var c in cases)
            {
                Assert.AreEqual(1, c.Item2.count, c.Item1 + " is called once a render");
                Assert.IsNotNull(c.Item2.source, c.Item1 + " source");
                Assert.IsNotNull(c.Item2.destination, c.Item1 + " destination");
                Assert.AreNotEqual(c.Item2.source.GetInstanceID(), c.Item2.destination.GetInstanceID(),
                                   c.Item1 + ": source and destination are two textures");
                Assert.AreEqual(64, c.Item2.source.width, c.Item1 + " source width");
            }
            Assert.AreSame(target, PlainFilter.calls.destination, "the last step writes into the camera's target");
            Assert.AreSame(OpaqueLDRFilter.calls.destination, PlainFilter.calls.source,
                           "the normal step reads what the after-opaque step wrote");

            // Disabled, neither is called again.
            plain.enabled = false;
            opaque.enabled = false;
            Assert.AreEqual("", ImageFilterNative.RenderCameras());
            Assert.AreEqual(1, PlainFilter.calls.count);
            Assert.AreEqual(1, OpaqueLDRFilter.calls.count);

            camera.targetTexture = null;
            DestroyNow(camera.gameObject);
            DestroyNow(target);
        }

        static void DestroyNow(ZentroEngine.Object target)
        {
            ZentroEngine.Object.DestroyImmediate(target);
        }
    }
}
