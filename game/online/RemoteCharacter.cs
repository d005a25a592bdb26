using ZentroEngine;
using Object = ZentroEngine.Object;

// The soldier models of other players. A remote model's name starts and ends with the combat
// code's soldier tag, so that the local player's shots and damage zones report hits on it; the
// part between names the character, whose soldier prefab the model is.
public static class RemoteModels
{
    // M1-M4, by the weapon kind their death clip belongs to: 3, 2, 4 and 1 (with 5).
    public static readonly string[] Characters = { GameDataNames.CharacterA, GameDataNames.CharacterB, GameDataNames.CharacterD, GameDataNames.CharacterC };
    public static readonly int[] Kinds = { 3, 2, 4, 1 };
    public static readonly string[] Names = {
        NameOf(GameDataNames.CharacterA), NameOf(GameDataNames.CharacterB), NameOf(GameDataNames.CharacterD), NameOf(GameDataNames.CharacterC),
    };
    // The two resources every remote model carries: a marker shown on demand and a timed display.
    public const string FirstResource = "Online/RemoteMarker";
    public const string SecondResource = "Online/RemoteDisplay";
    public const string ChildA = "HealEffect";
    public const string ChildC = "RespawnEffect";
    public const string WeaponBone = CombatNames.HandBonePath;
    public const string MixingBone = CombatNames.UpperBodyBonePath;

    public static string NameOf(string character) { return CombatNames.CharacterTag + "_" + character + "_" + CombatNames.CharacterTag; }

    public static string CharacterOf(string modelName)
    {
        for (int i = 0; i < Names.Length; ++i)
            if (Names[i] == modelName)
                return Characters[i];
        return null;
    }

    // The soldier prefab of a model name, as the local match finds its own; null for an unknown name.
    public static GameObject Prefab(string modelName)
    {
        string character = CharacterOf(modelName);
        if (character == null)
            return null;
        TextAsset entry = GameDataHub.Instance.PlayerData.GetEntry(character);
        return Resources.Load(CombatNames.SoldierFolder + entry.text.Trim()) as GameObject;
    }
}

// What a remote character holds beside the character records: its overhead objects, the values
// its user's variables gave and whether its user left.
public class RemoteCharacterData
{
    public object unused;
    public GameObject nameLabel;
    public GameObject healthLabel;
    // Over the soldier while its position states have stopped coming; how long they have not come
    // (the frame time since the last).
    public GameObject lagLabel;
    public float silentFor;
    public bool lagShown;
    public GameObject overheadEffect;
    public ClipTrioPlayer overheadEffectPlayer;
    public GameObject icon;
    public float receivedSettingA;
    public float receivedSettingB;
    public int resultValue;
    public int kills;
    public int deaths;
    public bool removed;
    public float settingC;
    public float settingD;

    public RemoteCharacterData()
    {
        settingC = 3.5f;
        settingD = 1.2f;
    }
}

// Another player of the room: a character driven by the state codes and positions its user sends.
// Five states only show what the network reports; the overhead objects follow the model.
public class RemoteCharacterActor : CharacterActor
{
    readonly RemoteCharacterData data;
    NetPositionReceiver receiver;
    Vector3 spawnPosition;

    public RemoteCharacterActor(string modelName)
    {
        data = new RemoteCharacterData();
        profile.name = modelName;
        CharacterState[] states = stateSet.states;
        states[0] = new StandState();
        states[1] = new MoveState();
        states[2] = new DeadState();
        states[5] = new RevealState();
        states[4] = new HiddenState();
    }

    public NetPositionReceiver GetReceiver() { return receiver; }
    public RemoteCharacterData GetData() { return data; }
    public Vector3 SpawnPosition { get { return spawnPosition; } }
    public bool IsDead() { return status.PrimaryStateCode == 0; }

    static GameObject Clone(GameObject prefab)
    {
        return prefab != null ? (GameObject)Object.Instantiate(prefab) : null;
    }

    static void Deactivate(GameObject held)
    {
        if (held != null)
            held.SetActiveRecursively(false);
    }

