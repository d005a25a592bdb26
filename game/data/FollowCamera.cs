using ZentroEngine;

// The match camera: it follows the local player's character from a fixed pitch within the map's
// bounds, blends between two views, shakes, follows another target and plays a hit effect.
public abstract class FollowCameraBase : MonoBehaviour
{
    public Camera mainCamera;
    public Transform cameraTransform;
    public Player player;
    public MatchStateBase netState;
    public float followTime;
    // 32 units back along the 55-degree pitch: the soldier stands at the screen's middle, and a
    // soldier 7 units from it in any direction is on screen and clear of the HUD's controls at
    // either screen shape. From 14 up and 9 back the view showed 3 units south of the soldier,
    // so an opponent a few steps away was off the screen or under the pads.
    public Vector3 viewAOffset = new Vector3(0.0f, 26.21f, -18.35f);
    public Vector3 viewBOffset = new Vector3(0.0f, 18.0f, -12.0f);
    public Vector3 desiredPosition;
    public Vector3 currentOffset;
    public float viewBFieldOfView = 22.0f;
    public float viewAFieldOfView = 38.0f;
    public Vector2 screenCentre;
    public bool shaking;
    public float shakeTime;
    public float screenScale = 20.0f;

    public Transform CameraTransform { get { return cameraTransform; } }
    public Vector2 ScreenCentre { get { return screenCentre; } set { screenCentre = value; } }
    public bool Shaking { get { return shaking; } set { shaking = value; } }

    public virtual void BlendToViewA(float t) { Blend(viewAOffset, viewAFieldOfView, t); }
    public virtual void BlendToViewB(float t) { Blend(viewBOffset, viewBFieldOfView, t); }

    void Blend(Vector3 offset, float fieldOfView, float t)
    {
        float k = 10.0f * t;
        currentOffset = new Vector3(Mathf.Lerp(currentOffset.x, offset.x, k), Mathf.Lerp(currentOffset.y, offset.y, k),
                                    Mathf.Lerp(currentOffset.z, offset.z, k));
        Camera own = camera;
        if (own != null)
            own.fieldOfView = Mathf.Lerp(own.fieldOfView, fieldOfView, k);
    }

    public virtual void StartUp()
    {
        netState = GameDataHub.Instance.NetState;
        // No match state: the match level is being left before its match began (its connection
        // dropped during the level load); the camera follows nobody.
        var context = netState != null ? netState.GetContext() as MatchContext : null;
        player = context != null ? context.character : null;
        currentOffset = viewAOffset;
        Screen.showCursor = true;
        screenCentre = new Vector2(Screen.width / 2, Screen.height / 2);
        if ((int)Application.platform == 2)
            screenScale *= 20.0f;
        else if (Screen.width == 960)
            screenScale *= 0.4f;
        Camera own = camera;
        if (own != null)
        {
            var distances = new float[32];
            for (int i = 0; i < distances.Length; ++i)
                distances[i] = 100.0f;
            distances[15] = 1000.0f;
            own.layerCullDistances = distances;
        }
    }

    void Start() { StartUp(); }

    public virtual void PlayEffect() { }
    public abstract bool CheckState();
}

public class FollowCamera : FollowCameraBase
{
    public const string EffectChildA = "HitFlashA";
    public const string EffectChildB = "HitFlashB";
    public const string EffectClip = "hit_flash";

    public Animation effectAnimation;
    public Transform focusTarget;
    public float pitch = 55.0f;
    public int focusMode;
    public float blendFactor;
    bool effectShown;

    public float BlendFactor { set { blendFactor = value; } }
    public Transform FocusTarget { set { focusTarget = value; } }
    public int FocusMode { set { focusMode = value; } }

    void Awake()
    {
        mainCamera = Camera.mainCamera;
        cameraTransform = mainCamera != null ? mainCamera.transform : transform;
    }

    public override void StartUp()
    {
        base.StartUp();
        focusMode = 0;
        // The camera starts where the follow puts it, over the soldier: moved by the offset from
        // wherever the scene left it (over team A's anchor), it showed a soldier spawned at the
        // other anchor only after the follow had crossed the map.
        var actor = player as CharacterActor;
        if (actor != null && actor.GetView().modelTransform != null)
            cameraTransform.position = Clamp(actor.GetView().modelTransform.position + currentOffset);
        cameraTransform.rotation = Quaternion.AngleAxis(pitch, new Vector3(1.0f, 0.0f, 0.0f));
        effectAnimation = GetComponent<Animation>();
        if (effectAnimation != null && effectAnimation[EffectClip] != null)
            effectAnimation[EffectClip].speed = 0.5f;
        ShowEffectChildren(false);
    }

