using QNetSdk;
using ZentroEngine;

// The persistent host of the game's one network client: the lobby and the online match reach the
// client through its statics (the client lives in a static field, so it outlives every level), and the
// team and spawn position that the lobby and the match controller hand on through the host object,
// a scene object found by its fixed name and kept across level loads.
public class NetClientHost : MonoBehaviour
{
    public const string ObjectName = "NetClientHost";

    // 0 or 1, set by the lobby when it joins a room.
    public int teamValue;
    // Set by the match controller from its team's anchor; a hidden player model is parked there.
    public Vector3 spawnPosition;

    static NetClientHost s_Instance;
    static SocketClient s_Client;

    static NetClientHost()
    {
    }

    // The host object of the level, found by its name when none is cached (or the cached one was
    // destroyed); null, and nothing cached, when the level has none.
    public static NetClientHost Instance
    {
        get
        {
            if (s_Instance == null)
            {
                GameObject found = GameObject.Find(ObjectName);
                s_Instance = found != null ? found.GetComponent<NetClientHost>() : null;
            }
            return s_Instance;
        }
    }

    // The kept client, made on first use.
    public static SocketClient Client
    {
        get
        {
            if (s_Client == null)
                s_Client = new SocketClient();
            return s_Client;
        }
    }

    // Replaces the kept client; null forgets it, so that the next use makes a fresh one.
    public static void SetClient(SocketClient client)
    {
        s_Client = client;
    }

    public static bool HasClient()
    {
        return s_Client != null;
    }

    // Disconnects the kept client when it is connected; the client stays kept.
    public static void DisconnectClient()
    {
        if (s_Client != null && s_Client.IsConnected)
            s_Client.Disconnect();
    }

    // Ends the kept client: its handlers go, a client that is not idle disconnects (the server sees
    // the socket close), and it is forgotten, so that the next use makes a fresh one.
    public static void EndClient()
    {
        if (s_Client == null)
            return;
        SocketClient client = s_Client;
        s_Client = null;
        client.ClearHandlers();
        if (client.State != ConnectionState.Idle)
            client.Disconnect();
    }

    void Awake()
    {
        Object.DontDestroyOnLoad(this);
    }

    // The kept client's socket closes before the runtime stops its threads, and the quit waits for
    // what the socket had begun to return.
    void OnApplicationQuit()
    {
        if (s_Client != null)
            s_Client.CloseAtQuit(KitSettings.QuitWaitMilliseconds);
    }

    public int TeamValue { get { return teamValue; } set { teamValue = value; } }
    public Vector3 SpawnPosition { get { return spawnPosition; } set { spawnPosition = value; } }
}

// Keeps the latest log lines in one text while enabled: from the eleventh line on, every line that
// comes after ten others starts the text afresh. The text is collected, not drawn.
public class LogCatcher : MonoBehaviour
{
    public const string Separator = "\n";
    public string logText = "";
    public int lineCount;

    void OnEnable()
    {
        Application.RegisterLogCallback(HandleLog);
    }

    void OnDisable()
    {
        Application.RegisterLogCallback(null);
    }

    public void HandleLog(string condition, string stackTrace, LogType type)
    {
        ++lineCount;
        if (lineCount > 10)
        {
            lineCount = 0;
            logText = "";
        }
        logText = logText + Separator + condition;
    }

    void OnGUI()
    {
    }
}

// What the local character is asked to do, and the phase of the touch that asks it. The message the
// router sends is named after the kind's value name.
public enum ActionKind
{
    Fire = 3,
}

public enum ActionPhase
{
    Press = 0,
    Release = 2,
}

// Turns an action and its phase into a message to the local character's model ("On" and the kind's
// name, the phase as its argument); a model without a receiver ignores it.
public class ActionRouter
{
    public const string MessagePrefix = "On";
    // The engine's message option: no receiver is required.
    const int DontRequireReceiver = 1;

    static ActionRouter s_Instance;

    public static ActionRouter Instance
    {
        get
        {
            if (s_Instance == null)
                s_Instance = new ActionRouter();
            return s_Instance;
        }
    }

    public void Send(ActionKind kind, ActionPhase phase)
    {
        CharacterActor character = GameDataHub.Instance.RefreshCurrentCharacter();
        GameObject model = character != null ? character.GetView().model : null;
        if (model == null)
            return;
        model.SendMessage(MessagePrefix + kind.ToString(), phase, DontRequireReceiver);
    }
}

// On a character's model: the router's fire messages set the character's action code. Pressing fires;
// releasing stops a weapon that fires while held, and fires a single-shot weapon once when its
// fire test allows it.
public class FireEventReceiver : MonoBehaviour
{
    public CharacterActor owner;

    public void SetOwner(CharacterActor character)
    {
        owner = character;
    }

    public void OnFire(ActionPhase phase)
    {
        if (owner == null || owner.IsOutOfPlay())
            return;
        CharacterStatus status = owner.GetStatus();
        int code = status.SecondaryStateCode;
        if (code == 2 || code == 3 || code == 4)
            return;
        if (phase == ActionPhase.Press)
        {
            status.SecondaryStateCode = 1;
        }
        else if (phase == ActionPhase.Release)
        {
            GunBehaviourBase weapon = owner.GetProfile().currentWeapon;
            if (weapon == null)
                return;
            GunState record = weapon.GetState();
            if (record.automatic)
            {
                status.SecondaryStateCode = 0;
            }
            else
            {
                record.automatic = true;
                if (weapon.CanFire())
                    status.SecondaryStateCode = 1;
                record.automatic = false;
            }
        }
    }
}