    public override void Spawn(GameObject prefab, Vector3 position, Quaternion rotation)
    {
        GameObject model = PlaceModel(prefab, position, rotation);
        Transform childA = view.modelTransform.Find(RemoteModels.ChildA);
        if (childA != null && childA.gameObject.active)
            Deactivate(childA.gameObject);
        CharacterResources shared = view.resources;
        view.groundMarker = Clone(shared != null ? shared.groundMarkerPrefab : null);
        if (view.groundMarker != null)
            view.groundMarker.transform.position = new Vector3(position.x, 0.31f, position.z);
        data.overheadEffect = Clone(shared != null ? shared.overheadPrefab : null);
        if (data.overheadEffect != null)
        {
            data.overheadEffect.transform.position = new Vector3(position.x, 2.0f, position.z);
            data.overheadEffect.transform.parent = view.modelTransform;
            data.overheadEffectPlayer = data.overheadEffect.GetComponent<ClipTrioPlayer>();
            Deactivate(data.overheadEffect);
        }
        view.hiddenChild = childA != null ? childA.gameObject : null;
        Deactivate(view.hiddenChild);
        model.AddComponent<NetTransformInterpolator>().SetActor(this);
        receiver = model.AddComponent<NetPositionReceiver>();
        profile.handBonePath = RemoteModels.WeaponBone;
        profile.upperBodyBonePath = RemoteModels.MixingBone;
        SetupAnimationMixing();
        spawnPosition = position;
        view.extraA = CloneResource(RemoteModels.FirstResource);
        Deactivate(view.extraA);
        view.extraB = CloneResource(RemoteModels.SecondResource);
        model.AddComponent<NetObjectTrigger>().SetTarget(this);
        model.AddComponent<FireEventReceiver>().SetOwner(this);
        data.icon = Clone(shared != null ? shared.iconPrefab : null);
        if (data.icon != null)
            data.icon.transform.position = new Vector3(position.x - 0.8f, position.y + 2.0f, position.z);
    }

    GameObject CloneResource(string path)
    {
        GameObject made = Clone(Resources.Load(path) as GameObject);
        if (made == null)
            return null;
        made.transform.position = view.modelTransform.position;
        made.transform.parent = view.modelTransform;
        return made;
    }

    // The weapon of the user's profile: its figures, its model in the hand, then the states.
    public void EquipWeapon(int capacity, int damage, float shotSpeed, float fireInterval, int weaponId, bool flag)
    {
        GunBehaviour weapon = GunBehaviourFactory.Instance.Create(true, (Gun_Type)weaponId);
        profile.currentWeapon = weapon;
        if (weapon != null)
        {
            GunState figures = weapon.GetState();
            figures.capacity = capacity;
            figures.damage = damage;
            figures.shotSpeed = shotSpeed;
            figures.fireInterval = fireInterval;
            try
            {
                weapon.Setup(this, view.modelTransform.position, view.modelTransform.rotation);
                Transform hand = view.modelTransform.Find(profile.handBonePath);
                if (weapon.GetRig().modelTransform != null && hand != null)
                    weapon.GetRig().modelTransform.parent = hand;
                weapon.GetRig().sightShown = flag;
                weapon.Attach();
            }
            catch (System.ArgumentException refused)
            {
                Debug.LogError(refused.Message);
                profile.currentWeapon = null;
            }
        }
        UpdatePrimaryState();
        UpdateSecondaryState();
    }

    static bool Exists(GameObject held) { return held != null; }

    public void SetMarkersVisible(bool visible)
    {
        foreach (GameObject marker in new[] { data.nameLabel, data.healthLabel, data.icon })
        {
            if (!Exists(marker))
                continue;
            Renderer renderer = marker.GetComponent<Renderer>();
            if (renderer != null)
                renderer.enabled = visible;
        }
    }

