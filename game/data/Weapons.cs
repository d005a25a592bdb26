using ZentroEngine;

// A weapon as the characters see it; GunBehaviour implements it.
public abstract class GunBehaviourBase
{
    public abstract GunRig GetRig();
    public abstract GunState GetState();
    public abstract void Refill();
    public abstract bool IsNotFull();
    public abstract bool CanFire();
    public abstract void Fire();
    public abstract void Attach();
    public abstract void Detach();
    public abstract void Tick(float deltaTime);
    public abstract void Setup(CharacterActor owner, Vector3 position, Quaternion rotation);
}

// The weapon's scene objects and the shared prefabs it uses.
public class GunRig
{
    public CharacterActor owner;
    public GameObject model;
    public Transform modelTransform;
    public Transform muzzlePoint;
    public Transform rearPoint;
    public GameObject muzzleFlash;
    public object shotPool;
    public GameObject[] impacts = new GameObject[4];
    public GameObject sight;
    public object extra;
    public GunAssets dataHolder;
    public CharacterResources resources;
    public bool sightShown;
}

// The weapon's numbers: its record key, kind and ammunition.
public class GunState
{
    public string name = "";
    public int kind;
    public int rounds;
    public int spare;
    public float lastShotTime = -100.0f;
    public int capacity;
    public float shotSpeed;
    public int damage;
    public int roundsPerShot = 1;
    public float fireInterval;
    public bool automatic = true;
    public int gunType;
}

// A weapon behaviour: its record, rig and state; it spends ammunition, keeps the fire interval,
// shows the muzzle flash, launches its shots from a pool and shows their impacts.
public class GunBehaviour : GunBehaviourBase
{
    public const int SightMask = 0x4d00;

    protected GunParameters record;
    protected GunRig rig = new GunRig();
    protected GunState state = new GunState();
    protected bool remote;

    public GunBehaviour(bool remote)
    {
        this.remote = remote;
        var holder = Resources.Load(GameDataNames.DataPrefabPath) as GameObject;
        if (holder != null)
            rig.dataHolder = holder.GetComponent<GunAssets>();
        var shared = Resources.Load(GameDataNames.CharacterResourcesPath) as GameObject;
        if (shared != null)
            rig.resources = shared.GetComponent<CharacterResources>();
    }

    // Each subclass constructor writes the type, its record key and its weapon kind.
    protected GunBehaviour(bool remote, Gun_Type type, string name, int kind) : this(remote)
    {
        state.gunType = (int)type;
        state.name = name;
        state.kind = kind;
    }

    public override GunRig GetRig() { return rig; }
    public override GunState GetState() { return state; }
    public GunParameters Record { get { return record; } }
    public override void Refill() { state.rounds = state.capacity; }
    public override bool IsNotFull() { return state.rounds != state.capacity; }

    public override bool CanFire()
    {
        return Time.time - state.lastShotTime > state.fireInterval && state.automatic && state.rounds > 0;
    }

    protected Vector3 AimDirection
    {
        get { return (rig.muzzlePoint.position - rig.rearPoint.position).normalized; }
    }

    public override void Fire()
    {
        if (!remote)
            state.rounds -= state.roundsPerShot;
        state.lastShotTime = Time.time;
        FlashMuzzle();
        Vector3 direction = AimDirection;
        GameObject shot = TakeShot(rig.muzzlePoint.position + direction * 0.5f, direction);
        if (shot == null)
            return;
        var behaviour = shot.GetComponent<TimedBehaviour>();
        if (behaviour == null)
            return;
        ShotSetup(behaviour);
        if (!remote && SyncTrace.On && rig.owner == GameDataHub.Instance.CurrentCharacter)
            SyncTrace.Write("shot from {0} toward {1} at {2:F1}, speed {3:F1}", SyncTrace.At(rig.muzzlePoint.position),
                            SyncTrace.At(direction), NetGameController.Now(), state.shotSpeed);
        behaviour.startPoint = rig.muzzlePoint.position;
        behaviour.endPoint = rig.muzzlePoint.position + direction * 100.0f;
    }

    protected GameObject TakeShot(Vector3 position, Vector3 direction)
    {
        var pool = rig.shotPool as EffectPool;
        return pool != null ? pool.Spawn(position, direction) : null;
    }

