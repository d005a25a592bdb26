using System;
using ZentroEngine;
using ZentroTests;
using Object = ZentroEngine.Object;

// The camera bindings from C#, in the engine host (no screen manager: the screen is 0 by 0).
public static class CameraBindingsTests
{
    static Camera NewCamera(string name, string tag)
    {
        GameObject holder = new GameObject(name);
        if (tag != null)
            holder.tag = tag;
        return (Camera)holder.AddComponent("Camera");
    }

    [Test]
    public static void MainSkipsADisabledMainCamera()
    {
        Assert.IsNull(Camera.main);
        Camera untagged = NewCamera("untagged", null);
        Camera disabled = NewCamera("disabled", "MainCamera");
        disabled.enabled = false;
        Assert.IsNull(Camera.main);
        Camera enabled = NewCamera("enabled", "MainCamera");
        Assert.AreSame(enabled, Camera.main);
        Assert.AreSame(enabled, Camera.mainCamera);
        enabled.gameObject.active = false;
        Assert.IsNull(Camera.main);
        Object.DestroyImmediate(untagged.gameObject);
        Object.DestroyImmediate(disabled.gameObject);
        Object.DestroyImmediate(enabled.gameObject);
    }

    static float[] Distances(float first, int count)
    {
        float[] distances = new float[count];
        for (int i = 0; i < count; ++i)
            distances[i] = first + i;
        return distances;
    }

    [Test]
    public static void LayerCullDistancesTakeExactlyThirtyTwoFloats()
    {
        Camera camera = NewCamera("culling", null);
        camera.layerCullDistances = Distances(100f, 32);
        int[] wrongCounts = { 31, 33, 0 };
        foreach (int count in wrongCounts)
        {
            ZentroException raised = Assert.Throws<ZentroException>(() => camera.layerCullDistances = Distances(7f, count));
            Assert.AreEqual(" Array needs to contain exactly 32 floats for layerCullDistances.", raised.Message, "count " + count);
        }
        NullReferenceException missing = Assert.Throws<NullReferenceException>(() => camera.layerCullDistances = null);
        Assert.AreEqual("(null)", missing.Message);
        // The array is checked before the receiver.
        Assert.Throws<ZentroException>(() => Rendering.Unbound<Camera>().layerCullDistances = Distances(0f, 31));
        float[] state = RenderingNative.CameraState(camera);
        Assert.AreEqual(100f, state[6]);
        Assert.AreEqual(131f, state[6 + 31]);
        Object.DestroyImmediate(camera.gameObject);
    }

    [Test]
    public static void PixelRectIsStoredAsAPartOfTheTarget()
    {
        Camera camera = NewCamera("viewport", null);
        // No target and a screen of no size: zeros.
        camera.pixelRect = new Rect(10f, 20f, 30f, 40f);
        float[] state = RenderingNative.CameraState(camera);
        Assert.AreEqual("0 0 0 0", string.Join(" ", Array.ConvertAll(new float[] { state[0], state[1], state[2], state[3] },
                                                                         v => v.ToString())));
        RenderTexture target = new RenderTexture(200, 100, 0, 0);
        camera.targetTexture = target;
        Assert.AreSame(target, camera.targetTexture);
        camera.pixelRect = new Rect(50f, 25f, 100f, 50f);
        state = RenderingNative.CameraState(camera);
        Assert.AreEqual(0.25f, state[0]);
        Assert.AreEqual(0.25f, state[1]);
        Assert.AreEqual(0.5f, state[2]);
        Assert.AreEqual(0.5f, state[3]);
        camera.targetTexture = null;
        Assert.IsNull(camera.targetTexture);
        Object.DestroyImmediate(camera.gameObject);
    }

    [Test]
    public static void ProjectionSettingsAndPointConversion()
    {
        Camera camera = NewCamera("projection", null);
        Assert.AreEqual(60f, camera.fieldOfView);
        Assert.AreEqual(0.3f, camera.nearClipPlane);
        camera.fov = 90f;
        Assert.AreEqual(90f, camera.fieldOfView);
        camera.nearClipPlane = 1f;
        camera.farClipPlane = 100f;
        camera.aspect = 2f;
        camera.depth = 3f;
        camera.orthographicSize = 5f;
        camera.orthographic = false;
        camera.cullingMask = 1;
        camera.clearFlags = 2;
        camera.backgroundColor = Color.red;
        float[] state = RenderingNative.CameraState(camera);
        Assert.AreEqual(3f, state[4]);
        Assert.AreEqual(2f, state[5]);
        // A set aspect no longer follows the target's shape.
        camera.targetTexture = new RenderTexture(300, 100, 0, 0);
        camera.pixelRect = new Rect(0f, 0f, 300f, 100f);
        Assert.AreEqual(2f, RenderingNative.CameraState(camera)[5]);
        Camera implicitAspect = NewCamera("implicit", null);
        implicitAspect.targetTexture = camera.targetTexture;
        implicitAspect.pixelRect = new Rect(0f, 0f, 300f, 100f);
        Assert.AreEqual(3f, RenderingNative.CameraState(implicitAspect)[5], "an unset aspect follows the target");
        Object.DestroyImmediate(implicitAspect.gameObject);
        camera.targetTexture = null;

        // The camera looks down +z from the origin: a point ahead is at the viewport's centre.
        Vector3 centre = camera.WorldToViewportPoint(new Vector3(0f, 0f, 10f));
        Assert.AreNear(0.5, centre.x, 1e-6);
        Assert.AreNear(0.5, centre.y, 1e-6);
        Assert.AreNear(10.0, centre.z, 1e-5);
        // 45 degrees up at the top edge; half-way right at 3/4 (aspect 2, so x spans twice y).
        Vector3 corner = camera.WorldToViewportPoint(new Vector3(10f, 10f, 10f));
        Assert.AreNear(0.75, corner.x, 1e-5);
        Assert.AreNear(1.0, corner.y, 1e-5);
        Object.DestroyImmediate(camera.gameObject);
    }
}