    // Shows or hides the lag sign over the soldier; true when that changed.
    public bool SetLagSign(bool shown)
    {
        bool changed = shown != data.lagShown;
        data.lagShown = shown;
        Renderer renderer = Exists(data.lagLabel) ? data.lagLabel.GetComponent<Renderer>() : null;
        if (renderer != null && renderer.enabled != shown)
            renderer.enabled = shown;
        return changed;
    }

    public override void Tick(float deltaTime)
    {
        base.Tick(deltaTime);
        if (secondaryState != null)
            secondaryState.Update(this, deltaTime);
        if (view.modelTransform == null)
            return;
        Vector3 at = view.modelTransform.position;
        if (Exists(data.nameLabel))
            data.nameLabel.transform.position = new Vector3(at.x, at.y + 2.5f, at.z);
        // Above the name as the match's camera looks down on the map (its up on screen is +z).
        if (Exists(data.lagLabel))
            data.lagLabel.transform.position = new Vector3(at.x, at.y + 2.5f, at.z + 1.0f);
        if (Exists(data.healthLabel))
        {
            var text = data.healthLabel.GetComponent<QUIBitmapText>();
            if (text != null)
                text.Text = status.rating.ToString(System.Globalization.CultureInfo.InvariantCulture);
            data.healthLabel.transform.position = new Vector3(at.x, at.y + 2.0f, at.z);
        }
        if (Exists(data.icon))
            data.icon.transform.position = new Vector3(at.x - 0.8f, at.y + 2.0f, at.z);
    }

    public override void Despawn()
    {
        base.Despawn();
        if (Exists(data.nameLabel))
            Object.Destroy(data.nameLabel);
        if (Exists(data.healthLabel))
            Object.Destroy(data.healthLabel);
        if (Exists(data.icon))
            Object.Destroy(data.icon);
        if (Exists(data.lagLabel))
            Object.Destroy(data.lagLabel);
        data.nameLabel = null;
        data.healthLabel = null;
        data.lagLabel = null;
        data.icon = null;
    }

    // Enters the state of the stored state code; standing and moving are entered again on every
    // report of their codes, the other states only on a change.
    public void ChangeState()
    {
        CharacterState target = GetPrimaryState();
        if (target != stateSet.states[0] && target != stateSet.states[1] && target == primaryState)
            return;
        if (primaryState != null)
            primaryState.Exit(this);
        primaryState = target;
        if (target != null)
            target.Enter(this);
    }

    public void ReapplyActionState() { UpdateSecondaryState(); }

    // The base layering, then the model's upper-body and action clips over the main clips.
    public override void SetupAnimationMixing()
    {
        base.SetupAnimationMixing();
        int model = System.Array.IndexOf(RemoteModels.Names, profile.name);
        if (model < 0 || view.animation == null)
            return;
        int kind = RemoteModels.Kinds[model];
        string u1 = CombatNames.OfKind("upper_idle", kind);
        string u2 = CombatNames.OfKind("upper_move", kind);
        string a1 = CombatNames.OfKind("fire", kind);
        string a2 = CombatNames.OfKind("reload", kind);
        string a3 = CombatNames.OfKind("melee", kind);
        string bone = model <= 1 ? RemoteModels.MixingBone : profile.upperBodyBonePath;
        MixClip(CombatNames.IdleClip, u1, bone);
        foreach (int code in new[] { 5, 4, 2, 3 })
            MixClip(CombatNames.MoveClips[code - 2], u2, bone);
        bool third = model == 2;
        MixClip(u1, a1, bone);
        MixClip(u1, third ? a2 : a3, bone);
        MixClip(u1, third ? a3 : a2, bone);
        MixClip(u2, a1, bone);
        MixClip(u2, a3, bone);
        MixClip(u2, a2, bone);
        CopyLayer(a2, a1);
        CopyLayer(a3, a2);
        CopyLayer(CombatNames.ThrowClip, a3);
        CopyLayer(CombatNames.OfKind("die", kind), CombatNames.ThrowClip);
    }

    void CopyLayer(string to, string from)
    {
        AnimationState target = view.animation[to];
        AnimationState source = view.animation[from];
        if (target != null && source != null)
            target.layer = source.layer;
    }

