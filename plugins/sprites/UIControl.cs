using System;
using System.Collections.Generic;
using ZentroEngine;

// Where controls and labels draw and report their events.
public interface UIControlHost
{
    void DrawSprite(UISprite sprite);
    void HandleControlEvent(UIControl control, int controlEvent, float a, float b);
}

// Where the game hears every event of a control manager's controls.
public interface UIControlListener
{
    void OnControlEvent(UIControl control, int controlEvent, float a, float b);
}

// A touch control: a rectangle of the kit's space (x, y its bottom-left corner) that draws through
// its host and takes touches one at a time. The manager's camera makes one unit one screen pixel
// with (0, 0) at the screen's bottom-left, so touch positions and rectangles compare directly.
public class UIControl
{
    protected UIControlHost host;
    int id;
    protected Rect rect;
    bool visible = true;
    bool enabled = true;
    protected bool clipping;
    protected Rect clipRect;

    public UIControlHost Host { get { return host; } set { host = value; } }
    public int Id { get { return id; } set { id = value; } }
    public bool Visible { get { return visible; } set { visible = value; } }
    public bool Enabled { get { return enabled; } set { enabled = value; } }
    public bool Clipping { get { return clipping; } }
    public Rect ClipRect { get { return clipRect; } }

    // Controls with sprites place them when the rectangle is set.
    public virtual Rect Rect
    {
        get { return rect; }
        set { rect = value; }
    }

    // Whether the control consumed the touch (no control below gets it).
    public virtual bool HandleInput(UITouchInner touch) { return false; }

    public virtual void Update() { }

    public virtual void Draw() { }

    // Left and bottom edges inside, right and top outside; the clip rectangle too while clipping.
    public virtual bool HitTest(float x, float y)
    {
        if (!Inside(rect, x, y))
            return false;
        return !clipping || Inside(clipRect, x, y);
    }

    public bool HitTest(Vector2 point) { return HitTest(point.x, point.y); }

    static bool Inside(Rect r, float x, float y)
    {
        return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
    }

    public virtual void SetClipRect(Rect clip)
    {
        clipping = true;
        clipRect = clip;
    }

    public virtual void ClearClipRect() { clipping = false; }

    protected void Report(int controlEvent, float a, float b)
    {
        if (host != null)
            host.HandleControlEvent(this, controlEvent, a, b);
    }

    protected const float Pi = (float)System.Math.PI;
    protected const float TwoPi = (float)(2.0 * System.Math.PI);

    // Counter-clockwise from +x, 0 <= angle < 2 pi.
    protected static float AngleOf(float dx, float dy)
    {
        float a = Mathf.Atan2(dy, dx);
        if (dy < 0.0f)
            a += TwoPi;
        return a;
    }

    // A finger that no longer touches: ended, or cancelled by the system. A cancelled touch
    // releases what its finger held, as an ended one does, so no control stays captured by a finger
    // that will never end.
    protected static bool Lifted(UITouchInner touch)
    {
        return touch.Phase == UITouchInner.Ended || touch.Phase == UITouchInner.Cancelled;
    }
}

// A control drawn with clip sprites.
public class UISpriteControl : UIControl
{
    protected UIClipSprite[] sprites;

    public UIClipSprite[] Sprites { get { return sprites; } }

    public void CreateSprites(int n)
    {
        sprites = new UIClipSprite[n];
        for (int i = 0; i < n; ++i)
            sprites[i] = new UIClipSprite();
    }

    UIClipSprite Sprite(int i)
    {
        if (sprites == null)
            throw new InvalidOperationException("the control has no sprites yet (CreateSprites)");
        if (i < 0 || i >= sprites.Length)
            throw new ArgumentOutOfRangeException("i", i, "sprite index outside 0 to " + (sprites.Length - 1));
        return sprites[i];
    }

    public void SetSprite(int i, Material material, Rect textureRect, Vector2 size)
    {
        UIClipSprite sprite = Sprite(i);
        sprite.Material = material;
        sprite.UVRect = textureRect;
        sprite.Size = size;
    }

    public void SetSprite(int i, Material material, Rect textureRect)
    {
        SetSprite(i, material, textureRect, new Vector2(textureRect.width, textureRect.height));
    }

    public void SetSpriteSize(int i, float width, float height) { Sprite(i).Size = new Vector2(width, height); }
    public void SetSpriteColor(int i, Color color) { Sprite(i).Color = color; }
    public void SetSpritePosition(int i, float x, float y) { Sprite(i).Position = new Vector2(x, y); }
    public void SetSpriteRotation(int i, float angle) { Sprite(i).Rotation = angle; }
    public float GetSpriteRotation(int i) { return Sprite(i).Rotation; }

    public override void SetClipRect(Rect clip)
    {
        base.SetClipRect(clip);
        if (sprites != null)
            foreach (UIClipSprite sprite in sprites)
                sprite.SetClipRect(clip);
    }

    public override void ClearClipRect()
    {
        base.ClearClipRect();
        if (sprites != null)
            foreach (UIClipSprite sprite in sprites)
                sprite.ClearClipRect();
    }

    protected Vector2 Centre { get { return new Vector2(rect.x + rect.width / 2.0f, rect.y + rect.height / 2.0f); } }

    protected void PlaceSprites(Vector2 at)
    {
        foreach (UIClipSprite sprite in sprites)
            sprite.Position = at;
    }
}

