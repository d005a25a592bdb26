using System.Collections.Generic;
using ZentroEngine;

// Moves an object placed for a 960 x 640 screen outward in proportion to the screen area its
// interface fills, once, when it starts.
public class ScreenScaledPosition : MonoBehaviour
{
    void Start()
    {
        Reposition();
    }

    public void Reposition()
    {
        ScaleByScreen(ScreenRect(transform), transform);
    }

    // The screen area of the interface root above the object: its camera's viewport, else the
    // whole screen.
    public static Rect ScreenRect(Transform below)
    {
        QUIScreenRoot root = below.root.GetComponent<QUIScreenRoot>();
        QUICamera view = root != null ? root.uiCamera : null;
        if (view != null && view.viewport.width > 0 && view.viewport.height > 0)
            return view.viewport;
        return new Rect(0, 0, Screen.width, Screen.height);
    }

    public static void ScaleByScreen(Rect screen, Transform target)
    {
        float width = screen.width;
        float height = screen.height;
        if (QUIScreenRoot.IsVeryHighResScreen())
        {
            width = 1024;
            height = 768;
        }
        float scaleX = Mathf.Max(1, width / 960f);
        float scaleY = Mathf.Max(1, height / 640f);
        Vector3 position = target.position;
        target.position = new Vector3(position.x * scaleX, position.y * scaleY, position.z);
    }
}

// Scales a list of objects as ScreenScaledPosition does, unless cleared.
public class ScreenScaledGroup : MonoBehaviour
{
    public List<Transform> targets = new List<Transform>();
    public bool scaling = true;

    void Start()
    {
        if (scaling)
            ScaleAll();
    }

    public void ScaleAll()
    {
        Rect screen = ScreenScaledPosition.ScreenRect(transform);
        foreach (Transform target in targets)
            if (target != null)
                ScreenScaledPosition.ScaleByScreen(screen, target);
    }
}

// Gives the object's camera a render texture of its own.
public class CameraRenderTexture : MonoBehaviour
{
    public const int PreferredFormat = 6;
    public const int FallbackFormat = 7;

    public Camera view;
    public RenderTexture texture;
    public float width = 256;
    public float height = 256;

    void Awake()
    {
        view = GetComponent<Camera>();
        if (view == null)
            return;
        int format = SystemInfo.SupportsRenderTextureFormat(PreferredFormat) ? PreferredFormat : FallbackFormat;
        texture = new RenderTexture(Mathf.FloorToInt(width), Mathf.FloorToInt(height), 24, format);
        view.targetTexture = texture;
        view.aspect = texture.width / texture.height;
    }
}

// Shows the render texture of the camera object named CameraObject on this object's sprite.
public class CameraTextureSprite : MonoBehaviour
{
    public const string CameraObject = "ShowcaseCamera";

    void Start()
    {
        QUISprite sprite = GetComponent<QUISprite>();
        RenderTexture texture = GetCameraTexture();
        if (sprite == null || texture == null)
            return;
        sprite.TextureRect = new Rect(0, 0, texture.width, texture.height);
        sprite.Texture = texture;
        sprite.RebuildNow();
    }

    public RenderTexture GetCameraTexture()
    {
        GameObject holder = GameObject.Find(CameraObject);
        Camera view = holder != null ? holder.GetComponent<Camera>() : null;
        return view != null ? view.targetTexture : null;
    }
}
