using System.Collections.Generic;
using ZentroEngine;

// The online match state that the global data object makes for the match kind: its context
// getter, per-frame step, release and set-up.
public abstract class MatchStateBase
{
    public abstract object GetContext();
    public abstract void Tick(float deltaTime);
    public abstract void Cleanup();
    public abstract void Setup(object ignored, Vector3 position, Quaternion rotation);
}

// The running match as the combat code reads it: the local character, the gun table's value, the
// follow camera (the component on the tagged main camera), the named component, the mode scene and the
// fields the online states keep.
public class MatchContext
{
    // The follow camera sits on the main camera, whose own camera its cull distances and blends set.
    public const string CameraTag = "MainCamera";
    public const string NamedObject = "MatchHud";

    public Player character;
    public object gunValue;
    public FollowCameraBase followCamera;
    public MonoBehaviour namedComponent;
    public ModeScene modeScene;
    public int spareA;
    public object remoteCharacters;
    // The flag match's two flag markers (team 1 first) and the carry timer of the local player.
    public TeamFlag[] flagMarkers = new TeamFlag[2];
    public float carryTimer;
    public int spareC;
    public int spareD;
    public int spareE;

    // The context of the global data object's running match, or null.
    public static MatchContext Current()
    {
        MatchStateBase state = GameDataHub.Instance.NetState;
        return state != null ? state.GetContext() as MatchContext : null;
    }
}

// A match: spawns the local character, finds the mode scene and forwards the frame to the
// character. The online matches subclass it.
public class MatchState : MatchStateBase
{
    protected MatchContext context = new MatchContext();

    public MatchState()
    {
        GameObject named = GameObject.Find(MatchContext.NamedObject);
        if (named != null)
            context.namedComponent = named.GetComponent<MonoBehaviour>();
        GameObject tagged = GameObject.FindWithTag(MatchContext.CameraTag);
        if (tagged != null)
            context.followCamera = tagged.GetComponent<FollowCameraBase>();
    }

    public MatchContext Context { get { return context; } }
    public override object GetContext() { return context; }

    public override void Tick(float deltaTime)
    {
        if (context.character != null)
            context.character.Tick(deltaTime);
    }

    public override void Cleanup()
    {
        if (context.modeScene != null)
            context.modeScene.ClearUnits();
    }

    // The soldier prefab is the resource the character's text entry names.
    public override void Setup(object ignored, Vector3 position, Quaternion rotation)
    {
        GameDataHub hub = GameDataHub.Instance;
        context.gunValue = hub.GunTable;
        CharacterActor character = hub.RefreshCurrentCharacter();
        context.character = character;
        switch (hub.Settings.GetSettings().mode)
        {
            case 0: context.modeScene = ModeSceneA.Instance; break;
            case 1: context.modeScene = ModeSceneB.Instance; break;
            case 2: context.modeScene = ModeSceneC.Instance; break;
        }
        TextAsset entry = hub.PlayerData.GetEntry(character.GetProfile().name);
        // The record file may end its line; the resource name is the text without it.
        string path = CombatNames.SoldierFolder + entry.text.Trim();
        var prefab = Resources.Load(path) as GameObject;
        if (prefab == null)
            throw new System.InvalidOperationException("Match: no soldier prefab at '" + path + "' for '" + character.GetProfile().name + "'");
        character.Spawn(prefab, position, rotation);
        if (context.followCamera != null)
            context.followCamera.StartUp();
    }
}


// An online match: the offline match with the remote characters (kept in the context) and the
// screen indicators that point at remote players out of sight: off the screen, or under the HUD.
public class NetMatchState : MatchState
{
    public const string IndicatorTag = "RemoteIndicator";
    public const string InterfaceTag = "MatchInterface";
    public const string IndicatorParent = "Indicators";
    public static readonly string[] IndicatorFrames = { "indicator_low", "indicator_mid", "indicator_high" };
    // The indicators stand behind the HUD's sprites and labels (nearer is smaller): the time-up
    // stamp, the dial and every text are drawn over them.
    public const float IndicatorDepth = 1.0f;

