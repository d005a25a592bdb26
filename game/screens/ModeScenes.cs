using System.Collections.Generic;
using ZentroEngine;

// A mode scene's units by id and its last spawn picks.
public class UnitTable
{
    public Dictionary<string, UnitStateMachine> units = new Dictionary<string, UnitStateMachine>();
    public int pickedSpawn = -1;
    public int pickedFreeSpawn = -1;
}

// A unit as the server describes it.
public class UnitRecord
{
    public string name;
    public int index;
    public int kind;
    public int value;
}

// The controller of a match's mode scene: its spawn points, its units and their table.
public class ModeScene : MonoBehaviour
{
    public const string UnitPrefix = "unit";

    public GameObject soundHolder;
    public List<Transform> spawnPoints = new List<Transform>();
    public List<GameObject> unitObjects = new List<GameObject>();
    protected UnitTable unitTable = new UnitTable();

    // The spawn index the room holds for the other side; the online matches set it.
    public static int OtherSideSpawn = -1;

    void Start()
    {
        if (soundHolder == null)
            return;
        foreach (QAudioObject sound in soundHolder.GetComponentsInChildren<QAudioObject>(true))
            sound.Play();
    }

    void Update() { }

    public virtual Transform GetSpawnPoint(int index) { return spawnPoints[index]; }

    // A random spawn point; avoiding the other side, a pick of its point moves on. Where the
    // range above the pick is empty or the pick lies past 3, any other point is taken.
    public virtual Transform PickSpawnPoint(bool avoidOther)
    {
        int n = spawnPoints.Count;
        int i = Random.Range(0, n);
        if (!avoidOther)
        {
            unitTable.pickedSpawn = i;
            return spawnPoints[i];
        }
        int j = OtherSideSpawn;
        int result = i;
        if (i == j)
        {
            if (i <= 2 && i + 1 < n)
                result = Random.Range(i + 1, n);
            else if (i == 3)
                result = Random.Range(0, 3);
            else
                result = n > 1 ? (i + 1 + Random.Range(0, n - 1)) % n : i;
        }
        unitTable.pickedFreeSpawn = result;
        unitTable.pickedSpawn = result;
        return spawnPoints[result];
    }

    public virtual void SpawnUnits(List<UnitRecord> records)
    {
        foreach (UnitRecord record in records)
            AddUnit(record.name, unitObjects[record.index], record.kind, record.index, record.value);
    }

    public virtual void SpawnDefaultUnits()
    {
        for (int i = 0; i < unitObjects.Count; ++i)
            AddUnit(UnitPrefix + i, unitObjects[i], 0, i, 200);
    }

    void AddUnit(string name, GameObject unitObject, int kind, int index, int value)
    {
        var unit = new UnitStateMachine();
        unit.Bind(name, unitObject, kind, index, value);
        unitTable.units[unit.GetContext().name] = unit;
    }

    public virtual void ClearUnits() { unitTable.units.Clear(); }
    public virtual int GetUnitSlotCount() { return unitObjects.Count; }
    public virtual UnitTable GetUnitTable() { return unitTable; }

    // Makes this the live scene of its mode: the anchors move to the mode's positions and the
    // units of an earlier visit are dropped.
    protected void Wake(Vector3 anchorA, Vector3 anchorB, int units)
    {
        if (TeamAnchorA.Instance != null)
            TeamAnchorA.Instance.transform.position = anchorA;
        if (TeamAnchorB.Instance != null)
            TeamAnchorB.Instance.transform.position = anchorB;
        unitTable.units = new Dictionary<string, UnitStateMachine>(units);
    }
}

public class ModeSceneA : ModeScene
{
    static ModeSceneA s_Instance;
    public static ModeSceneA Instance { get { return s_Instance; } }

    void Awake()
    {
        s_Instance = this;
        Wake(new Vector3(5.043714f, 0.5f, 23.51604f), new Vector3(5.093449f, 0.5f, -22.33338f), 2);
    }
}

public class ModeSceneB : ModeScene
{
    static ModeSceneB s_Instance;
    public static ModeSceneB Instance { get { return s_Instance; } }

    void Awake()
    {
        s_Instance = this;
        Wake(new Vector3(-20.5107f, -1.2f, 6.935875f), new Vector3(23.17466f, -1.2f, -9.511402f), 2);
    }
}

public class ModeSceneC : ModeScene
{
    static ModeSceneC s_Instance;
    public static ModeSceneC Instance { get { return s_Instance; } }

    void Awake()
    {
        s_Instance = this;
        Wake(new Vector3(-36.31074f, 0.5f, 4.827997f), new Vector3(38.73745f, 0.5f, 0.6187572f), 4);
    }
}

// Where team 0 starts; it survives level loads.
public class TeamAnchorA : MonoBehaviour
{
    static TeamAnchorA s_Instance;
    public static TeamAnchorA Instance { get { return s_Instance; } }

    void Awake()
    {
        s_Instance = this;
        Object.DontDestroyOnLoad(gameObject);
    }

    public Vector3 GetPosition() { return transform.position; }
}

// Where team 1 starts; it survives level loads.
public class TeamAnchorB : MonoBehaviour
{
    static TeamAnchorB s_Instance;
    public static TeamAnchorB Instance { get { return s_Instance; } }

    void Awake()
    {
        s_Instance = this;
        Object.DontDestroyOnLoad(gameObject);
    }

    public Vector3 GetPosition() { return transform.position; }
}

// Between two levels: frees unused assets, then asks for the next level from the eleventh frame.
public class LevelLoader : MonoBehaviour
{
    public string levelName = "";
    public int frames;

    void Start() { Resources.UnloadUnusedAssets(); }

    void Update()
    {
        ++frames;
        if (frames > 10)
            Application.LoadLevel(levelName);
    }
}
