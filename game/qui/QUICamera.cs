using ZentroEngine;

// A screen's orthographic interface camera: one world unit is 1, 2 or 4 screen pixels (ordinary,
// high-resolution, very-high-resolution screens); on screens of at least 960 x 640 it can draw
// into a centred viewport of that size.
[RequireComponent(typeof(Camera))]
public class QUICamera : MonoBehaviour
{
    public bool fitReference = true;
    public Rect viewport = new Rect(0, 0, 0, 0);

    public static float PixelDensity()
    {
        if (!QUIScreenRoot.IsHighResScreen())
            return 1;
        return QUIScreenRoot.IsVeryHighResScreen() ? 4 : 2;
    }

    public void Setup(int layer, int depth)
    {
        float s = PixelDensity();
        Transform own = transform;
        own.position = Vector3.zero;
        own.rotation = Quaternion.identity;
        own.localScale = Vector3.one;
        own.localPosition = new Vector3(1 / (2 * s), -1 / (2 * s), 0);

        Camera view = camera;
        view.nearClipPlane = -128;
        view.farClipPlane = 128;
        view.orthographic = true;
        view.depth = depth;
        view.cullingMask = 1 << (layer % 32);
        view.clearFlags = 3;

        float width = Screen.width;
        float height = Screen.height;
        viewport = new Rect(0, 0, width, height);
        if (fitReference)
        {
            if (width >= 960 && height >= 640)
                viewport = new Rect((width - 960) / 2, (height - 640) / 2, 960, 640);
            else if (width >= 640 && height >= 960)
                viewport = new Rect((width - 640) / 2, (height - 960) / 2, 640, 960);
        }
        view.pixelRect = viewport;
        view.aspect = viewport.width / viewport.height;
        view.orthographicSize = viewport.height / (2 * s);
    }
}