    // The part of the 480 x 320 interface the HUD leaves clear (interface units, the centre at 0, 0):
    // under the gun's name, right of the health gauge and left of the rounds, above the pads;
    // between the pads down to the skill buttons; and up to the time's dial between the gun's
    // name and the help button.
    public static readonly Rect[] ClearView = {
        new Rect(-178, -40, 304, 136), new Rect(-120, -96, 240, 192), new Rect(-130, 90, 280, 22),
    };
    // Where an indicator stands: in the clear view's upper box, a little inside it.
    public static readonly Rect IndicatorArea = new Rect(-170, -34, 290, 124);
    // A soldier is in sight when his feet and the two ends of his name's line over his head are in
    // the clear view: the name stands 2.5 over his feet (RemoteCharacterActor), its line about 0.4
    // high and at most some 36 interface units either side of its middle.
    public static readonly Vector3 NameTop = new Vector3(0, 2.9f, 0);
    public const float NameHalfWidth = 36.0f;

    protected Dictionary<RemoteCharacterActor, GameObject> indicators;

    // The controller whose match this is. Only it is torn down when the state is released: a state
    // released by a later match's start (CreateNetState) must not end that match's connection.
    public NetGameController owner;

    public NetMatchState()
    {
        indicators = new Dictionary<RemoteCharacterActor, GameObject>(7);
    }

    public Dictionary<RemoteCharacterActor, GameObject> GetIndicators() { return indicators; }

    public Dictionary<QNetUser, RemoteCharacterActor> RemoteCharacters
    {
        get { return context.remoteCharacters as Dictionary<QNetUser, RemoteCharacterActor>; }
    }

    public override void Setup(object ignored, Vector3 position, Quaternion rotation)
    {
        base.Setup(ignored, position, rotation);
        context.remoteCharacters = new Dictionary<QNetUser, RemoteCharacterActor>();
    }

    public override void Cleanup()
    {
        base.Cleanup();
        Dictionary<QNetUser, RemoteCharacterActor> remotes = RemoteCharacters;
        if (remotes == null)
            return;
        foreach (RemoteCharacterActor remote in remotes.Values)
            remote.Despawn();
        remotes.Clear();
    }

    public override void Tick(float deltaTime)
    {
        base.Tick(deltaTime);
        Dictionary<QNetUser, RemoteCharacterActor> remotes = RemoteCharacters;
        CharacterActor local = context.character as CharacterActor;
        if (remotes == null)
            return;
        // The remote characters' per-frame update: their action states and overhead objects.
        foreach (RemoteCharacterActor remote in remotes.Values)
            if (remote.GetView().modelTransform != null)
                remote.Tick(deltaTime);
        if (local == null || local.GetView().modelTransform == null)
            return;
        foreach (RemoteCharacterActor remote in remotes.Values)
            UpdateIndicator(local, remote);
    }

    // The remote soldier in play nearest to a point in the ground plane, or null.
    public RemoteCharacterActor NearestRemote(Vector3 at)
    {
        Dictionary<QNetUser, RemoteCharacterActor> remotes = RemoteCharacters;
        RemoteCharacterActor nearest = null;
        float best = float.MaxValue;
        if (remotes == null)
            return null;
        foreach (RemoteCharacterActor remote in remotes.Values)
        {
            Transform model = remote.GetView().modelTransform;
            if (model == null || remote.IsOutOfPlay())
                continue;
            Vector3 d = model.position - at;
            float squared = d.x * d.x + d.z * d.z;
            if (squared < best)
            {
                best = squared;
                nearest = remote;
            }
        }
        return nearest;
    }

