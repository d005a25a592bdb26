using System.Collections.Generic;
using ZentroEngine;

// A participant of the game; game code keeps characters under this type.
public abstract class Player
{
    public abstract void Tick(float deltaTime);
    public abstract void Despawn();
    public abstract void Spawn(GameObject prefab, Vector3 position, Quaternion rotation);
    public abstract CharacterStatus GetStatus();
    public abstract CharacterProfile GetProfile();
    public abstract CharacterView GetView();
    public abstract CharacterStateSet GetStateSet();
}

// The prefabs the characters and weapons share, on the object at its resource path.
public class CharacterResources : MonoBehaviour
{
    public GameObject overheadPrefab;
    public GameObject groundMarkerPrefab;
    public GameObject hitEffectPrefab;
    public GameObject sightPrefab;
    public GameObject blastPrefab;
    public GameObject[] impactPrefabs;
    public GameObject[] muzzleFlashPrefabs;
    public GameObject[] shotPrefabs;
    // The online match's overhead objects: a remote character's icon and its name and health
    // labels, and the two effects a kill's points spawn over the local character.
    public GameObject iconPrefab;
    public GameObject labelPrefab;
    // The local soldier's kill label ("+N"), in a colour of its own.
    public GameObject killLabelPrefab;
    public GameObject overheadEffectA;
    public GameObject overheadEffectB;
}

// A state of one of the character's two machines; the base hooks do nothing.
public class CharacterState
{
    public virtual void Enter(CharacterActor actor) { }
    public virtual void Exit(CharacterActor actor) { }
    public virtual void Update(CharacterActor actor, float deltaTime) { }
    public virtual void Refresh(CharacterActor actor) { }
}

// One state object per slot; the state classes come with the combat rules.
public class CharacterStateSet
{
    public CharacterState[] states = new CharacterState[15];
}

public class CharacterView
{
    public GameObject model;
    public Transform modelTransform;
    public Animation animation;
    public Collider collider;
    public GameObject groundMarker;
    public CharacterController controller;
    public Renderer mainRenderer;
    public GameObject extraA;
    public GameObject hiddenChild;
    public GameObject extraB;
    public GameObject throwable;
    public GameObject explosion;
    public CharacterResources resources;

    public CharacterView()
    {
        var holder = Resources.Load(GameDataNames.CharacterResourcesPath) as GameObject;
        if (holder != null)
            resources = holder.GetComponent<CharacterResources>();
        if (resources == null)
            Debug.LogError("Characters: no CharacterResources at '" + GameDataNames.CharacterResourcesPath + "'");
    }
}

public class CharacterProfile
{
    public GunBehaviourBase currentWeapon;
    public string name = "";
    public string handBonePath = "Root/Spine/RightHand";
    public string upperBodyBonePath = "Root/Spine";
    public string modelTag = "";
    public string displayText = "";
    public int watchedValue;
    public int maxHealth;
    public int health;
    public float moveSpeed;
}

public class CharacterStatus
{
    public object headTag;
    public Component overheadIndicator;
    public int PrimaryStateCode;
    public int SecondaryStateCode;
    public bool fadeDone;
    public bool flag = true;
    public Vector3 moveDirection;
    public bool buffActive;
    public float buffStartTime = float.MaxValue;
    public double dashStart;
    public double dashEnd;
    public bool headTagFlag;
    public int onlineIndex = -1;
    public double deathTime;
    public double onlineTime;
    public double respawnStart;
    public double protectionEnd;
    public float rating;
    public float baseRating;
    // What the character earned in the running match, shown by the match HUD and the standings.
    public float matchEarnings;

    public float HalfRoundedUp()
    {
        return rating % 2.0f == 0.0f ? rating * 0.5f : (rating + 1.0f) * 0.5f;
    }

    public int Tier()
    {
        if (rating <= 300.0f)
            return 1;
        return rating <= 2000.0f ? 2 : 3;
    }

    public static float BuffDuration;

    static CharacterStatus()
    {
        BuffDuration = 20.0f;
    }
}

// A fighting character: its scene objects, numbers and two state machines side by side, the
// primary one for the body and the secondary one for the weapon, chosen by the status's codes.
public class CharacterActor : Player
{
    // A carried flag stands on its carrier, its pole from the carrier's waist up past its head (a
    // fixed height over the ground stood it 2 to 5 units above the carrier, higher on a lower map).
    public const float CarriedFlagLift = 0.6f;
    protected CharacterStateSet stateSet = new CharacterStateSet();
    protected CharacterView view = new CharacterView();
    protected CharacterProfile profile = new CharacterProfile();
    protected CharacterStatus status = new CharacterStatus();
    protected CharacterState primaryState;
    protected CharacterState secondaryState;