    // The model shown again after hiding: renderers, the respawn child, the controller and the
    // ground marker.
    internal void Reveal()
    {
        bool hidden = view.mainRenderer != null && !view.mainRenderer.enabled;
        bool someOff = false;
        if (view.model != null)
            foreach (Renderer renderer in view.model.GetComponentsInChildren<Renderer>(true))
                if (!renderer.enabled)
                    someOff = true;
        if (!hidden || !someOff)
            return;
        Transform childC = view.modelTransform.Find(RemoteModels.ChildC);
        if (childC != null)
            childC.gameObject.SetActiveRecursively(true);
        if (view.controller != null)
            view.controller.enabled = true;
        ShowRenderers();
    }

    internal bool AtSpawn()
    {
        return view.modelTransform != null && view.modelTransform.position == spawnPosition;
    }

    internal bool MainHidden()
    {
        return view.mainRenderer != null && !view.mainRenderer.enabled;
    }

    // Standing (code 1).
    public class StandState : CharacterState
    {
        public string baseClip;
        public string actionClip;

        public override void Enter(CharacterActor actor)
        {
            var remote = (RemoteCharacterActor)actor;
            remote.Reveal();
            CharacterView view = actor.GetView();
            if (view.controller != null && !view.controller.enabled)
                view.controller.enabled = true;
            remote.SetMarkersVisible(true);
            baseClip = actor.GetPrimaryClipName();
            if (!actor.IsPlaying(baseClip))
                actor.CrossFadeLooped(baseClip, true);
            actionClip = actor.GetAnimationName(0);
            if (!actor.IsPlaying(actionClip))
                actor.PlayWithWrap(actionClip, (int)WrapMode.Loop);
        }

        public override void Exit(CharacterActor actor)
        {
            int code = actor.GetStatus().PrimaryStateCode;
            if (StopsAction(code))
                actor.Stop(actionClip);
        }

        protected virtual bool StopsAction(int code) { return code == 8 || code == 9; }
    }

    // Moving (codes 2-5): entered as standing is; leaving for a heal (10) stops the action clip too.
    public class MoveState : StandState
    {
        protected override bool StopsAction(int code) { return code == 8 || code == 9 || code == 10; }
    }

    // Dead (code 0).
    public class DeadState : CharacterState
    {
        public string baseClip;

        public override void Enter(CharacterActor actor)
        {
            var remote = (RemoteCharacterActor)actor;
            RemoteCharacterData data = remote.GetData();
            if (data.overheadEffect != null)
            {
                data.overheadEffect.SetActiveRecursively(true);
                if (data.overheadEffectPlayer != null)
                    data.overheadEffectPlayer.Play();
            }
            CharacterView view = actor.GetView();
            if (view.extraB != null)
                view.extraB.active = false;
            baseClip = actor.GetPrimaryClipName();
            if (!actor.IsPlaying(baseClip))
                actor.CrossFadeLooped(baseClip, false);
            CharacterStatus status = actor.GetStatus();
            status.SecondaryStateCode = 0;
            actor.UpdateSecondaryState();
            if (view.controller != null)
                view.controller.enabled = false;
            status.buffActive = false;
            status.buffStartTime = 0.0f;
        }

        public override void Exit(CharacterActor actor) { actor.Stop(baseClip); }
    }

    // Hidden (code 6): the model out of sight at its spawn position.
    public class HiddenState : CharacterState
    {
        public override void Enter(CharacterActor actor)
        {
            var remote = (RemoteCharacterActor)actor;
            actor.HideRenderers();
            if (actor.GetView().modelTransform != null)
                actor.GetView().modelTransform.position = remote.SpawnPosition;
            remote.SetMarkersVisible(false);
        }
    }

    // Reveal (code 7): the markers come back, and the model too while it is still at its spawn.
    public class RevealState : CharacterState
    {
        public override void Enter(CharacterActor actor)
        {
            var remote = (RemoteCharacterActor)actor;
            remote.SetMarkersVisible(true);
            if (remote.AtSpawn())
                remote.Reveal();
        }
    }
}
