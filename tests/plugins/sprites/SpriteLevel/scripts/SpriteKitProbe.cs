using System.Globalization;
using ZentroEngine;

// The sprite-kit level's driver: once the scene's UISpriteRoot and UIControlManager have started it
// fills the root's batch with sprites on several layers and two materials, adds a node tree with an
// animated frame sprite, and gives the manager one control of each kind and a label. Every frame it
// feeds UITouchTracker.GetTouches to the manager, one call per touch, and logs every control event,
// the push button's state, the joystick's sprites and the animation's frames (lines "[sprites] ...",
// read by sprite_level.py). Key S deselects the select button.
public class SpriteKitProbe : MonoBehaviour, UIControlListener
{
    static readonly string[] names = { "push", "toggle", "select", "knob", "joystick", "drag", "rotate", "zoom", "label" };

    UISpriteRoot root;
    UIControlManager manager;
    bool ready;
    UIPushButton push;
    UISelectButton select;
    UIJoystick joystick;
    UISpriteNode parentNode;
    UIAnimatedSprite animated;
    int pushState;
    float lastFrameX = -1.0f;
    UITouchInner[] lastNone, lastOne, lastTwo;
    bool sharedNone = true, sharedOne = true, sharedTwo = true;
    int framesOfOne, framesOfTwo, framesOfNone;

    static string F(float v) { return v.ToString("0.####", CultureInfo.InvariantCulture); }

    static void Log(string text) { Debug.Log("[sprites] " + text); }

    static Rect Cell(int index) { return new Rect((index % 4) * 32, (index / 4) * 32, 32, 32); }

    void Update()
    {
        if (!ready)
        {
            root = (UISpriteRoot)FindObjectOfType(typeof(UISpriteRoot));
            manager = (UIControlManager)FindObjectOfType(typeof(UIControlManager));
            if (root == null || manager == null || root.Batch == null || manager.Batch == null)
                return;
            ready = true;
            Build();
        }
        UITouchInner[] touches = UITouchTracker.GetTouches();
        Shared(touches);
        foreach (UITouchInner touch in touches)
            manager.HandleInput(touch);
        if (push.State != pushState)
        {
            pushState = push.State;
            Log("push state " + pushState);
        }
        if (Input.GetKeyDown(KeyCode.S))
        {
            select.SetSelected(false);
            Log("select deselected");
        }
        parentNode.Update(Time.deltaTime);
        animated.Update(Time.deltaTime);
        if (animated.UVRect.x != lastFrameX || Time.frameCount % 50 == 0)
        {
            lastFrameX = animated.UVRect.x;
            Log("frame " + (int)(animated.UVRect.x / 32) + " at (" + F(animated.Position.x) + ", " + F(animated.Position.y) + ")");
        }
        if (Time.frameCount % 40 == 0)
            Log("shared arrays none " + Pass(sharedNone, framesOfNone) + " one " + Pass(sharedOne, framesOfOne) + " two " +
                Pass(sharedTwo, framesOfTwo));
    }

    static string Pass(bool shared, int frames) { return frames < 2 ? "unseen" : shared ? "same" : "new"; }

    // The tracker answers the same array object for zero, one and two fingers in every frame.
    void Shared(UITouchInner[] touches)
    {
        if (touches.Length == 0)
        {
            sharedNone &= lastNone == null || ReferenceEquals(lastNone, touches);
            lastNone = touches;
            ++framesOfNone;
        }
        else if (touches.Length == 1)
        {
            sharedOne &= lastOne == null || ReferenceEquals(lastOne, touches);
            lastOne = touches;
            ++framesOfOne;
        }
        else if (touches.Length == 2)
        {
            sharedTwo &= lastTwo == null || ReferenceEquals(lastTwo, touches);
            lastTwo = touches;
            ++framesOfTwo;
        }
    }