    public CharacterActor()
    {
        profile.handBonePath = CombatNames.HandBonePath;
        CharacterState[] states = stateSet.states;
        states[0] = new IdleState();
        states[1] = new MoveState();
        states[2] = new DyingState();
        states[3] = new FadeState();
        states[4] = new HiddenState();
        states[5] = new RespawnState();
        states[6] = new BuffState();
        states[7] = new DashState();
        states[9] = new HealState();
        states[10] = new ThrowState();
        states[12] = new ReloadState();
        states[13] = new FireState();
        states[14] = new AimState();
    }

    public override void Tick(float deltaTime)
    {
        if (status.overheadIndicator != null)
        {
            Vector3 at = view.modelTransform.position;
            status.overheadIndicator.transform.position = new Vector3(at.x, 2.8f, at.z);
        }
        if (view.groundMarker != null && view.groundMarker.active)
        {
            Vector3 at = view.modelTransform.position;
            view.groundMarker.transform.position = new Vector3(at.x, at.y - 0.2f, at.z);
        }
        if (profile.currentWeapon != null)
            profile.currentWeapon.Tick(deltaTime);
        var headTag = status.headTag as TeamFlag;
        if (GameDataHub.Instance.Mode == 1 && status.headTagFlag && headTag != null && headTag.shown)
        {
            Vector3 at = view.modelTransform.position;
            headTag.transform.position = at + new Vector3(0.0f, CarriedFlagLift, 0.0f);
        }
    }

    public override void Despawn()
    {
        if (view.model != null)
            Object.Destroy(view.model);
        if (view.groundMarker != null)
            Object.Destroy(view.groundMarker);
        view.model = null;
        view.groundMarker = null;
    }

    // The model made from the prefab under the character's name on layer 8, with the view's
    // components and its body's renderer.
    protected GameObject PlaceModel(GameObject prefab, Vector3 position, Quaternion rotation)
    {
        var model = (GameObject)Object.Instantiate(prefab, position, rotation);
        model.name = profile.name;
        model.layer = 8;
        view.model = model;
        view.modelTransform = model.transform;
        view.animation = model.GetComponent<Animation>();
        view.collider = model.GetComponent<Collider>();
        view.controller = model.GetComponent<CharacterController>();
        Transform body = view.modelTransform.Find(CombatNames.BodyChild);
        view.mainRenderer = body != null ? body.GetComponent<Renderer>() : null;
        return model;
    }

    public override void Spawn(GameObject prefab, Vector3 position, Quaternion rotation)
    {
        PlaceModel(prefab, position, rotation);

        GameObject holder = GameObject.Find(CombatNames.ResourcesObject);
        var shared = holder != null ? holder.GetComponent<CharacterResources>() : null;
        if (shared == null)
            throw new System.InvalidOperationException("Characters: no scene object '" + CombatNames.ResourcesObject + "' with CharacterResources");
        view.groundMarker = (GameObject)Object.Instantiate(shared.groundMarkerPrefab);
        view.groundMarker.transform.position = new Vector3(position.x, 0.31f, position.z);

        Transform hidden = view.modelTransform.Find(CombatNames.HealEffectChild);
        view.hiddenChild = hidden != null ? hidden.gameObject : null;
        if (view.hiddenChild != null)
            view.hiddenChild.active = false;

        profile.handBonePath = CombatNames.HandBonePath;
        profile.upperBodyBonePath = CombatNames.UpperBodyBonePath;
        primaryState = null;
        secondaryState = null;

        var overhead = (GameObject)Object.Instantiate(view.resources.overheadPrefab);
        status.overheadIndicator = overhead.transform;
        overhead.active = false;
        SetupAnimationMixing();
    }

    public override CharacterStatus GetStatus() { return status; }
    public override CharacterProfile GetProfile() { return profile; }
    public override CharacterView GetView() { return view; }
    public override CharacterStateSet GetStateSet() { return stateSet; }

    // Layers the throw clip over each move clip.
    public virtual void SetupAnimationMixing()
    {
        foreach (int code in MixedMoveCodes)
            MixClip(ClipOfCode(code), CombatNames.ThrowClip, profile.upperBodyBonePath);
    }

