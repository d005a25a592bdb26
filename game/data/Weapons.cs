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

// A weapon behaviour: its record, rig and state. Firing, shots and the model are the combat
// rules' part; here the behaviour holds its numbers and ammunition.
public class GunBehaviour : GunBehaviourBase
{
    protected GunParameters record;
    protected GunRig rig = new GunRig();
    protected GunState state = new GunState();
    protected bool remote;

    public GunBehaviour(bool remote)
    {
        this.remote = remote;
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
    public override void Refill() { state.rounds = state.capacity; }
    public override bool IsNotFull() { return state.rounds != state.capacity; }

    public override bool CanFire()
    {
        return Time.time - state.lastShotTime > state.fireInterval && state.automatic && state.rounds > 0;
    }

    public override void Fire()
    {
    }

    public override void Attach()
    {
    }

    public override void Detach()
    {
    }

    public override void Tick(float deltaTime)
    {
    }

    // Loads the record's numbers (a remote copy keeps its own) and fills the magazine.
    public override void Setup(CharacterActor owner, Vector3 position, Quaternion rotation)
    {
        if (!remote)
        {
            record = GameDataHub.Instance.GunTable.GetGun(state.name);
            state.shotSpeed = record.shotSpeed;
            state.damage = record.damage;
            state.fireInterval = record.fireInterval;
            state.capacity = record.capacity;
        }
        rig.owner = owner;
        Refill();
    }

    public bool IsEmpty() { return state.rounds <= 0; }
    public bool IsRemote() { return remote; }
}

public class GunBehaviour1 : GunBehaviour
{
    public GunBehaviour1(bool remote, Gun_Type type, string name) : base(remote, type, name, 0) { }
}

public class GunBehaviour2 : GunBehaviour
{
    public GunBehaviour2(bool remote, Gun_Type type, string name) : base(remote, type, name, 5) { }
}

public class GunBehaviour3 : GunBehaviour
{
    public GunBehaviour3(bool remote, Gun_Type type, string name) : base(remote, type, name, 3)
    {
        state.automatic = false;
    }
}

public class GunBehaviour4 : GunBehaviour
{
    public GunBehaviour4(bool remote, Gun_Type type, string name) : base(remote, type, name, 1) { }
}

public class GunBehaviour5 : GunBehaviour
{
    public GunBehaviour5(bool remote, Gun_Type type, string name) : base(remote, type, name, 2)
    {
        state.roundsPerShot = 8;
    }
}

public class GunBehaviour6 : GunBehaviour
{
    public GunBehaviour6(bool remote, Gun_Type type, string name) : base(remote, type, name, 4)
    {
        state.automatic = false;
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