    protected void FlashMuzzle()
    {
        if (rig.muzzleFlash == null)
            return;
        rig.muzzleFlash.active = true;
        var timer = rig.muzzleFlash.GetComponent<TimedBehaviour>();
        if (timer != null)
            timer.startTime = Time.time;
        EmitOnce(rig.muzzleFlash);
    }

    static void EmitOnce(GameObject holder)
    {
        foreach (ParticleEmitter emitter in holder.GetComponentsInChildren<ParticleEmitter>(true))
        {
            emitter.emit = true;
            emitter.Emit();
        }
    }

    public override void Attach()
    {
        rig.muzzlePoint = FindUnderModel(CombatNames.MuzzlePoint);
        rig.rearPoint = FindUnderModel(CombatNames.RearPoint);
        if (!remote)
        {
            rig.sightShown = false;
            foreach (EquipmentParameter item in GameDataHub.Instance.Equipment.Items)
            {
                if (!item.IsOwnedAndEquipped())
                    continue;
                switch ((int)item.effectKind)
                {
                    case 0:
                        // The raise goes into this spawn's shots: the record, which outlives
                        // the spawns of a run, keeps the gun's own damage for a spawn without
                        // the sight.
                        state.damage = record.damage + (int)(record.damage * 0.1f);
                        MakeSight();
                        break;
                    case 1:
                        state.capacity *= 2;
                        Refill();
                        break;
                }
            }
            // Which gun the local soldier holds, with its clip as its equipment leaves it.
            Debug.Log(string.Format("Weapons: {0} holds {1}, a clip of {2} and {3} a shot",
                                    rig.owner != null ? rig.owner.GetProfile().displayText : "", state.name, state.capacity,
                                    state.roundsPerShot));
        }
        else if (rig.sightShown)
        {
            MakeSight();
        }
    }

    // The muzzle or rear point; the model itself when the model has no such child.
    Transform FindUnderModel(string name)
    {
        Transform found = rig.modelTransform.Find(name);
        return found != null ? found : rig.modelTransform;
    }

    void MakeSight()
    {
        var sight = (GameObject)Object.Instantiate(rig.resources.sightPrefab);
        sight.transform.position = rig.muzzlePoint.position;
        sight.transform.parent = rig.modelTransform;
        rig.sight = sight;
        rig.sightShown = true;
    }

    // The class's muzzle flash, impacts and shot pool.
    protected void AttachEffects(int flash, int shot, int poolSize, float lifetime, string poolSuffix)
    {
        var muzzle = (GameObject)Object.Instantiate(rig.resources.muzzleFlashPrefabs[flash]);
        muzzle.transform.position = rig.muzzlePoint.position;
        muzzle.transform.parent = rig.muzzlePoint;
        muzzle.name = state.name + CombatNames.MuzzleFlashSuffix;
        rig.muzzleFlash = muzzle;
        MakeImpactObjects();
        var pool = new EffectPool();
        pool.Init(state.name + poolSuffix, rig.resources.shotPrefabs[shot], poolSize, lifetime);
        rig.shotPool = pool;
    }

    public virtual void MakeImpactObjects()
    {
        for (int i = 0; i < 4; ++i)
        {
            rig.impacts[i] = (GameObject)Object.Instantiate(rig.resources.impactPrefabs[i]);
            rig.impacts[i].name = state.name + CombatNames.ImpactSuffixes[i];
            rig.impacts[i].active = false;
        }
    }

    public override void Detach()
    {
        var pool = rig.shotPool as EffectPool;
        if (pool != null)
            pool.HideAll();
        DestroyHeld(ref rig.model);
        rig.modelTransform = null;
        DestroyHeld(ref rig.muzzleFlash);
        for (int i = 0; i < rig.impacts.Length; ++i)
            DestroyHeld(ref rig.impacts[i]);
        if (pool != null)
            pool.Dispose();
        rig.shotPool = null;
    }

    protected static void DestroyHeld(ref GameObject held)
    {
        if (held != null)
            Object.Destroy(held);
        held = null;
    }

    public override void Tick(float deltaTime)
    {
        var pool = rig.shotPool as EffectPool;
        if (pool != null)
            pool.Update();
        if (rig.sightShown && rig.sight != null)
            UpdateSight();
    }