    void ShowEffectChildren(bool shown)
    {
        foreach (string name in new[] { EffectChildA, EffectChildB })
        {
            Transform child = cameraTransform.Find(name);
            if (child != null)
                child.gameObject.active = shown;
        }
    }

    public override void PlayEffect()
    {
        ShowEffectChildren(true);
        effectShown = true;
        if (effectAnimation == null || effectAnimation[EffectClip] == null)
            return;
        AnimationState state = effectAnimation[EffectClip];
        state.wrapMode = WrapMode.Once;
        state.time = 0.0f;
        effectAnimation.Play(EffectClip);
    }

    public override bool CheckState() { return true; }

    static int MapIndex { get { return GameDataHub.Instance.Settings.GetSettings().mode; } }

    // The maps' bounds hold the camera over the soldier wherever a soldier can walk: inside the
    // walls round each map's edge (match_levels.py's arenas: x -19 to 29 and z -29 to 30 on map 0,
    // x -29 to 31 and z -22 to 20 on map 1, x -44 to 46 and z -14 to 20 on map 2). The clamp
    // leaves x from GetMinX + 1 to GetMaxX - 4 and z from GetMinZ + 5 to GetMaxZ - 5, and the view
    // stands 18.35 units south of its soldier, so each bound is its wall's inner face moved by
    // those amounts: the follow never stops short of a soldier, who stays at the screen's middle,
    // clear of the HUD. With narrower bounds the view stopped following a soldier who walked past
    // them (on map 2 south of its start), and he went under the pads and off the screen.
    public float GetMinX() { switch (MapIndex) { case 0: return -20.0f; case 1: return -30.0f; case 2: return -45.0f; default: return 0.0f; } }
    public float GetMaxX() { switch (MapIndex) { case 0: return 33.0f; case 1: return 35.0f; case 2: return 50.0f; default: return 0.0f; } }
    public float GetMinZ() { switch (MapIndex) { case 0: return -52.35f; case 1: return -45.35f; case 2: return -37.35f; default: return 0.0f; } }
    public float GetMaxZ() { switch (MapIndex) { case 0: return 16.65f; case 1: return 6.65f; case 2: return 6.65f; default: return 0.0f; } }

    // How far (units) the ground steps of GroundAngle reach from their place.
    public const float GroundStep = 0.1f;

    // The way on the ground (radians from +x toward +z: x = cos, z = sin) that the view draws
    // leaving AT along the screen angle (radians from the screen's right toward its top), through
    // the camera's live projection: the images of two short steps from AT, along x and along z,
    // say how the view draws the ground there (its tilt shortens the ground's depth on the
    // screen), and the screen's way is taken back through them. A straight way on the ground is
    // drawn straight, so a soldier the screen's way points at stands on the ground's way. The
    // view's width over its height comes from the projection too (a step right and a step up
    // before the camera), so the screen's angles are its own at any shape. Without a camera, or
    // with AT behind it or the ground drawn edge-on, the screen angle stands.
    public static float GroundAngle(Camera view, Vector3 at, float screenAngle)
    {
        if (view == null)
            return screenAngle;
        Transform eye = view.transform;
        Vector3 ahead = eye.position + eye.forward * 10.0f;
        Vector3 middle = view.WorldToViewportPoint(ahead);
        float across = view.WorldToViewportPoint(ahead + eye.right).x - middle.x;
        float upward = view.WorldToViewportPoint(ahead + eye.up).y - middle.y;
        if (!(across > 0.0f) || !(upward > 0.0f))
            return screenAngle;
        // Viewport units are the view's width across and its height up: across, one is the width
        // over the height of the other's.
        float width = upward / across;
        Vector3 centre = view.WorldToViewportPoint(at);
        Vector3 alongX = view.WorldToViewportPoint(at + new Vector3(GroundStep, 0.0f, 0.0f));
        Vector3 alongZ = view.WorldToViewportPoint(at + new Vector3(0.0f, 0.0f, GroundStep));
        float xx = (alongX.x - centre.x) * width, xy = alongX.y - centre.y;
        float zx = (alongZ.x - centre.x) * width, zy = alongZ.y - centre.y;
        float determinant = xx * zy - zx * xy;
        if (!(centre.z > 0.0f) || Mathf.Abs(determinant) < 1e-12f)
            return screenAngle;
        float sx = Mathf.Cos(screenAngle), sy = Mathf.Sin(screenAngle);
        float dx = (zy * sx - zx * sy) / determinant;
        float dz = (xx * sy - xy * sx) / determinant;
        return Mathf.Atan2(dz, dx);
    }