    void Build()
    {
        var a = (Material)Resources.Load("sprites/atlas_a");
        var b = (Material)Resources.Load("sprites/atlas_b");
        float width = Screen.width, height = Screen.height;
        Log("screen " + width + " x " + height);
        root.SetViewport(-50.0f, 20.0f, 640.0f, 960.0f);
        Vector2 low = root.ScreenToUI(0.0f, 0.0f), high = root.ScreenToUI(width, height);
        Log("screen to ui (" + F(low.x) + ", " + F(low.y) + ") (" + F(high.x) + ", " + F(high.y) + ")");
        root.SetViewport(0.0f, 0.0f, width, height);

        // Added out of layer order: the batch draws by layer. The level's image check composes the
        // same cells at the same places (sprite_level.py).
        root.AddSprite(Quad(1, b, 56, 424, 1));
        root.AddSprite(Quad(0, a, 40, 440, 0));
        UISprite flippedX = Quad(2, a, 120, 440, 2);
        flippedX.FlipX = true;
        root.AddSprite(flippedX);
        root.AddSprite(Quad(3, b, 136, 430, 3));
        UISprite flippedY = Quad(0, b, 200, 400, 0);
        flippedY.FlipY = true;
        root.AddSprite(flippedY);
        var clipped = new UIClipSprite();
        clipped.SetClipRect(new Rect(250, 380, 40, 40));
        UISprite moved = clipped;
        Setup(moved, 1, a, 0, 0, 1);
        // Moved through the base reference after the clip was set: still clipped.
        moved.Position = new Vector2(260, 400);
        root.AddSprite(moved);
        UISprite turned = Quad(2, a, 280, 330, 0);
        turned.Rotation = (float)(System.Math.PI / 2.0);
        root.AddSprite(turned);
        root.AddSprite(new UISprite { Size = new Vector2(32, 32), Position = new Vector2(160, 330) });

        parentNode = new UISpriteNode { Material = a, UVRect = Cell(0), Layer = 4 };
        parentNode.Size = new Vector2(16, 16);
        parentNode.LocalPosition = new Vector2(240, 270);
        animated = new UIAnimatedSprite { Layer = 4 };
        animated.Size = new Vector2(32, 32);
        animated.Parent = parentNode;
        animated.InheritPosition = true;
        animated.LocalPosition = new Vector2(40, 0);
        var frames = new UIFrameSprite.Frame[4];
        for (int i = 0; i < 4; ++i)
            frames[i] = new UIFrameSprite.Frame(a, Cell(4 + i));
        animated.AddAnimation("spin", new UIAnimatedSprite.Animation { Frames = frames, FramesPerSecond = 10, Loop = true });
        animated.Play("spin");
        root.AddSprite(parentNode);
        root.AddSprite(animated);

        manager.SetListener(this);
        push = Add(new UIPushButton(), a, new Rect(10, 200, 60, 40));
        Add(new UIToggleButton(), a, new Rect(80, 200, 60, 40));
        select = Add(new UISelectButton(), a, new Rect(150, 200, 60, 40));
        Add(new UIKnob(), a, new Rect(220, 180, 80, 80));
        joystick = Add(new UIJoystick { MaxDistance = 50 }, a, new Rect(10, 90, 100, 100));
        manager.AddControl(new UIDragArea { Id = 5, Rect = new Rect(120, 90, 90, 90), ThresholdX = 10, ThresholdY = 10 });
        manager.AddControl(new UIRotateArea { Id = 6, Rect = new Rect(220, 90, 90, 80), Threshold = 0.1f });
        manager.AddControl(new UIZoom { Id = 7, Rect = new Rect(0, 0, 320, 80) });
        var label = new UILabel { Id = 8 };
        label.Rect = new Rect(10, 245, 200, 40);
        label.Set("fonts/dejavu", "Sprite kit\tlabel", Color.white);
        manager.AddControl(label);
        Log("label glyphs " + (label.Sprites == null ? 0 : label.Sprites.Length));
        Log("ready");
    }

    static void Setup(UISprite sprite, int cell, Material material, float x, float y, int layer)
    {
        sprite.Material = material;
        sprite.UVRect = Cell(cell);
        sprite.Size = new Vector2(32, 32);
        sprite.Position = new Vector2(x, y);
        sprite.Layer = layer;
    }

    static UISprite Quad(int cell, Material material, float x, float y, int layer)
    {
        var sprite = new UISprite();
        Setup(sprite, cell, material, x, y, layer);
        return sprite;
    }

    T Add<T>(T button, Material material, Rect rect) where T : UIButtonBase
    {
        for (int i = 0; i < 3; ++i)
            button.SetStateSprite(i, material, Cell(4 + (i == 2 ? 3 : i)));
        button.Id = manager.Controls.Count;
        button.Rect = rect;
        manager.AddControl(button);
        return button;
    }

    public void OnControlEvent(UIControl control, int controlEvent, float a, float b)
    {
        Log("event " + names[control.Id] + " " + controlEvent + " " + F(a) + " " + F(b));
        if (control == joystick)
        {
            Vector2 at = joystick.Sprites[0].Position;
            Log("joystick sprites at (" + F(at.x) + ", " + F(at.y) + ")");
        }
    }
}