    void UpdateSight()
    {
        Vector3 direction = AimDirection;
        RaycastHit hit;
        float length = Physics.Raycast(rig.muzzlePoint.position, direction, out hit, 1000.0f, SightMask) ? hit.distance : 20.0f;
        Transform beam = rig.sight.transform.Find(CombatNames.SightBeam);
        if (beam == null)
            return;
        beam.localScale = new Vector3(0.3f, length, 1.0f);
        beam.up = direction;
    }

    // Loads the record's numbers (a remote copy keeps its own), fills the magazine and makes the
    // model. A gun type without a model is refused, naming the gun.
    public override void Setup(CharacterActor owner, Vector3 position, Quaternion rotation)
    {
        GunTable table = GameDataHub.Instance.GunTable;
        if (!remote)
        {
            record = table.GetGun(state.name);
            state.shotSpeed = record.shotSpeed;
            state.damage = record.damage;
            state.fireInterval = record.fireInterval;
            state.capacity = record.capacity;
        }
        rig.owner = owner;
        Refill();
        GameObject prefab = table.GetModelPrefab((Gun_Type)state.gunType);
        if (prefab == null)
            throw new System.ArgumentException("Weapons: gun '" + state.name + "' (type " + state.gunType + ") has no model prefab");
        rig.model = (GameObject)Object.Instantiate(prefab, position, rotation);
        rig.modelTransform = rig.model.transform;
    }

    public virtual void ShotSetup(TimedBehaviour shot)
    {
        shot.ShotSetup(state.shotSpeed, state.damage, this);
    }

    // Shows the impact of a surface code (0-3) at the position; other codes show nothing.
    public virtual void Impact(Vector3 position, int surface)
    {
        if (surface < 0 || surface > 3 || rig.impacts[surface] == null)
            return;
        GameObject impact = rig.impacts[surface];
        impact.transform.position = position;
        impact.active = true;
        var timer = impact.GetComponent<TimedBehaviour>();
        if (timer != null)
            timer.startTime = Time.time;
        EmitOnce(impact);
        EffectRestart.Under(impact);
    }

    public bool IsEmpty() { return state.rounds <= 0; }
    public bool IsRemote() { return remote; }
}

public class GunBehaviour1 : GunBehaviour
{
    public GunBehaviour1(bool remote, Gun_Type type, string name) : base(remote, type, name, 0) { }

    public override void Attach()
    {
        base.Attach();
        AttachEffects(0, 0, 10, 0.7f, CombatNames.ShotPoolSuffixA);
    }
}

public class GunBehaviour2 : GunBehaviour
{
    public GunBehaviour2(bool remote, Gun_Type type, string name) : base(remote, type, name, 5) { }

    public override void Attach()
    {
        base.Attach();
        AttachEffects(1, 1, 10, 0.7f, CombatNames.ShotPoolSuffixB);
    }
}

// The rocket launcher: one shot per trigger, the model hidden while reloading, and blasts.
public class GunBehaviour3 : GunBehaviour
{
    EffectPool blasts;

    public GunBehaviour3(bool remote, Gun_Type type, string name) : base(remote, type, name, 3)
    {
        state.automatic = false;
    }

    public EffectPool Blasts { get { return blasts; } }

    public override void Attach()
    {
        base.Attach();
        AttachEffects(2, 2, 2, 0.6f, CombatNames.ShotPoolSuffixA);
    }

    public override void MakeImpactObjects()
    {
        blasts = new EffectPool();
        blasts.Init(state.name + CombatNames.BlastPoolSuffix, rig.resources.blastPrefab, 4, 2.0f);
    }

    public override void Detach()
    {
        base.Detach();
        if (blasts != null)
            blasts.Dispose();
        blasts = null;
    }

    public override void Fire()
    {
        var hider = rig.model != null ? rig.model.GetComponent<RendererHideTimer>() : null;
        if (hider != null)
            hider.Hide();
        base.Fire();
    }

    public override void Tick(float deltaTime)
    {
        base.Tick(deltaTime);
        if (blasts != null)
            blasts.Update();
    }

    public override void Impact(Vector3 position, int surface)
    {
        GameObject blast = blasts != null ? blasts.Spawn(position, Vector3.zero) : null;
        MatchContext local = MatchContext.Current();
        var camera = local != null ? local.followCamera as FollowCamera : null;
        if (camera != null)
            camera.shaking = true;
        if (blast == null)
            return;
        var damage = blast.GetComponent<BlastDamage>();
        if (damage != null)
        {
            damage.damageValue = state.damage;
            damage.weapon = this;
        }
        EffectRestart.Under(blast);
    }
}