    void UpdateIndicator(CharacterActor local, RemoteCharacterActor remote)
    {
        Transform model = remote.GetView().modelTransform;
        if (model == null)
            return;
        GameObject indicator;
        indicators.TryGetValue(remote, out indicator);
        Camera camera = Camera.main;
        if (camera == null)
            return;
        Vector3 b = model.position;
        float viewHeight = ViewHeight;
        if (remote.IsOutOfPlay() || SoldierInSight(camera.transform.position, camera.transform.rotation, camera.fieldOfView, viewHeight, b))
        {
            if (indicator != null && indicator.active)
                indicator.active = false;
            return;
        }
        Vector3 own = InterfacePoint(camera.transform.position, camera.transform.rotation, camera.fieldOfView, viewHeight,
                                     local.GetView().modelTransform.position);
        Vector3 other = InterfacePoint(camera.transform.position, camera.transform.rotation, camera.fieldOfView, viewHeight, b);
        Vector2 from = IndicatorArea.Contains(new Vector2(own.x, own.y)) ? new Vector2(own.x, own.y) : new Vector2(IndicatorArea.x + IndicatorArea.width / 2, IndicatorArea.y + IndicatorArea.height / 2);
        // A point behind the camera is mirrored through it: its direction is the other way.
        Vector2 towards = other.z > 0 ? new Vector2(other.x, other.y) : from - (new Vector2(other.x, other.y) - from);
        Vector2 at = ClipToArea(towards, from, IndicatorArea);
        if (indicator == null)
        {
            indicator = MakeIndicator();
            if (indicator == null)
                return;
            indicators[remote] = indicator;
        }
        indicator.transform.localPosition = new Vector3(at.x, at.y, IndicatorDepth);
        ScreenHelper.SetFrame(indicator.GetComponent<QUISprite>(), IndicatorFrames[remote.GetStatus().Tier() - 1]);
        if (!indicator.active)
            indicator.active = true;
    }

    // A world point in the match's interface units (the screen's middle at 0, 0; an interface unit
    // is QUICamera.PixelDensity screen pixels, as the HUD draws it), seen from a camera at a place
    // and turn with a vertical field of view filling the screen; z is the point's depth in front
    // of the camera (not above 0 behind it).
    public static Vector3 InterfacePoint(Vector3 cameraAt, Quaternion cameraTurn, float fieldOfView, float viewHeight, Vector3 world)
    {
        Vector3 local = Quaternion.Inverse(cameraTurn) * (world - cameraAt);
        float focal = viewHeight * 0.5f / (float)System.Math.Tan(fieldOfView * 0.5 * System.Math.PI / 180.0);
        float depth = Mathf.Abs(local.z) > 1e-4f ? local.z : 1e-4f;
        return new Vector3(local.x / depth * focal, local.y / depth * focal, local.z);
    }

    // The screen's height in the interface's units: the main camera's view spans it.
    public static float ViewHeight { get { return Screen.height / QUICamera.PixelDensity(); } }

    public static bool InClearView(Vector3 point)
    {
        if (!(point.z > 0))
            return false;
        var at = new Vector2(point.x, point.y);
        foreach (Rect clear in ClearView)
            if (clear.Contains(at))
                return true;
        return false;
    }

    // Whether a soldier standing at FEET is in sight from a camera: his feet and both ends of his
    // name's line in the clear view.
    public static bool SoldierInSight(Vector3 cameraAt, Quaternion cameraTurn, float fieldOfView, float viewHeight, Vector3 feet)
    {
        Vector3 top = InterfacePoint(cameraAt, cameraTurn, fieldOfView, viewHeight, feet + NameTop);
        return InClearView(InterfacePoint(cameraAt, cameraTurn, fieldOfView, viewHeight, feet))
            && InClearView(new Vector3(top.x - NameHalfWidth, top.y, top.z))
            && InClearView(new Vector3(top.x + NameHalfWidth, top.y, top.z));
    }

    // The interface position of a viewport point: the centre is (0, 0), the screen 480 by 320; the
    // indicators' depth.
    public static Vector3 IndicatorPosition(Vector2 viewport)
    {
        return new Vector3((viewport.x - 0.5f) * 480.0f, (viewport.y - 0.5f) * 320.0f, IndicatorDepth);
    }