    protected static readonly int[] MixedMoveCodes = { 5, 4, 2, 3 };

    protected int WeaponKind
    {
        get { return profile.currentWeapon != null ? profile.currentWeapon.GetState().kind : -1; }
    }

    string ClipOfCode(int code)
    {
        int kind = WeaponKind;
        switch (code)
        {
            case 1: return CombatNames.IdleClip;
            case 2: case 3: case 4: case 5: return CombatNames.MoveClips[code - 2];
            case 0: return CombatNames.OfKind("die", kind);
            case 8: return CombatNames.OfKind("buff", kind);
            case 9: return CombatNames.OfKind("dash", kind);
            default: return null;
        }
    }

    public virtual string GetPrimaryClipName() { return ClipOfCode(status.PrimaryStateCode); }

    // The upper-body clip of an action: 0 upper idle (moving or standing), 1 fire, 2 reload,
    // 3 melee, 4 throw.
    public string GetAnimationName(int action)
    {
        int kind = WeaponKind;
        switch (action)
        {
            case 0: return CombatNames.OfKind(IsMovingCode() ? "upper_move" : "upper_idle", kind);
            case 1: return CombatNames.OfKind("fire", kind);
            case 2: return CombatNames.OfKind("reload", kind);
            case 3: return CombatNames.OfKind("melee", kind);
            case 4: return CombatNames.ThrowClip;
            default: return null;
        }
    }

    public virtual void CrossFadeRandomStart(string clip)
    {
        if (clip == null)
            return;
        AnimationState state = view.animation[clip];
        state.time = Random.Range(0.0f, 1.0f) * state.length;
        state.wrapMode = WrapMode.Loop;
        view.animation.CrossFade(clip);
    }

    public virtual void PlayRandomStart(string clip)
    {
        if (clip == null)
            return;
        AnimationState state = view.animation[clip];
        state.time = Random.Range(0.0f, 1.0f) * state.length;
        state.wrapMode = WrapMode.Loop;
        view.animation.Play(clip);
    }

    public virtual void PlayClampedAt(string clip, float time)
    {
        if (clip == null)
            return;
        AnimationState state = view.animation[clip];
        state.wrapMode = WrapMode.ClampForever;
        state.time = time;
        view.animation.Play(clip);
    }

    public virtual void PlayWithWrap(string clip, int wrapMode)
    {
        if (clip == null)
            return;
        AnimationState state = view.animation[clip];
        state.time = 0.0f;
        state.wrapMode = (WrapMode)wrapMode;
        view.animation.Play(clip);
    }

    public virtual void CrossFadeLooped(string clip, bool loop)
    {
        if (clip == null)
            return;
        AnimationState state = view.animation[clip];
        state.wrapMode = loop ? WrapMode.Loop : WrapMode.ClampForever;
        state.time = 0.0f;
        view.animation.CrossFade(clip, 0.3f);
    }

    public virtual void PlayLooped(string clip, bool loop)
    {
        if (clip == null)
            return;
        AnimationState state = view.animation[clip];
        state.wrapMode = loop ? WrapMode.Loop : WrapMode.ClampForever;
        state.time = 0.0f;
        view.animation.Play(clip);
    }

    // A weapon kind without clips of its own (kind 0) names no clip: those operations do nothing.
    public virtual bool IsPlaying(string clip) { return clip != null && view.animation.IsPlaying(clip); }
    public virtual float GetClipLength(string clip) { return clip != null ? view.animation[clip].length : 0.0f; }

    public virtual void Stop(string clip)
    {
        if (clip != null)
            view.animation.Stop(clip);
    }

    public virtual void SetSpeed(string clip, float speed)
    {
        if (clip != null)
            view.animation[clip].speed = speed;
    }

    public virtual bool UpdateSecondaryState()
    {
        CharacterState next = GetSecondaryState();
        if (next == secondaryState)
            return false;
        if (secondaryState != null)
            secondaryState.Exit(this);
        secondaryState = next;
        if (next == null)
            return false;
        next.Enter(this);
        return true;
    }

    public virtual bool UpdatePrimaryState()
    {
        CharacterState next = GetPrimaryState();
        if (next == primaryState)
            return false;
        if (primaryState != null)
            primaryState.Exit(this);
        primaryState = next;
        if (next == null)
            return false;
        next.Enter(this);
        return true;
    }

    public virtual void ShowRenderers() { SetRenderers(true); }
    public virtual void HideRenderers() { SetRenderers(false); }