    Quaternion Pitched { get { return Quaternion.AngleAxis(pitch, new Vector3(1.0f, 0.0f, 0.0f)); } }

    void LateUpdate()
    {
        Follow(Time.deltaTime);
        // The overlay is a short one: its children go once the clip has played (at once without
        // one), or they would cover the middle of the screen, the player's soldier, for the rest
        // of the match after its first hit.
        if (effectShown && (effectAnimation == null || !effectAnimation.IsPlaying(EffectClip)))
        {
            ShowEffectChildren(false);
            effectShown = false;
        }
    }

    public void Follow(float deltaTime)
    {
        var actor = player as CharacterActor;
        if (player == null)
            return;
        blendFactor = 10.0f * deltaTime;
        Vector3 playerAt = actor != null && actor.GetView().modelTransform != null ? actor.GetView().modelTransform.position : cameraTransform.position;
        if (focusMode == 1 && focusTarget != null)
        {
            cameraTransform.rotation = Pitched;
            desiredPosition = focusTarget.position + currentOffset;
            blendFactor = 5.0f * deltaTime;
        }
        else if (shaking)
        {
            shakeTime += deltaTime;
            desiredPosition = cameraTransform.position + Random.onUnitSphere * 0.3f;
            if (shakeTime > 0.3f)
            {
                desiredPosition = playerAt + currentOffset;
                shaking = false;
                shakeTime = 0.0f;
            }
        }
        else
        {
            cameraTransform.rotation = Pitched;
            desiredPosition = Framed(playerAt);
        }
        desiredPosition = Clamp(desiredPosition);
        cameraTransform.position = Vector3.Lerp(cameraTransform.position, desiredPosition, blendFactor);
        followTime = Time.time;
    }

    // The follow's place over the soldier at PLAYERAT: over him, or moved towards the nearest other
    // soldier in play (FrameBoth).
    public Vector3 Framed(Vector3 playerAt)
    {
        Vector3 over = playerAt + currentOffset;
        var state = netState as NetMatchState;
        Camera view = mainCamera != null ? mainCamera : camera;
        RemoteCharacterActor other = state != null && view != null ? state.NearestRemote(playerAt) : null;
        if (other == null)
            return over;
        return FrameBoth(over, playerAt, other.GetView().modelTransform.position, Pitched, view.fieldOfView,
                         NetMatchState.ViewHeight, Clamp);
    }

    // The camera's place OVER the own soldier at PLAYERAT, or moved from there towards the other
    // soldier at OTHERAT as little as keeps that one in sight too (clear of the HUD, his name whole,
    // NetMatchState.SoldierInSight, for a camera of that turn, field of view and view height), when
    // a move of at most half the way between them does while the own soldier stays in sight; else
    // OVER, and the other's indicator shows where that one is. Each place is held by CLAMP.
    public static Vector3 FrameBoth(Vector3 over, Vector3 playerAt, Vector3 otherAt, Quaternion turn, float fieldOfView,
                                    float viewHeight, System.Func<Vector3, Vector3> clamp)
    {
        Vector3 towards = new Vector3(otherAt.x - playerAt.x, 0.0f, otherAt.z - playerAt.z);
        System.Func<float, Vector3> place = k => clamp(over + towards * k);
        System.Func<Vector3, Vector3, bool> seen = (cameraAt, feet) =>
            NetMatchState.SoldierInSight(cameraAt, turn, fieldOfView, viewHeight, feet);
        if (seen(place(0.0f), otherAt) || !seen(place(MaxFramingShift), otherAt))
            return over;
        // The least move that shows the other: he comes into sight as the view moves towards him.
        float hidden = 0.0f, shown = MaxFramingShift;
        for (int i = 0; i < FramingSteps; ++i)
        {
            float k = (hidden + shown) * 0.5f;
            if (seen(place(k), otherAt))
                shown = k;
            else
                hidden = k;
        }
        Vector3 framed = place(shown);
        return seen(framed, playerAt) ? framed : over;
    }

    // The view moves at most half the way towards the other soldier; the halvings that find how far.
    public const float MaxFramingShift = 0.5f;
    const int FramingSteps = 12;

    public Vector3 Clamp(Vector3 at)
    {
        if (at.x <= GetMinX() + 1.0f) at.x = GetMinX() + 1.0f;
        if (at.x >= GetMaxX() - 4.0f) at.x = GetMaxX() - 4.0f;
        if (at.z <= GetMinZ() + 5.0f) at.z = GetMinZ() + 5.0f;
        if (at.z >= GetMaxZ() - 5.0f) at.z = GetMaxZ() - 5.0f;
        return at;
    }
}
