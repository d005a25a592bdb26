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

    public static float BuffDuration;

    static CharacterStatus()
    {
        BuffDuration = 20.0f;
    }
}

// A fighting character: its scene objects, numbers and two state machines. The state classes,
// spawning and the per-frame update come with the combat rules.
public class CharacterActor : Player
{
    protected CharacterStateSet stateSet = new CharacterStateSet();
    protected CharacterView view = new CharacterView();
    protected CharacterProfile profile = new CharacterProfile();
    protected CharacterStatus status = new CharacterStatus();
    protected CharacterState primaryState;
    protected CharacterState secondaryState;

    public override void Tick(float deltaTime)
    {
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

    public override void Spawn(GameObject prefab, Vector3 position, Quaternion rotation)
    {
    }

    public override CharacterStatus GetStatus() { return status; }
    public override CharacterProfile GetProfile() { return profile; }
    public override CharacterView GetView() { return view; }
    public override CharacterStateSet GetStateSet() { return stateSet; }
}

// The character the local player controls; the four subclasses differ in how they layer their
// weapon kind's upper-body clips (the combat rules').
public class PlayerCharacter : CharacterActor
{
}

public class PlayerCharacterA : PlayerCharacter { }
public class PlayerCharacterB : PlayerCharacter { }
public class PlayerCharacterC : PlayerCharacter { }
public class PlayerCharacterD : PlayerCharacter { }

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
