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
// follow camera (the component on the tagged rig), the named component, the mode scene and the
// fields the online states keep.
public class MatchContext
{
    public const string CameraTag = "CameraRig";
    public const string NamedObject = "MatchHud";

    public Player character;
    public object gunValue;
    public FollowCameraBase followCamera;
    public MonoBehaviour namedComponent;
    public ModeScene modeScene;
    public int spareA;
    public object remoteCharacters;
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

// The basic online match (match kind 0).
public class NetBasicMatchState : MatchState
{
}

// The flag match (match kind 1).
public class NetFlagMatchState : MatchState
{
}