    void SetRenderers(bool enabled)
    {
        foreach (GameObject holder in new[] { view.model, view.groundMarker })
            if (holder != null)
                foreach (Renderer renderer in holder.GetComponentsInChildren<Renderer>(true))
                    renderer.enabled = enabled;
    }

    public virtual bool IsOutOfPlay()
    {
        int code = status.PrimaryStateCode;
        return code == 0 || code == 6 || code == 7;
    }

    public virtual void FireWeapon() { profile.currentWeapon.Fire(); }

    public virtual void ThrowGrenade()
    {
        GameObject weaponModel = profile.currentWeapon.GetRig().model;
        if (weaponModel != null)
            weaponModel.active = false;
        var grenade = (GameObject)Object.Instantiate(Resources.Load(CombatNames.GrenadePath));
        view.throwable = grenade;
        Transform bone = view.modelTransform.Find(CombatNames.ThrowBonePath);
        Vector3 at = bone != null ? bone.position : view.modelTransform.position;
        grenade.transform.position = at + new Vector3(0.0f, 0.8f, 0.0f);
        var thrown = grenade.GetComponent<TimedBehaviour>();
        if (thrown != null)
            thrown.StartWith(this);
    }

    public virtual CharacterState GetPrimaryState()
    {
        int slot;
        switch (status.PrimaryStateCode)
        {
            case 0: slot = 2; break;
            case 1: slot = 0; break;
            case 2: case 3: case 4: case 5: slot = 1; break;
            case 6: slot = 4; break;
            case 7: slot = 5; break;
            case 8: slot = 6; break;
            case 9: slot = 7; break;
            case 10: slot = 9; break;
            default: return null;
        }
        return stateSet.states[slot];
    }

    public CharacterState GetSecondaryState()
    {
        int code = status.SecondaryStateCode;
        if (code < 0 || code > 4)
            return null;
        return stateSet.states[14 - code];
    }

    public virtual void SetCurrentSecondary(CharacterState state) { secondaryState = state; }
    public virtual CharacterState GetCurrentSecondary() { return secondaryState; }
    public virtual void SetCurrentPrimary(CharacterState state) { primaryState = state; }
    public virtual CharacterState GetCurrentPrimary() { return primaryState; }

    public void Move(Vector3 offset)
    {
        if (view.controller != null)
            view.controller.Move(offset);
    }

    public bool IsMovingCode()
    {
        int code = status.PrimaryStateCode;
        return code >= 2 && code <= 5;
    }

    // Layers upperClip over baseClip from the bone at bonePath down.
    public void MixClip(string baseClip, string upperClip, string bonePath)
    {
        if (baseClip == null || upperClip == null)
            return;
        AnimationState upper = view.animation[upperClip];
        Transform bone = view.modelTransform.Find(bonePath);
        if (upper == null || bone == null)
            return;
        upper.AddMixingTransform(bone, true);
        upper.blendMode = AnimationBlendMode.Blend;
        AnimationState under = view.animation[baseClip];
        upper.layer = (under != null ? under.layer : 0) + 1;
    }

    public void DropMarkerAndWeapon()
    {
        if (view.groundMarker != null)
            Object.Destroy(view.groundMarker);
        view.groundMarker = null;
        profile.currentWeapon = null;
    }
}

// Makes the player character of a character name; null for a name outside the four.
public class PlayerCharacterFactory
{
    static PlayerCharacterFactory s_Instance;
    static Dictionary<string, int> s_Names;

    public static PlayerCharacterFactory Instance
    {
        get
        {
            if (s_Instance == null)
                s_Instance = new PlayerCharacterFactory();
            return s_Instance;
        }
    }

    public Player Create(string name)
    {
        if (name == null)
            return null;
        if (s_Names == null)
        {
            s_Names = new Dictionary<string, int>(4);
            s_Names.Add(GameDataNames.CharacterB, 0);
            s_Names.Add(GameDataNames.CharacterA, 1);
            s_Names.Add(GameDataNames.CharacterC, 2);
            s_Names.Add(GameDataNames.CharacterD, 3);
        }
        int which;
        if (!s_Names.TryGetValue(name, out which))
            return null;
        CharacterActor character;
        switch (which)
        {
            case 0: character = new PlayerCharacterA(); break;
            case 1: character = new PlayerCharacterB(); break;
            case 2: character = new PlayerCharacterC(); break;
            default: character = new PlayerCharacterD(); break;
        }
        character.GetProfile().name = name;
        return character;
    }
}