public class GunBehaviour4 : GunBehaviour
{
    public GunBehaviour4(bool remote, Gun_Type type, string name) : base(remote, type, name, 1) { }

    public override void Attach()
    {
        base.Attach();
        AttachEffects(1, 1, 10, 0.7f, CombatNames.ShotPoolSuffixB);
    }
}

// The shotgun: eight rounds a trigger, a fan of pellets each with an eighth of the damage. The
// pellets leave the shot's place along the soldier's facing, spread evenly over PelletFan degrees
// about it, and each flies its own way at the gun's shot speed as a bullet does, meeting what
// stands between the muzzle and that place too; the spread's clip only shows them (it grows
// them), it moves none of them.
public class GunBehaviour5 : GunBehaviour
{
    public const float PelletFan = 28.0f;
    // How far from the shot's place the pellets start, across their fan.
    public const float PelletStart = 0.6f;

    public GunBehaviour5(bool remote, Gun_Type type, string name) : base(remote, type, name, 2)
    {
        state.roundsPerShot = 8;
    }

    public override void Attach()
    {
        base.Attach();
        AttachEffects(3, 3, 6, 0.25f, CombatNames.ShotPoolSuffixB);
    }

    public override void Fire()
    {
        if (!remote)
        {
            state.rounds -= state.roundsPerShot;
            state.lastShotTime = Time.time;
        }
        Vector3 direction = rig.owner.GetView().modelTransform.forward;
        FlashMuzzle();
        Vector3 origin = rig.muzzlePoint.position + direction * 1.5f;
        GameObject shot = TakeShot(origin, direction);
        if (shot == null)
            return;
        Transform spread = shot.transform.Find(CombatNames.PelletSpread);
        if (spread != null)
        {
            var animation = spread.GetComponent<Animation>();
            if (animation != null)
                animation.Play(CombatNames.PelletClip);
        }
        BulletShot[] pellets = shot.GetComponentsInChildren<BulletShot>(true);
        for (int i = 0; i < pellets.Length; ++i)
        {
            ShotSetup(pellets[i]);
            Vector3 way = Quaternion.AngleAxis(PelletAngle(i, pellets.Length), Vector3.up) * direction;
            pellets[i].Launch(origin + way * PelletStart, way, rig.muzzlePoint.position);
        }
    }

    // The turn (degrees about up) of pellet i of n from the facing: evenly over the fan.
    public static float PelletAngle(int i, int n)
    {
        return n > 1 ? PelletFan * ((float)i / (n - 1) - 0.5f) : 0.0f;
    }

    public override void ShotSetup(TimedBehaviour shot)
    {
        shot.ShotSetup(state.shotSpeed, (int)(state.damage * 0.125f), this);
    }
}

public class GunBehaviour6 : GunBehaviour
{
    public GunBehaviour6(bool remote, Gun_Type type, string name) : base(remote, type, name, 4)
    {
        state.automatic = false;
    }

    public override void Attach()
    {
        base.Attach();
        AttachEffects(4, 4, 10, 0.7f, CombatNames.ShotPoolSuffixA);
    }
}

// Makes the weapon behaviour of a weapon type, named by the type's record key.
public class GunBehaviourFactory
{
    static GunBehaviourFactory s_Instance;

    public static GunBehaviourFactory Instance
    {
        get
        {
            if (s_Instance == null)
                s_Instance = new GunBehaviourFactory();
            return s_Instance;
        }
    }

    // Null for a type outside 1-36.
    public GunBehaviour Create(bool remote, Gun_Type type)
    {
        int value = (int)type;
        if (value < 1 || value > 36)
            return null;
        string name = GameDataNames.GunBehaviourName(value);
        if (value >= 25 && value <= 27)
            return new GunBehaviour4(remote, type, name);
        if (value >= 28 && value <= 30)
            return new GunBehaviour3(remote, type, name);
        if (value >= 31 && value <= 33)
            return new GunBehaviour5(remote, type, name);
        if (value >= 34)
            return new GunBehaviour6(remote, type, name);
        // 1-24: families of six, the first three of each kind 0, the last three kind 5.
        return (value - 1) % 6 < 3 ? (GunBehaviour)new GunBehaviour1(remote, type, name) : new GunBehaviour2(remote, type, name);
    }
}