    // The point, when the area holds it; else where the line from FROM (inside the area) to it
    // leaves the area.
    public static Vector2 ClipToArea(Vector2 point, Vector2 from, Rect area)
    {
        if (area.Contains(point))
            return point;
        Vector2 inside = new Vector2((from.x - area.xMin) / area.width, (from.y - area.yMin) / area.height);
        Vector2 unit = new Vector2((point.x - area.xMin) / area.width, (point.y - area.yMin) / area.height);
        Vector2 crossing = ClipFrom(unit, inside);
        return new Vector2(area.xMin + crossing.x * area.width, area.yMin + crossing.y * area.height);
    }

    // Where the line from the viewport's centre to the point leaves the unit rectangle; a crossing
    // a rounding step outside an edge (through a corner) still counts.
    const float Slack = 1e-5f;

    public static Vector2 ClipToRect(Vector2 point)
    {
        return ClipFrom(point, new Vector2(0.5f, 0.5f));
    }

    // Where the line from CENTRE (inside the unit rectangle) to the point leaves the rectangle.
    static Vector2 ClipFrom(Vector2 point, Vector2 centre)
    {
        Vector2 d = point - centre;
        float best = Mathf.Min(EdgeCrossing(centre.x, d.x, centre.y, d.y), EdgeCrossing(centre.y, d.y, centre.x, d.x));
        if (best == float.MaxValue)
        {
            Debug.LogWarning("Match indicators: no edge crossing for " + point);
            return centre;
        }
        return centre + d * best;
    }

    // The nearest positive step along d (from the centre) at which the line meets one of the two
    // edges across the along axis, within the other axis's range; MaxValue for none.
    static float EdgeCrossing(float along, float dAlong, float across, float dAcross)
    {
        float best = float.MaxValue;
        if (dAlong == 0.0f)
            return best;
        foreach (float edge in new[] { 0.0f, 1.0f })
        {
            float t = (edge - along) / dAlong;
            float other = across + t * dAcross;
            if (t > 0.0f && other >= -Slack && other <= 1.0f + Slack && t < best)
                best = t;
        }
        return best;
    }

    GameObject MakeIndicator()
    {
        GameObject prototype = GameObject.FindWithTag(IndicatorTag);
        GameObject ui = GameObject.FindWithTag(InterfaceTag);
        if (prototype == null || ui == null)
            return null;
        var made = (GameObject)Object.Instantiate(prototype);
        Transform parent = ui.transform.Find(IndicatorParent);
        made.transform.parent = parent != null ? parent : ui.transform;
        made.layer = ui.layer;
        return made;
    }

    // The end of the match for the local character: destroyed and forgotten, then the connection of
    // the controller that made this state, while it lives (an offline match has none to end).
    protected void EndLocal()
    {
        var local = context.character as CharacterActor;
        if (local != null)
            local.Despawn();
        context.character = null;
        if (owner != null && owner.HasClient)
            owner.TearDown();
        owner = null;
    }
}

// The basic online match (match kind 0).
public class NetBasicMatchState : NetMatchState
{
    public override void Cleanup()
    {
        base.Cleanup();
        EndLocal();
    }
}

// The flag match (match kind 1): flags are picked up by walking onto them, carrying one earns 10
// points a second, and a flag still carried at the end is released first.
public class NetFlagMatchState : NetMatchState
{
    public const float PickupDistanceSquared = 0.9f;
    // A soldier is drawn from his feet up to the top of his head (about 2 units) and the follow
    // camera looks down from the south: his figure covers the ground north of his feet as far as
    // that height over the tangent of the camera's pitch, as wide as his shoulders and hands (0.6
    // either side, as his ground marker). A flag whose foot is drawn there is under him, and he
    // takes it.
    public const float DrawnHeight = 2.0f;
    public const float DrawnHalfWidth = 0.6f;
    public const float DefaultPitch = 55.0f;