// The controls' batch: the sprites handed in this frame, drawn in that order, one sub-mesh per run
// of consecutive sprites with one material (no layer sorting).
public class UIControlBatch : MonoBehaviour
{
    MeshFilter meshFilter;
    MeshRenderer meshRenderer;
    List<UISprite> sprites;
    List<List<UISprite>> groups;
    int engineLayer;
    int lastGroupCount = -1;

    public MeshFilter Filter { get { return meshFilter; } }
    public MeshRenderer Renderer { get { return meshRenderer; } }
    public int Count { get { return sprites.Count; } }
    public int EngineLayer { get { return engineLayer; } }

    public void Setup(int layer)
    {
        engineLayer = layer;
        UISpriteMesh.Prepare(this, layer, out meshFilter, out meshRenderer);
        sprites = new List<UISprite>();
        groups = new List<List<UISprite>>();
    }

    public void Add(UISprite sprite) { sprites.Add(sprite); }
    public void Remove(UISprite sprite) { sprites.Remove(sprite); }
    public void Clear() { sprites.Clear(); }

    public void Rebuild()
    {
        Mesh mesh = meshFilter.mesh;
        mesh.Clear();
        if (sprites.Count == 0)
            return;
        groups.Clear();
        int count = 0;
        List<UISprite> current = null;
        foreach (UISprite sprite in sprites)
        {
            Material material = sprite.Material;
            if (material == null)
                continue;
            ++count;
            if (current == null || !ReferenceEquals(current[0].Material, material))
            {
                current = new List<UISprite>();
                groups.Add(current);
            }
            current.Add(sprite);
        }
        int groupCount = groups.Count;
        var materials = new Material[groupCount];
        for (int g = 0; g < groupCount; ++g)
            materials[g] = groups[g][0].Material;
        if (groupCount != lastGroupCount)
        {
            lastGroupCount = groupCount;
            DestroyImmediate(meshRenderer);
            meshRenderer = UISpriteMesh.AddRenderer(gameObject);
        }
        UISpriteMesh.Fill(mesh, meshRenderer, groups, groupCount, count, materials);
    }
}

// Owns the controls, their batch and their camera: draws the visible controls every frame and
// hands touches to the enabled ones, the last added first. Every event goes to the one listener.
// Placed in a scene it sets itself up with its stored settings; a script may call Init and Setup
// first.
public class UIControlManager : MonoBehaviour, UIControlHost
{
    public const string BatchObjectName = "UIControlBatch";
    public const string CameraObjectName = "UIControlCamera";

    UIControlBatch batch;
    UISpriteCamera spriteCamera;
    UIControlListener listener;
    readonly List<UIControl> controls = new List<UIControl>();
    // Settings stored with the component.
    public int engineLayer = 0;
    public int cameraDepth = 0;
    public bool clear = false;

    public UIControlBatch Batch { get { return batch; } }
    public UISpriteCamera SpriteCamera { get { return spriteCamera; } }
    public List<UIControl> Controls { get { return controls; } }

    void Awake() { ResetTransform(); }

    void Start()
    {
        if (batch == null)
            Setup();
    }

    void LateUpdate()
    {
        if (batch != null)
            Render();
    }

    public void ResetTransform() { UISpriteMesh.ResetTransform(transform); }

    public void SetListener(UIControlListener l) { listener = l; }

    public void AddControl(UIControl control)
    {
        controls.Add(control);
        control.Host = this;
    }

    public void RemoveControl(UIControl control) { controls.Remove(control); }
    public void RemoveAllControls() { controls.Clear(); }

    public void Init(int layer, int depth, bool clearScreen)
    {
        engineLayer = layer;
        cameraDepth = depth;
        clear = clearScreen;
    }

    public void Setup()
    {
        var batchObject = new GameObject(BatchObjectName);
        batchObject.transform.parent = transform;
        batch = batchObject.AddComponent<UIControlBatch>();
        batch.Setup(engineLayer);
        var cameraObject = new GameObject(CameraObjectName);
        cameraObject.transform.parent = transform;
        spriteCamera = cameraObject.AddComponent<UISpriteCamera>();
        spriteCamera.Setup(engineLayer);
        spriteCamera.SetClear(clear);
        spriteCamera.SetDepth(cameraDepth);
        spriteCamera.SetViewport(0.0f, 0.0f, Screen.width, Screen.height);
    }

    // Topmost (last added) first; visibility plays no part. A listener may remove controls while
    // the walk runs: it goes on with those still listed below.
    public bool HandleInput(UITouchInner touch)
    {
        for (int i = controls.Count - 1; i >= 0; --i)
        {
            if (i >= controls.Count)
                continue;
            UIControl control = controls[i];
            if (control.Enabled && control.HandleInput(touch))
                return true;
        }
        return false;
    }

    public void Render()
    {
        batch.Clear();
        foreach (UIControl control in controls)
        {
            control.Update();
            if (control.Visible)
                control.Draw();
        }
        batch.Rebuild();
    }

    public void DrawSprite(UISprite sprite) { batch.Add(sprite); }

    public void HandleControlEvent(UIControl control, int controlEvent, float a, float b)
    {
        if (listener != null)
            listener.OnControlEvent(control, controlEvent, a, b);
    }
}
