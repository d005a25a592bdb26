using ZentroEngine;

// The input of one frame: the move vector (x sideways, z forward) and two further vectors.
public class MoveInput
{
    public Vector3 move;
    public Vector3 second;
    public Vector3 third;

    public bool IsMoving { get { return move.x != 0.0f || move.z != 0.0f; } }
}

// The two on-screen sticks' layout and values. Touch handling drags them through the accessors;
// Read fills a frame's input from them.
public abstract class TouchSticks
{
    public const float LeftX = 120.0f;
    public const float RightX = 800.0f;
    public const float CentreY = 530.0f;
    public const float Radius = 85.0f;

    protected Touch[] lastTouches = new Touch[2];
    protected string label = "TouchSticks";
    protected MatchStateBase netState;
    protected Player actor;
    protected Vector2 secondA;
    protected Vector2 secondB;
    protected Vector2 leftCentre;
    protected Vector2 leftBase;
    protected Vector2 rightCentre;
    protected Vector2 rightBase;
    protected Vector2 rightCurrent;
    protected Vector2 leftDirection;
    protected float radius;
    protected int leftFinger = -1;
    protected int rightFinger = -1;
    protected Vector3 spare = Vector3.zero;
    protected Vector3 move = Vector3.zero;
    protected bool keyboardEnabled;
    protected bool flagB;
    protected bool flagC;

    public abstract void Read(float deltaTime, MoveInput input);

    public void ResetLayout()
    {
        leftCentre = new Vector2(LeftX, CentreY);
        radius = Radius;
        rightCentre = new Vector2(RightX, CentreY);
        leftBase = new Vector2(LeftX, Screen.height - CentreY);
        rightBase = new Vector2(RightX, Screen.height - CentreY);
        rightCurrent = rightBase;
        lastTouches[0] = new Touch();
        lastTouches[1] = new Touch();
        netState = GameDataHub.Instance.NetState;
        var local = netState != null ? netState.GetContext() as MatchContext : null;
        actor = local != null ? local.character : null;
        keyboardEnabled = true;
        flagB = true;
        flagC = true;
    }

    public bool KeyboardEnabled { get { return keyboardEnabled; } set { keyboardEnabled = value; } }
    public bool FlagB { get { return flagB; } set { flagB = value; } }
    public bool FlagC { get { return flagC; } set { flagC = value; } }
    public string Label { get { return label; } }
    public Vector2 GetLeftKnob() { return leftBase + leftDirection * radius; }
    public Vector2 GetRightKnob() { return rightCurrent; }
    public Vector2 GetLeftCentre() { return leftCentre; }
    public Vector2 GetRightCentre() { return rightCentre; }
    public Vector2 GetLeftBase() { return leftBase; }
    public Vector2 GetRightBase() { return rightBase; }
    public float GetRadius() { return radius; }
    public Vector2 SecondStick { get { return secondA; } set { secondA = value; } }
    public Vector2 SecondStickB { get { return secondB; } }
    public Vector3 Move { get { return move; } set { move = value; } }
    public Player Actor { get { return actor; } }
}

// The sticks with the W, A, S and D keys off the device; the device never reads the keyboard.
public class KeyboardTouchSticks : TouchSticks
{
    public const int DevicePlatform = 8;

    public override void Read(float deltaTime, MoveInput input)
    {
        if ((int)Application.platform == DevicePlatform || !keyboardEnabled)
            return;
        float x = Key(KeyCode.D) - Key(KeyCode.A);
        float z = Key(KeyCode.W) - Key(KeyCode.S);
        move = new Vector3(x, 0.0f, z);
        input.move = move;
    }

    static float Key(KeyCode key) { return Input.GetKey(key) ? 1.0f : 0.0f; }
}

// Turns the move vector into the player's primary code and move direction once a frame; the
// current state notices the code at its next update.
public class PlayerMoveDriver : MonoBehaviour
{
    CharacterActor actor;
    KeyboardTouchSticks sticks;
    MoveInput input;
    Vector3 up = new Vector3(0.0f, 1.0f, 0.0f);

    public CharacterActor Actor { get { return actor; } }
    public KeyboardTouchSticks Sticks { get { return sticks; } }
    public MoveInput Input { get { return input; } }

    public void SetActor(CharacterActor owner)
    {
        actor = owner;
    }

    void Start()
    {
        MatchStateBase state = GameDataHub.Instance.NetState;
        if (state == null)
            return;
        var local = state.GetContext() as MatchContext;
        if (local != null && local.character is CharacterActor)
            actor = (CharacterActor)local.character;
        sticks = new KeyboardTouchSticks();
        sticks.ResetLayout();
        input = new MoveInput();
    }

    void Update()
    {
        if (actor == null || sticks == null)
            return;
        CharacterStatus status = actor.GetStatus();
        int code = status.PrimaryStateCode;
        if (actor.IsOutOfPlay() || code == 8 || code == 9)
            return;
        sticks.Read(Time.deltaTime, input);
        Steer(actor, transform.forward, input.move, up);
    }

    // The code of a move vector m against the facing f: forward within 45 degrees, backward from
    // 135, else the side; a zero vector writes nothing.
    public static void Steer(CharacterActor actor, Vector3 f, Vector3 m, Vector3 up)
    {
        if (m == Vector3.zero)
            return;
        float side = Mathf.Sign(Vector3.Dot(Vector3.Cross(f, m), up));
        float angle = Vector3.Angle(f, m);
        CharacterStatus status = actor.GetStatus();
        if (angle <= 45.0f)
            status.PrimaryStateCode = 4;
        else if (angle >= 135.0f)
            status.PrimaryStateCode = 5;
        else
            status.PrimaryStateCode = side < 0.0f ? 2 : 3;
        status.moveDirection = m;
    }
}