    // Whether a flag whose foot stands at FLAG is taken by a soldier standing at FEET: near his
    // feet, or drawn under his figure from a camera of that pitch.
    public static bool TakesFlag(Vector3 feet, Vector3 flag, float pitch)
    {
        float dx = flag.x - feet.x;
        float dz = flag.z - feet.z;
        if (dx * dx + dz * dz < PickupDistanceSquared)
            return true;
        float reach = DrawnHeight / (float)System.Math.Tan(pitch * System.Math.PI / 180.0);
        return dx > -DrawnHalfWidth && dx < DrawnHalfWidth && dz >= 0.0f && dz < reach;
    }

    float CameraPitch
    {
        get
        {
            var follow = context.followCamera as FollowCamera;
            return follow != null ? follow.pitch : DefaultPitch;
        }
    }
    public const string CarryEffectName = "FlagPoints";
    // The effect each second of carrying shows above the carrier (its points), from a pool made on
    // first use; it stays over the carrier while it shows, a walking carrier would leave it behind.
    public const string CarryEffectPath = "Online/FlagPoints";
    public const float CarryEffectLifetime = 0.8f;
    public static readonly Vector3 CarryEffectOffset = new Vector3(0, 2.0f, 0);

    EffectPool carryEffects;
    GameObject carryEffect;

    void ShowCarryEffect(Vector3 at)
    {
        if (carryEffects == null)
        {
            var prefab = Resources.Load(CarryEffectPath) as GameObject;
            if (prefab == null)
                return;
            carryEffects = new EffectPool();
            carryEffects.Init(CarryEffectName, prefab, 2, CarryEffectLifetime);
        }
        carryEffect = carryEffects.Spawn(at + CarryEffectOffset, Vector3.zero);
    }

    public override void Tick(float deltaTime)
    {
        base.Tick(deltaTime);
        if (carryEffects != null)
            carryEffects.Update();
        var local = context.character as CharacterActor;
        if (carryEffect != null && carryEffect.active && local != null && local.GetView().modelTransform != null)
            carryEffect.transform.position = local.GetView().modelTransform.position + CarryEffectOffset;
        if (local == null || local.IsOutOfPlay() || local.GetView().modelTransform == null)
            return;
        CharacterStatus attributes = local.GetStatus();
        NetGameController controller = NetGameController.instance;
        if (attributes.headTagFlag)
        {
            context.carryTimer += deltaTime * 10.0f;
            if (context.carryTimer >= 10.0f)
            {
                ShowCarryEffect(local.GetView().modelTransform.position);
                GameSettings record = GameDataHub.Instance.Settings.GetSettings();
                record.matchPoints += 10;
                attributes.matchEarnings += MatchKeys.CoinsForPoints(10);
                Debug.Log("Online match: 10 points for carrying the flag, " + record.matchPoints + " in all");
                if (controller != null)
                    controller.PublishPoints();
                context.carryTimer = 0.0f;
            }
            return;
        }
        Vector3 at = local.GetView().modelTransform.position;
        for (int i = 0; i < context.flagMarkers.Length; ++i)
        {
            TeamFlag marker = context.flagMarkers[i];
            if (marker == null || marker.shown)
                continue;
            if (!TakesFlag(at, marker.transform.position, CameraPitch))
                continue;
            marker.shown = true;
            attributes.headTag = marker;
            attributes.onlineIndex = i + 1;
            attributes.headTagFlag = true;
            if (controller != null)
                controller.RequestFlagPickup(marker.gameObject.name);
            return;
        }
    }

    public override void Cleanup()
    {
        var local = context.character as CharacterActor;
        if (local != null)
        {
            CharacterStatus attributes = local.GetStatus();
            var marker = attributes.headTag as TeamFlag;
            if (attributes.headTagFlag && marker != null && owner != null)
                owner.RequestFlagRelease(marker.gameObject.name);
            if (marker != null)
                marker.gameObject.active = false;
            attributes.headTag = null;
            attributes.headTagFlag = false;
        }
        if (carryEffects != null)
            carryEffects.Dispose();
        carryEffects = null;
        carryEffect = null;
        base.Cleanup();
        EndLocal();
    }
}
