using System;
using System.Collections.Generic;
using System.Globalization;
using QNetSdk;
using ZentroEngine;
using Object = ZentroEngine.Object;

// The local player as the online controller knows it: its network identifier (0 without a
// client), its user and the latency monitor whose server clock the combat code reads (without a
// client an unsynchronised monitor, which answers the local elapsed time).
public class OnlinePlayerRecord
{
    public int networkId;
    public QNetUser user;
    public LatencyMonitor latency = new LatencyMonitor(null);
}

// One entry of the standings: the character it stands for (the pause panel highlights the local
// one's row, the match end asks whether it won), its name and up to three numbers, the sort value
// first.
public class ListedData
{
    public Player character;
    public string name;
    public int first;
    public int second;
    public int third;

    public ListedData(Player character, string name, int first, int second, int third)
    {
        this.character = character;
        this.name = name;
        this.first = first;
        this.second = second;
        this.third = third;
    }
}

// The online match level's controller. It takes over the client the lobby left joined to a room,
// registers the match's handlers, makes the network match state, spawns the local player at its
// team's anchor and announces its profile; then it turns the room's messages into remote
// characters, hits, flags and points, and the game's events into requests. Without a client (the
// offline matches and the combat tests) it keeps the local player's records and sends nothing.
public class NetGameController : MonoBehaviour
{
    // The level a lost or missing connection returns to.
    public const string MenuLevel = ScreenLevels.MainMenu;
    // The two messages that start the local character's sender and reporter.
    public static readonly string[] StartMessages = { "StartSending", "Enable" };

    public static NetGameController instance;
    // The standings the match display and the pause panel store here.
    public static List<ListedData> standings;

    public OnlinePlayerRecord onlinePlayer = new OnlinePlayerRecord();
    public CharacterActor currentActor;
    public object lastAttacker;
    public object damageSource;
    public GunBehaviourBase killWeapon;
    public int lastHeadTagReport = -1;
    public int lastDeathCount = -1;
    public int deathReports;
    public string menuLevel = MenuLevel;
    // An offline match's start on the server clock (the local elapsed time without a client).
    public double localStartTime;
    // The server time (ms) at which the match's last step left the characters where they stand; -1
    // before the first.
    public double settledAt = -1.0;
    readonly Dictionary<string, GameObject> pickups = new Dictionary<string, GameObject>();
    NetMatchState matchState;
    Dictionary<QNetUser, RemoteCharacterActor> remoteCharacters = new Dictionary<QNetUser, RemoteCharacterActor>();
    Dictionary<Player, int> playerIds = new Dictionary<Player, int>(10);
    SocketClient client;
    RoomUserList players;
    // Flag variables that arrived before any remote character existed, by flag index.
    readonly QNetObject[] heldFlags = new QNetObject[2];
    readonly int[] heldFlagTypes = new int[2];
    readonly bool[] heldFlagPresent = new bool[2];
    readonly Dictionary<string, object> cache = new Dictionary<string, object>();
    bool handlersRegistered;
    bool lagging;

    void Awake()
    {
        instance = this;
        client = NetClientHost.HasClient() ? NetClientHost.Client : null;
        if (client != null)
        {
            players = new RoomUserList(client.CurrentRoom);
            onlinePlayer.latency = client.Latency;
            onlinePlayer.user = client.MyUser;
            onlinePlayer.networkId = client.MyUser != null ? client.MyUser.Id : 0;
        }
        if (QAudioManager.HasInstance() && GameDataHub.Instance.Settings != null)
        {
            GameSettings settings = GameDataHub.Instance.Settings.GetSettings();
            QAudioManager audio = QAudioManager.GetInstance();
            audio.groupAEnabled = settings.IsSoundOn();
            audio.groupBEnabled = settings.IsMusicOn();
        }
    }

    void OnDestroy()
    {
        if (instance == this)
            instance = null;
    }

    void Start()
    {
        StartMatch();
    }

    void Update()
    {
        if (client != null)
        {
            client.Update(Time.deltaTime);
            FollowRemoteModels();
            MarkSilentRemotes();
        }
    }

    // Each remote model moves to where the states it has now put it.
    void FollowRemoteModels()
    {
        foreach (RemoteCharacterActor remote in remoteCharacters.Values)
        {
            GameObject model = remote.GetView().model;
            NetTransformInterpolator interpolator = model != null ? model.GetComponent<NetTransformInterpolator>() : null;
            if (interpolator != null)
                interpolator.Follow();
        }
    }

    // The online match's state steps after every behaviour's Update; an offline match (without a
    // client) steps its own.
    void LateUpdate()
    {
        if (client != null)
        {
            StepMatchState();
            settledAt = ServerTime;
            SendLocalState();
        }
        if (client != null && SyncTrace.On)
            TraceFrame();
    }

    // The local soldier's sender sends here, right after the step that moved it, so that its state
    // leaves in the frame its place was reached rather than in the next one's Update.
    void SendLocalState()
    {
        CharacterActor local = LocalCharacter;
        GameObject model = local != null ? local.GetView().model : null;
        NetPositionSender sender = model != null ? model.GetComponent<NetPositionSender>() : null;
        if (sender != null && sender.sending)
            sender.SendIfDue();
    }

    // The frame's server time, the local soldier's place, the camera's place (the view this frame's
    // touches are read through) and every remote soldier's drawn place.
    void TraceFrame()
    {
        double now = ServerTime;
        CharacterActor local = LocalCharacter;
        if (local != null && local.GetView().modelTransform != null)
            SyncTrace.Write("own {0} at {1:F1}, state {2}", SyncTrace.At(local.GetView().modelTransform.position), now,
                            local.GetStatus().PrimaryStateCode);
        Camera view = Camera.mainCamera;
        if (view != null)
            SyncTrace.Write("camera {0} at {1:F1}", SyncTrace.At(view.transform.position), now);
        foreach (KeyValuePair<QNetUser, RemoteCharacterActor> remote in remoteCharacters)
        {
            Transform model = remote.Value.GetView().modelTransform;
            if (model == null)
                continue;
            var interpolator = model.GetComponent<NetTransformInterpolator>();
            SyncTrace.Write("user {0} drawn {1} at {2:F1}, back time {3:F0}", remote.Key.Id, SyncTrace.At(model.position), now,
                            interpolator != null ? interpolator.backTime : 0.0);
        }
    }

    // Steps the network match state, then the map's units.
    public void StepMatchState()
    {
        GameDataHub.Instance.TickNetState();
        StepUnits(Time.deltaTime);
    }

    public bool HasClient { get { return client != null; } }
    public Dictionary<string, GameObject> Pickups { get { return pickups; } }
    public SocketClient GetClient() { return client; }
    public RoomUserList GetPlayers() { return players; }
    public NetMatchState MatchState { get { return matchState; } }
    public Dictionary<QNetUser, RemoteCharacterActor> RemoteCharacters { get { return remoteCharacters; } }
    public Dictionary<Player, int> PlayerIds { get { return playerIds; } }
    public Dictionary<string, object> Cache { get { return cache; } }
    public static string GetKey(int n) { return NetKeys.Get(n); }

    // The server clock in milliseconds.
    public double ServerTime { get { return onlinePlayer.latency.GetServerTime(); } }

    // The server clock of the running controller, or the local elapsed time without one.
    public static double Now()
    {
        if (instance != null)
            return instance.ServerTime;
        return Time.realtimeSinceStartupAsDouble * 1000.0;
    }

    // Looks a value up, adding the one the maker gives when it is missing.
    public object LookupCached(string key, Func<object> make)
    {
        object value;
        if (!cache.TryGetValue(key, out value))
        {
            value = make();
            cache.Add(key, value);
        }
        return value;
    }

    CharacterActor LocalCharacter
    {
        get
        {
            if (matchState != null && matchState.Context.character != null)
                return matchState.Context.character as CharacterActor;
            return currentActor;
        }
    }

    NetRoom Room { get { return client != null ? client.CurrentRoom : null; } }
    bool Online { get { return client != null && client.State == ConnectionState.Connected; } }

    // The match's start: without a connected client the menu level (an offline level without one
    // keeps the controller as it is); else the handlers, the match state, the local player at its
    // team's anchor and its profile.
    public void StartMatch()
    {
        if (!NetClientHost.HasClient() || !NetClientHost.Client.IsConnected)
        {
            client = null;
            localStartTime = Now();
            if (menuLevel != "")
            {
                // The lobby's client dropped during the level load: it ends here with the rest of the
                // match, so that the next lobby does not take it over.
                bool dropped = NetClientHost.HasClient();
                string cause = dropped ? "the connection " + EndCauseOf(NetClientHost.Client) + " during the level load"
                                       : "no connected client";
                Debug.Log("Online match: " + cause + ", back to " + menuLevel);
                MatchExit.End(cause);
                if (dropped)
                    MatchLeaving.Tell(MatchLeaving.LostTitle, MatchLeaving.NotBegunText);
                Application.LoadLevel(menuLevel);
            }
            return;
        }
        client = NetClientHost.Client;
        RegisterHandlers();
        standings = null;
        Debug.Log("Online match: " + Application.loadedLevelName + ", the " + (GameDataHub.Instance.Mode == 1 ? "flag" : "basic") +
                  " match" + (IsCurrentSame() ? ", as the room's owner" : ""));
        matchState = GameDataHub.Instance.CreateNetState() as NetMatchState;
        matchState.owner = this;
        NetClientHost host = NetClientHost.Instance;
        Vector3 spawn = Vector3.zero;
        int team = host != null ? host.TeamValue : -1;
        if (team == 0 && TeamAnchorA.Instance != null)
            spawn = TeamAnchorA.Instance.GetPosition();
        else if (team == 1 && TeamAnchorB.Instance != null)
            spawn = TeamAnchorB.Instance.GetPosition();
        if (host != null)
        {
            host.SpawnPosition = spawn;
            spawn = host.SpawnPosition;
        }
        matchState.Setup(null, spawn, Quaternion.identity);
        SpawnUnitsIfOwner();
        if (!IsCurrentSame() && Room != null)
            ApplyUnits(Room.GetVariable((QNetRoomVarType)MatchKeys.UnitsVariable));
        remoteCharacters = matchState.RemoteCharacters;
        playerIds = new Dictionary<Player, int>(10);
        ApplyRoomFlags();
        var local = matchState.Context.character as CharacterActor;
        currentActor = null;
        if (local != null && local.GetView().model != null)
        {
            GameObject model = local.GetView().model;
            // The HUD's fire pad reaches the character through the action router's messages.
            model.AddComponent<FireEventReceiver>().SetOwner(local);
            model.AddComponent<NetPositionSender>().SetOwner(local);
            var reporter = model.AddComponent<NetStateReporter>();
            reporter.SetOwner(local);
            reporter.BindController();
            foreach (string message in StartMessages)
                model.SendMessage(message, null, 1);
        }
        SendProfile();
    }

    public void RegisterHandlers()
    {
        if (handlersRegistered || client == null)
            return;
        handlersRegistered = true;
        foreach (ControlEventId id in new[] { ControlEventId.ConnectionLost, ControlEventId.Disconnected,
                                              ControlEventId.ConnectFailed })
            client.AddControlHandler(id, data => OnConnectionFailed(MatchLeaving.LostTitle));
        client.AddControlHandler(ControlEventId.ConnectionTimeout, data => OnConnectionFailed(MatchLeaving.NoAnswerTitle));
        client.AddControlHandler(ControlEventId.LagWarning, data => SetLagging(true));
        client.AddControlHandler(ControlEventId.LagCleared, data => SetLagging(false));
        client.AddServiceHandler(ServiceMessageId.Relay, OnRelay);
        // The server reports a member's own leave as 12 and a dropped connection as 14; the kit
        // reads both alike, and either way the user's character goes.
        client.AddServiceHandler(ServiceMessageId.UserLeft, OnUserLeft);
        client.AddServiceHandler(ServiceMessageId.UserLeft14, OnUserLeft);
        client.AddServiceHandler(ServiceMessageId.Owner, OnNotice32);
        client.AddServiceHandler(ServiceMessageId.UserVariable, OnUserVariable);
        client.AddServiceHandler(ServiceMessageId.RoomVariable, OnRoomVariable);
        client.AddServiceHandler(ServiceMessageId.Result27, OnFlagPickupResult);
        client.AddServiceHandler(ServiceMessageId.Result29, OnFlagReleaseResult);
    }

    // Whether this device holds the match's authority: its user owns the room. Never without a
    // client.
    public bool IsCurrentSame()
    {
        NetRoom room = Room;
        return room != null && client.MyUser != null && room.Owner == client.MyUser;
    }

    // The room's owner holds the map's units: it binds them when the match starts (or when it
    // becomes the owner with none bound), ticks them every frame and publishes their states in room
    // variable 2 whenever one changes. The other devices show what that variable says.
    public void SpawnUnitsIfOwner()
    {
        ModeScene scene = matchState != null ? matchState.Context.modeScene : null;
        if (!IsCurrentSame() || scene == null || scene.GetUnitSlotCount() == 0)
            return;
        scene.SpawnDefaultUnits();
        PublishUnits();
    }

    void StepUnits(float deltaTime)
    {
        ModeScene scene = matchState != null ? matchState.Context.modeScene : null;
        if (scene == null || !IsCurrentSame())
            return;
        Dictionary<string, UnitStateMachine> units = scene.GetUnitTable().units;
        if (units.Count == 0)
        {
            SpawnUnitsIfOwner();
            return;
        }
        bool changed = false;
        foreach (UnitStateMachine unit in units.Values)
        {
            UnitState before = unit.Current;
            unit.Tick(deltaTime);
            if (unit.Current != before)
            {
                changed = true;
                LogUnitState(unit);
            }
        }
        if (changed)
            PublishUnits();
    }

    static readonly string[] UnitStateNames = { "intact", "destroyed", "dropping its pickups", "dropping its bonus pickup" };

    static void LogUnitState(UnitStateMachine unit)
    {
        UnitContext c = unit.GetContext();
        Debug.Log("Online match: unit '" + c.name + "' " + UnitStateNames[c.stateCode]);
    }

    void PublishUnits()
    {
        SetRoomVariable(MatchKeys.UnitsVariable, MatchPayloads.Units(matchState.Context.modeScene.GetUnitTable().units.Values));
    }

    // The owner's units on another device: a unit seen for the first time is bound in the state the
    // owner gives, a known one moves to it. Only the owner ticks its units, so the debris, which the
    // owner's drop state hides after a moment, shows here only while the unit is destroyed.
    void ApplyUnits(QNetObject variable)
    {
        ModeScene scene = matchState != null ? matchState.Context.modeScene : null;
        if (scene == null || variable == null || variable.Size() == 0)
            return;
        Dictionary<string, UnitStateMachine> units = scene.GetUnitTable().units;
        foreach (UnitRecord record in MatchPayloads.UnitRecords(variable))
        {
            if (record.index < 0 || record.index >= scene.GetUnitSlotCount() || record.kind < 0 || record.kind > 3)
            {
                Debug.LogWarning("Online match: the room's unit '" + record.name + "' (index " + record.index + ", state " +
                                 record.kind + ") is not one of this map's; ignored");
                continue;
            }
            UnitStateMachine unit;
            bool seen = units.TryGetValue(record.name, out unit);
            if (!seen)
            {
                scene.SpawnUnits(new List<UnitRecord> { record });
                unit = units[record.name];
            }
            UnitContext c = unit.GetContext();
            // A unit first seen broken (a player that joined late) says so as well.
            bool moved = c.stateCode != record.kind || (!seen && record.kind != 0);
            c.stateCode = record.kind;
            c.hitPoints = record.value;
            unit.SelectState();
            if (moved)
                LogUnitState(unit);
            if (record.kind != 1)
                c.debris.SetActiveRecursively(false);
        }
    }

    // Room variable 0's start time; without it the room's description read as a decimal integer
    // (0 when it is none). Without a room (an offline match) the time the match started here.
    public double GetRoomStartTime()
    {
        NetRoom room = Room;
        if (room == null)
            return localStartTime;
        QNetObject start = room.GetVariable((QNetRoomVarType)MatchKeys.StartTimeVariable);
        if (start != null)
            return start.GetDouble(MatchKeys.K(26));
        long parsed;
        return long.TryParse(room.Description, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out parsed) ? parsed : 0.0;
    }

    // Room variable 1's value; -1 while the room has none.
    public int ReadRoomValue()
    {
        NetRoom room = Room;
        QNetObject value = room != null ? room.GetVariable((QNetRoomVarType)MatchKeys.RoomValueVariable) : null;
        return value != null ? value.GetInt(MatchKeys.K(27)) : -1;
    }

    public RemoteCharacterActor FindActorByUserId(int id)
    {
        foreach (KeyValuePair<QNetUser, RemoteCharacterActor> entry in remoteCharacters)
            if (entry.Key.Id == id)
                return entry.Value;
        return null;
    }

    int UserIdOf(Player character)
    {
        int id;
        return character != null && playerIds.TryGetValue(character, out id) ? id : -1;
    }

    // Builds the user's remote character from its profile and action variables, with the first
    // position state and the state code.
    public RemoteCharacterActor CreateRemotePlayer(QNetUser user, PositionState state, int stateCode)
    {
        RemoteCharacterActor earlier;
        if (remoteCharacters.TryGetValue(user, out earlier))
        {
            playerIds.Remove(earlier);
            earlier.Despawn();
            remoteCharacters.Remove(user);
        }
        QNetObject profile = user.GetVariable((QNetUserVarType)MatchKeys.ProfileVariable) ?? new QNetObject();
        QNetObject action = user.GetVariable((QNetUserVarType)MatchKeys.ActionVariable);
        QNetObject health = user.GetVariable((QNetUserVarType)MatchKeys.HealthVariable);
        // Every value is read before the model exists, so that a payload of the wrong kinds leaves
        // nothing half-built.
        string modelName = profile.GetText(MatchKeys.K(1)) ?? RemoteModels.Names[RemoteModels.Names.Length - 1];
        string displayName = profile.GetText(NetKeys.DisplayName) ?? "";
        int actionCode = action != null ? action.GetInt(MatchKeys.K(17)) : 0;
        float settingA = profile.GetFloat(MatchKeys.K(15));
        float settingB = profile.GetFloat(MatchKeys.K(14));
        int maxHealth = profile.GetInt(MatchKeys.K(4));
        int startHealth = profile.GetInt(MatchKeys.K(5));
        int capacity = profile.GetInt(MatchKeys.K(10));
        int damage = profile.GetInt(MatchKeys.K(8));
        float shotSpeed = profile.GetFloat(MatchKeys.K(6));
        float fireInterval = profile.GetFloat(MatchKeys.K(12));
        int weaponId = profile.GetInt(MatchKeys.K(2));
        bool flag = profile.GetBool(MatchKeys.K(49));
        float rating = health != null ? health.GetFloat(NetKeys.Health) : 0.0f;
        GameObject prefab = RemoteModels.Prefab(modelName);
        if (prefab == null)
        {
            Debug.LogWarning("Online match: no soldier model for '" + modelName + "' of user " + user.Id);
            return null;
        }
        var actor = new RemoteCharacterActor(modelName);
        actor.Spawn(prefab, state.Position, state.YawRotation);
        CharacterProfile loadout = actor.GetProfile();
        CharacterStatus attributes = actor.GetStatus();
        RemoteCharacterData data = actor.GetData();
        loadout.displayText = displayName;
        attributes.SecondaryStateCode = actionCode;
        data.receivedSettingA = settingA;
        data.receivedSettingB = settingB;
        loadout.maxHealth = maxHealth;
        loadout.health = startHealth;
        attributes.PrimaryStateCode = stateCode;
        actor.EquipWeapon(capacity, damage, shotSpeed, fireInterval, weaponId, flag);
        if (actor.GetReceiver() != null)
            actor.GetReceiver().ApplyState(state);
        data.nameLabel = MakeLabel(actor, QUIBitmapText.CleanPeerText(displayName));
        data.healthLabel = MakeLabel(actor, "");
        data.lagLabel = MakeLabel(actor, MatchLeaving.LagSign);
        actor.SetLagSign(false);
        if (health != null)
            attributes.rating = rating;
        remoteCharacters[user] = actor;
        playerIds[actor] = user.Id;
        Debug.Log("Online match: remote character of user " + user.Id + " (" + modelName + ") spawned at " + state.Position);
        return actor;
    }

    static GameObject MakeLabel(RemoteCharacterActor actor, string text)
    {
        CharacterResources shared = actor.GetView().resources;
        if (shared == null || shared.labelPrefab == null)
            return null;
        var label = (GameObject)Object.Instantiate(shared.labelPrefab);
        var bitmap = label.GetComponent<QUIBitmapText>();
        if (bitmap != null)
            bitmap.Text = text;
        return label;
    }

    public void RemovePlayer(QNetUser user)
    {
        RemoteCharacterActor actor;
        if (user == null || user == client.MyUser || !remoteCharacters.TryGetValue(user, out actor))
            return;
        Transform model = actor.GetView().modelTransform;
        string at = model != null ? " at " + model.position : "";
        playerIds.Remove(actor);
        actor.Despawn();
        remoteCharacters.Remove(user);
        Debug.Log("Online match: remote character of user " + user.Id + " removed" + at);
    }

    // Drops the client's handlers, disconnects it when it is not idle and forgets it, so that the
    // next lobby starts from a fresh client.
    void DropClient()
    {
        if (client == null)
            return;
        client.ClearHandlers();
        handlersRegistered = false;
        if (client.State != ConnectionState.Idle)
            client.Disconnect();
        if (NetClientHost.HasClient() && NetClientHost.Client == client)
            NetClientHost.SetClient(null);
        client = null;
    }

    // The match is over: the connection ends and the objects kept across levels go. A controller
    // that a later match's has replaced ends only its own connection: the kept objects are that
    // match's.
    public void TearDown()
    {
        DropClient();
        playerIds.Clear();
        if (instance != this)
            return;
        instance = null;
        MatchExit.DestroyKeptObjects();
    }

    // What ended a client's connection, as the kit names it: "was closed by the server".
    public static string EndCauseOf(SocketClient ended)
    {
        string cause = ended != null ? ended.EndCause : null;
        return cause ?? "ended";
    }

    // A lost, closed, failed or timed-out connection ends the match as every end does (its state,
    // results, client and kept objects), then the menu. What was played and earned until then is
    // booked as at the match's end, and a message box says what happened (TITLE) and what was kept.
    void OnConnectionFailed(string title)
    {
        string cause = "the connection " + EndCauseOf(client);
        Debug.Log("Online match: " + cause + ", back to " + menuLevel);
        MatchHud hud = matchState != null ? matchState.Context.namedComponent as MatchHud : null;
        string kept = MatchLeaving.KeptText(hud != null && hud.BookLostMatch());
        MatchExit.End(cause);
        MatchLeaving.Tell(title, kept);
        if (menuLevel != "")
            Application.LoadLevel(menuLevel);
    }

    // Whether the server has not answered for the kit's lag threshold (its lag warning, until the
    // next reply clears it): the HUD shows its lag sign meanwhile.
    public bool Lagging { get { return lagging; } }

    void SetLagging(bool on)
    {
        lagging = on;
        Debug.Log(on ? "Online match: no answer from the server for " + KitSettings.LagThreshold + " s, the lag sign shows"
                     : "Online match: the server answers again, the lag sign goes");
    }

    // The remote soldiers whose position states have not come for the kit's lag threshold of this
    // device's frame time (their player stopped, lost its connection or lags) carry the lag sign
    // over them, until their next state. While this device's own connection lags, every soldier's
    // states are late: the HUD's own sign says so and none is marked.
    void MarkSilentRemotes()
    {
        foreach (KeyValuePair<QNetUser, RemoteCharacterActor> remote in remoteCharacters)
        {
            RemoteCharacterData data = remote.Value.GetData();
            data.silentFor += Time.deltaTime;
            bool silent = !lagging && data.silentFor > KitSettings.LagThreshold;
            if (remote.Value.SetLagSign(silent))
                Debug.Log("Online match: user " + remote.Key.Id + (silent ? " sent no position for " + KitSettings.LagThreshold + " s, marked lagging"
                                                                          : " is marked lagging no more"));
        }
    }

    // The standings: 0 by points, 1 by kills minus deaths, each descending; equal values keep the
    // order of the unsorted list (the local player first). Any other mode gives none.
    public List<ListedData> BuildSortedPlayerList(int mode)
    {
        if (mode != 0 && mode != 1)
            return null;
        var list = new List<ListedData>();
        GameSettings record = GameDataHub.Instance.Settings.GetSettings();
        CharacterActor local = LocalCharacter;
        string localName = local != null ? local.GetProfile().displayText : PlayerData.displayText;
        if (mode == 0)
            list.Add(new ListedData(local, localName, record.matchPoints, 0, 0));
        else
            list.Add(new ListedData(local, localName, record.matchCountA, record.matchCountA - record.matchCountB, record.matchCountB));
        foreach (RemoteCharacterActor actor in remoteCharacters.Values)
        {
            RemoteCharacterData data = actor.GetData();
            string name = actor.GetProfile().displayText;
            if (mode == 0)
                list.Add(new ListedData(actor, name, data.resultValue, 0, 0));
            else
                list.Add(new ListedData(actor, name, data.kills, data.kills - data.deaths, data.deaths));
        }
        var order = new Dictionary<ListedData, int>(list.Count);
        for (int i = 0; i < list.Count; ++i)
            order[list[i]] = i;
        list.Sort((a, b) =>
        {
            int byValue = mode == 0 ? b.first.CompareTo(a.first) : b.second.CompareTo(a.second);
            return byValue != 0 ? byValue : order[a].CompareTo(order[b]);
        });
        return list;
    }

    // ---- senders --------------------------------------------------------------------------------

    public void SendRequest(NetRequest request)
    {
        if (Online)
            client.Send(request);
    }

    void SetUserVariable(int type, QNetObject value)
    {
        SendRequest(new ServiceRequest19(type, value));
    }

    void SetRoomVariable(int type, QNetObject value)
    {
        SendRequest(new ServiceRequest17(type, value));
    }

    // User variable 0 (the profile) and 1 (the action code).
    public void SendProfile()
    {
        CharacterActor local = LocalCharacter;
        if (local == null)
            return;
        CharacterProfile loadout = local.GetProfile();
        CharacterStatus attributes = local.GetStatus();
        GunState weapon = loadout.currentWeapon != null ? loadout.currentWeapon.GetState() : new GunState();
        GunRig rig = loadout.currentWeapon != null ? loadout.currentWeapon.GetRig() : null;
        var profile = new QNetObject();
        profile.PutText(MatchKeys.K(1), RemoteModels.NameOf(loadout.name));
        profile.PutInt(MatchKeys.K(4), loadout.maxHealth);
        profile.PutInt(MatchKeys.K(5), loadout.health);
        profile.PutFloat(MatchKeys.K(6), weapon.shotSpeed);
        profile.PutInt(MatchKeys.K(8), weapon.damage);
        profile.PutInt(MatchKeys.K(10), weapon.capacity);
        profile.PutFloat(MatchKeys.K(12), weapon.fireInterval);
        profile.PutInt(MatchKeys.K(2), weapon.gunType);
        profile.PutBool(MatchKeys.K(49), rig != null && rig.sightShown);
        profile.PutFloat(MatchKeys.K(14), loadout.moveSpeed);
        profile.PutFloat(MatchKeys.K(15), attributes.baseRating);
        profile.PutText(NetKeys.DisplayName, PlayerData.displayText ?? "");
        SetUserVariable(MatchKeys.ProfileVariable, profile);
        ReportActionCode(attributes.SecondaryStateCode);
    }

    public void ReportActionCode(int code) { SetUserVariable(MatchKeys.ActionVariable, MatchPayloads.One(MatchKeys.K(17), code)); }
    public void ReportLoadoutNumber(int number) { SetUserVariable(MatchKeys.LoadoutVariable, MatchPayloads.One(MatchKeys.K(48), number)); }

    public void ReportHealth(float health)
    {
        var data = new QNetObject();
        data.PutFloat(NetKeys.Health, health);
        SetUserVariable(MatchKeys.HealthVariable, data);
    }

    GameSettings Record { get { return GameDataHub.Instance.Settings.GetSettings(); } }

    public void PublishPoints() { SetUserVariable(MatchKeys.PointsVariable, MatchPayloads.One(MatchKeys.K(31), Record.matchPoints)); }
    public void PublishKills() { SetUserVariable(MatchKeys.KillsVariable, MatchPayloads.One(MatchKeys.K(32), Record.matchCountA)); }
    public void PublishDeaths() { SetUserVariable(MatchKeys.DeathsVariable, MatchPayloads.One(MatchKeys.K(33), Record.matchCountB)); }

    // User variable 4: whether a flag was carried (flag match only), the figure the killer gains,
    // the last attacker's user id and the kill weapon's name.
    public void SendLifeState()
    {
        CharacterActor local = LocalCharacter;
        if (local == null)
            return;
        CharacterStatus attributes = local.GetStatus();
        var data = new QNetObject();
        if (GameDataHub.Instance.Mode == 1)
            data.PutBool(MatchKeys.K(20), attributes.headTagFlag);
        data.PutFloat(MatchKeys.K(35), attributes.HalfRoundedUp());
        data.PutInt(MatchKeys.K(21), UserIdOf(lastAttacker as Player));
        data.PutText(MatchKeys.K(22), killWeapon != null ? killWeapon.GetState().name : MatchKeys.NoWeapon);
        SetUserVariable(MatchKeys.LifeVariable, data);
    }

    public void SendFlagState(int team, int holder, bool carried)
    {
        SetRoomVariable(FlagVariableOf(team), MatchPayloads.FlagShort(team, holder, carried));
    }

    public void SendFlagObject(int team, Vector3 at, bool carried, int holder)
    {
        SetRoomVariable(FlagVariableOf(team), MatchPayloads.FlagFull(team, at, carried, holder));
    }

    static int FlagVariableOf(int team) { return team == 2 ? MatchKeys.FlagTeam2Variable : MatchKeys.FlagTeam1Variable; }

    // A hit on a remote character goes to its user alone.
    public void SendHit(Player target, DamageMessage message)
    {
        int id = UserIdOf(target);
        if (id < 0)
            return;
        SendRequest(new ServiceRequest23(id, MatchPayloads.Hit(message, ServerTime)));
    }

    public void SendGameMessage(QNetObject data) { SendRequest(new ServiceRequest24(data)); }
    public void RequestFlagPickup(string name) { SendRequest(new ServiceRequest26(name)); }
    public void RequestFlagRelease(string name) { SendRequest(new ServiceRequest28(name)); }

    // ---- the combat code's reports ----------------------------------------------------------------

    // The first game object registered under a name is kept.
    public void RegisterPickup(string name, GameObject pickup)
    {
        if (name != null && !pickups.ContainsKey(name))
            pickups.Add(name, pickup);
    }

    // Claims a pickup: the server answers the first claim of a name (service message 27).
    public void ReportPickup(string name)
    {
        if (name != null)
            SendRequest(new ServiceRequest26(name));
    }

    // The local character died carrying a flag: it asks to release it.
    public void ReportHeadTag(int identifier)
    {
        lastHeadTagReport = identifier;
        if (identifier >= 0 && identifier < MatchKeys.FlagNames.Length)
            RequestFlagRelease(MatchKeys.FlagNames[identifier]);
    }

    public void ReportDeath()
    {
        ++deathReports;
        SendLifeState();
    }

    public void ReportDeathCount(int count)
    {
        lastDeathCount = count;
        PublishDeaths();
    }

    // ---- handlers ---------------------------------------------------------------------------------

    static QNetUser UserOf(QNetEventData data) { return data.Get(EventParams.User) as QNetUser; }

    void OnNotice32(QNetEventData data) { }

    // A payload of another player whose entries are missing or of the wrong kinds is dropped with
    // a warning naming its sender; the match goes on.
    static bool Guarded(string what, QNetUser sender, Action handle)
    {
        try
        {
            handle();
            return true;
        }
        catch (Exception refused)
        {
            if (!(refused is InvalidCastException || refused is ArgumentException || refused is KeyNotFoundException))
                throw;
            Debug.LogWarning("Online match: a " + what + " from user " + (sender != null ? sender.Id.ToString() : "?") +
                             " was dropped: " + refused.Message);
            return false;
        }
    }

    void OnRelay(QNetEventData data)
    {
        QNetUser sender = UserOf(data);
        var content = data.Get(EventParams.Content) as QNetObject;
        if (sender == null || content == null || sender == client.MyUser)
            return;
        Guarded("relayed message", sender, () =>
        {
            int type = content.GetInt(NetKeys.MessageType);
            if (type == NetKeys.StateMessage)
                OnStateMessage(sender, content);
            else if (type == NetKeys.HitMessage)
                OnHitMessage(sender, content);
        });
    }

    void OnStateMessage(QNetUser sender, QNetObject content)
    {
        QNetObject pose = content.GetObject(NetKeys.PositionState);
        if (pose == null)
            return;
        PositionState state = PositionState.FromObject(pose);
        RemoteCharacterActor actor;
        if (remoteCharacters.TryGetValue(sender, out actor))
        {
            ApplyHeldFlags();
            if (actor.GetData().removed)
                return;
            if (actor.GetReceiver() != null)
                actor.GetReceiver().ApplyState(state);
            actor.GetData().silentFor = 0.0f;
            if (content.ContainsKey(NetKeys.StateCode))
            {
                actor.GetStatus().PrimaryStateCode = content.GetInt(NetKeys.StateCode);
                actor.ChangeState();
            }
            return;
        }
        int code = content.ContainsKey(NetKeys.StateCode) ? content.GetInt(NetKeys.StateCode) : 1;
        if (CreateRemotePlayer(sender, state, code) == null)
            return;
        // The new character may be the carrier a held-back flag waits for.
        ApplyHeldFlags();
        if (GameDataHub.Instance.Mode == 1 && IsCurrentSame() && remoteCharacters.Count >= Room.GetUserCount() - 1)
            SetupFlags();
    }

    void ApplyHeldFlags()
    {
        for (int i = 0; i < 2; ++i)
        {
            if (!heldFlagPresent[i])
                continue;
            heldFlagPresent[i] = false;
            QNetObject held = heldFlags[i];
            heldFlags[i] = null;
            ApplyFlagState(held, heldFlagTypes[i]);
        }
    }

    // A hit is taken only from the user it names as the attacker, after the respawn and outside
    // both protection windows.
    void OnHitMessage(QNetUser sender, QNetObject content)
    {
        int attackerId = content.GetInt(NetKeys.Attacker);
        if (attackerId != sender.Id)
        {
            Debug.LogWarning("Online match: a hit from user " + sender.Id + " names user " + attackerId + " as its attacker; dropped");
            return;
        }
        CharacterActor local = LocalCharacter;
        if (local == null || local.GetView().model == null)
            return;
        CharacterStatus attributes = local.GetStatus();
        double t = content.GetDouble(NetKeys.Time);
        if (!(t > attributes.respawnStart))
            return;
        if ((attributes.respawnStart <= t && t <= attributes.protectionEnd) || (attributes.dashStart <= t && t <= attributes.dashEnd))
            return;
        int damage = content.GetInt(NetKeys.Damage);
        bool flag = content.GetBool(NetKeys.Flag);
        if (t > attributes.onlineTime)
        {
            RemoteCharacterActor attacker = FindActorByUserId(attackerId);
            lastAttacker = attacker;
            // The camera of a defeated player turns to whoever hit it last.
            currentActor = attacker;
            killWeapon = flag || attacker == null ? null : attacker.GetProfile().currentWeapon;
            attributes.onlineTime = t;
        }
        int before = local.GetProfile().health;
        // A soldier out of play (dying, hidden, respawning) takes no damage: its vitals drop the hit.
        bool outOfPlay = local.IsOutOfPlay();
        local.GetView().model.SendMessage(MatchKeys.DamageCall, (object)damage, 1);
        int after = local.GetProfile().health;
        Debug.Log("Online match: a hit of " + damage + " from user " + attackerId +
                  (outOfPlay ? " ignored, the soldier is out of play" : " taken, health " + before + " to " + after));
        if (SyncTrace.On)
            SyncTrace.Write("hit {0} from user {1} at {2:F1} {3}, health {4} to {5}", damage, attackerId, t,
                            outOfPlay ? "ignored" : "taken", before, after);
    }

    void OnUserLeft(QNetEventData data)
    {
        QNetUser user = UserOf(data);
        RemoteCharacterActor actor;
        if (user == null || !remoteCharacters.TryGetValue(user, out actor))
            return;
        actor.GetData().removed = true;
        if (matchState != null)
        {
            GameObject indicator;
            if (matchState.GetIndicators().TryGetValue(actor, out indicator))
            {
                if (indicator != null)
                    Object.Destroy(indicator);
                matchState.GetIndicators().Remove(actor);
            }
        }
        DropLeaversFlag(user, actor);
        RemovePlayer(user);
    }

    // A carrier who leaves the room (or whose connection ends) drops its flag where this device drew
    // it, beside it as a defeat's drop lies, on every device: the marker leaves the model before the
    // model goes. One device alone publishes the drop, so that all agree on where it lies: the
    // owner's, or when the owner itself left, its successor's (the member the server makes owner).
    void DropLeaversFlag(QNetUser leaver, RemoteCharacterActor actor)
    {
        CharacterStatus attributes = actor.GetStatus();
        var marker = attributes.headTag as TeamFlag;
        if (!attributes.headTagFlag || marker == null)
            return;
        int team = attributes.onlineIndex > 0 ? attributes.onlineIndex : marker.identifier + 1;
        Vector3 at = actor.GetView().modelTransform != null ? actor.GetView().modelTransform.position : marker.transform.position;
        Vector3 dropped = DropPosition(at);
        marker.transform.parent = null;
        marker.transform.position = dropped;
        marker.shown = false;
        attributes.headTag = null;
        attributes.headTagFlag = false;
        attributes.onlineIndex = -1;
        bool leaverOwned = Room != null && Room.Owner == leaver;
        if (IsCurrentSame() || (leaverOwned && IsOwnersSuccessor()))
            SendFlagObject(team, dropped, false, -1);
        Debug.Log("Online match: the flag of team " + team + " dropped at " + dropped + " as its carrier, user " + leaver.Id + ", left");
    }

    // Where a flag dropped beside a carrier at AT lies: a unit east of it, on the ground of the map,
    // which is the height of the mode scene's spawn points, where the flags stand and the soldiers
    // walk (0.5 on maps A and C; on map B, whose ground is at -1.2, a flag at 0.5 hung in the air,
    // drawn more than a unit from the place a soldier takes it from). 0.5 without a mode scene.
    Vector3 DropPosition(Vector3 at)
    {
        float ground = 0.5f;
        ModeScene scene = matchState != null && matchState.Context != null ? matchState.Context.modeScene : null;
        if (scene != null && scene.spawnPoints.Count > 0 && scene.spawnPoints[0] != null)
            ground = scene.spawnPoints[0].position.y;
        return new Vector3(at.x + 1.0f, ground, at.z);
    }

    // Whether the local user holds the lowest position of the room's members (the owner's leave
    // passes the room to that member).
    bool IsOwnersSuccessor()
    {
        QNetUser me = client.MyUser;
        NetRoom room = Room;
        if (me == null || room == null)
            return false;
        foreach (QNetUser member in room.GetUsers())
            if (member != me && member.Id != me.Id && member != room.Owner &&
                (member.Position < me.Position || (member.Position == me.Position && member.Id < me.Id)))
                return false;
        return true;
    }

    void OnRoomVariable(QNetEventData data)
    {
        Guarded("room variable", UserOf(data), () => ApplyRoomVariable(data));
    }

    void ApplyRoomVariable(QNetEventData data)
    {
        QNetUser user = UserOf(data);
        if (user != null && user == client.MyUser)
            return;
        if (!(data.Get(EventParams.Name) is QNetRoomVarType))
            return;
        int type = (int)(QNetRoomVarType)data.Get(EventParams.Name);
        if (type == MatchKeys.UnitsVariable)
        {
            if (!IsCurrentSame() && Room != null)
                ApplyUnits(Room.GetVariable(QNetRoomVarType.Var2));
            return;
        }
        if (GameDataHub.Instance.Mode != 1)
            return;
        if (type != MatchKeys.FlagTeam1Variable && type != MatchKeys.FlagTeam2Variable)
            return;
        QNetObject variable = Room != null ? Room.GetVariable((QNetRoomVarType)type) : null;
        if (variable == null || variable.Size() == 0 || variable.GetInt(MatchKeys.K(24)) == onlinePlayer.networkId)
            return;
        ApplyFlagState(variable, type);
    }

    TeamFlag[] Markers { get { return matchState.Context.flagMarkers; } }

    TeamFlag Marker(int index)
    {
        TeamFlag marker = Markers[index];
        if (marker != null)
            return marker;
        var resource = Resources.Load(MatchKeys.FlagResource) as GameObject;
        var made = resource != null ? (GameObject)Object.Instantiate(resource) : new GameObject();
        made.name = MatchKeys.FlagNames[index];
        marker = made.GetComponent<TeamFlag>() ?? made.AddComponent<TeamFlag>();
        marker.identifier = index;
        Markers[index] = marker;
        return marker;
    }

    // The flags as the room holds them when the match starts here: a player who joins a running
    // match finds them carried or lying where the others see them (the join's variable notices may
    // have come before the match's handlers). Empty variables (a room just opened) hold no flag.
    void ApplyRoomFlags()
    {
        NetRoom room = Room;
        if (room == null || GameDataHub.Instance.Mode != 1)
            return;
        foreach (int type in new[] { MatchKeys.FlagTeam1Variable, MatchKeys.FlagTeam2Variable })
        {
            QNetObject variable = room.GetVariable((QNetRoomVarType)type);
            if (variable != null && variable.Size() > 0 && variable.GetInt(MatchKeys.K(24)) != onlinePlayer.networkId)
                Guarded("room flag variable", null, () => ApplyFlagState(variable, type));
        }
    }

    // A flag variable of another player: a carried flag moves to its holder's character (held back
    // until that character exists here), a free one to its position.
    public void ApplyFlagState(QNetObject variable, int type)
    {
        if (variable == null || matchState == null)
            return;
        int index = type == MatchKeys.FlagTeam2Variable ? 1 : 0;
        // A newer state of the flag replaces one still held back.
        heldFlagPresent[index] = false;
        heldFlags[index] = null;
        if (variable.GetBool(NetKeys.Carried))
        {
            int holder = variable.GetInt(MatchKeys.K(24));
            RemoteCharacterActor carrier = FindActorByUserId(holder);
            if (carrier == null)
            {
                heldFlags[index] = variable;
                heldFlagTypes[index] = type;
                heldFlagPresent[index] = true;
                return;
            }
            TeamFlag marker = Marker(index);
            LetGoOfFlag(marker, carrier);
            if (carrier.GetView().modelTransform != null)
                marker.transform.parent = carrier.GetView().modelTransform;
            CharacterStatus attributes = carrier.GetStatus();
            attributes.headTag = marker;
            attributes.onlineIndex = index + 1;
            attributes.headTagFlag = true;
            marker.shown = true;
            Debug.Log("Online match: the flag of team " + (index + 1) + " carried by user " + holder);
        }
        else
        {
            TeamFlag marker = Marker(index);
            LetGoOfFlag(marker, null);
            marker.transform.parent = null;
            marker.transform.position = MatchPayloads.FlagPosition(variable);
            marker.shown = false;
            Debug.Log("Online match: the flag of team " + (index + 1) + " stands at " + marker.transform.position);
        }
    }

    // The remote characters other than KEEP that this device still had carrying MARKER carry it no
    // more: the flag lies elsewhere or another carries it, and their leaving must not drop it.
    void LetGoOfFlag(TeamFlag marker, RemoteCharacterActor keep)
    {
        foreach (RemoteCharacterActor remote in remoteCharacters.Values)
        {
            CharacterStatus attributes = remote.GetStatus();
            if (remote == keep || attributes.headTag != (object)marker)
                continue;
            attributes.headTag = null;
            attributes.headTagFlag = false;
            attributes.onlineIndex = -1;
        }
    }

    // The owner places the flags: team 1's with two users in the room, team 2's with three. A flag
    // variable that holds nothing places no flag (as in ApplyRoomVariable): the lobby opens every
    // room with both variables empty, and those must not stop the owner from placing the flags.
    public void SetupFlags()
    {
        NetRoom room = Room;
        if (room == null || matchState == null || matchState.Context.modeScene == null)
            return;
        int users = room.GetUserCount();
        int index = users == 2 ? 0 : users == 3 ? 1 : -1;
        if (index < 0)
            return;
        int type = index == 0 ? MatchKeys.FlagTeam1Variable : MatchKeys.FlagTeam2Variable;
        QNetObject variable = room.GetVariable((QNetRoomVarType)type);
        if (Markers[index] != null || (variable != null && variable.Size() > 0))
            return;
        Transform point = matchState.Context.modeScene.PickSpawnPoint(index == 1);
        TeamFlag marker = Marker(index);
        marker.transform.position = point.position;
        marker.shown = false;
        SendFlagObject(index + 1, point.position, false, -1);
        Debug.Log("Online match: the flag of team " + (index + 1) + " placed at " + point.position);
    }

    void OnFlagPickupResult(QNetEventData data) { OnFlagResult(data, true); }
    void OnFlagReleaseResult(QNetEventData data) { OnFlagResult(data, false); }

    void OnFlagResult(QNetEventData data, bool pickup)
    {
        string name = data.Get(EventParams.Name) as string;
        int index = MatchKeys.FlagIndex(name);
        int result = Convert.ToInt32(data.Get(EventParams.Result));
        if (index < 0 && pickup)
            OnPickupResult(name, result);
        CharacterActor local = LocalCharacter;
        if (index < 0 || local == null || matchState == null)
            return;
        CharacterStatus attributes = local.GetStatus();
        if (pickup)
        {
            if (result == 0)
            {
                SendFlagState(index + 1, onlinePlayer.networkId, true);
                TeamFlag marker = Marker(index);
                attributes.headTag = marker;
                attributes.onlineIndex = index + 1;
                attributes.headTagFlag = true;
                marker.shown = true;
                if (local.GetView().modelTransform != null)
                    marker.transform.parent = local.GetView().modelTransform;
                Debug.Log("Online match: the flag of team " + (index + 1) + " picked up");
            }
            else
            {
                attributes.headTag = null;
                attributes.headTagFlag = false;
                attributes.onlineIndex = -1;
            }
            return;
        }
        if (result != 0)
            return;
        var carried = attributes.headTag as TeamFlag;
        int team = attributes.onlineIndex;
        attributes.onlineIndex = -1;
        attributes.headTagFlag = false;
        attributes.headTag = null;
        Vector3 at = local.GetView().modelTransform != null ? local.GetView().modelTransform.position : Vector3.zero;
        Vector3 dropped = DropPosition(at);
        if (carried != null)
        {
            carried.shown = false;
            carried.transform.parent = null;
            carried.transform.position = dropped;
        }
        SendFlagObject(team > 0 ? team : index + 1, dropped, false, -1);
        Debug.Log("Online match: the flag of team " + (team > 0 ? team : index + 1) + " dropped at " + dropped);
    }

    // The server's answer to a pickup's claim: granted (0) to the first claim, refused to any later
    // one; either way the pickup is gone from this device.
    void OnPickupResult(string name, int result)
    {
        GameObject claimed;
        if (name == null || !pickups.TryGetValue(name, out claimed) || claimed == null)
            return;
        Debug.Log("Online match: the pickup '" + name + "' " + (result == 0 ? "claimed" : "went to another player"));
        Pickup behaviour = claimed.GetComponent<Pickup>();
        if (behaviour != null)
            behaviour.Expire();
    }

    void OnUserVariable(QNetEventData data)
    {
        Guarded("user variable", UserOf(data), () => ApplyUserVariable(data));
    }

    void ApplyUserVariable(QNetEventData data)
    {
        QNetUser user = UserOf(data);
        RemoteCharacterActor actor;
        if (user == null || !remoteCharacters.TryGetValue(user, out actor) || !(data.Get(EventParams.Name) is QNetUserVarType))
            return;
        int type = (int)(QNetUserVarType)data.Get(EventParams.Name);
        QNetObject value = user.GetVariable((QNetUserVarType)type);
        if (value == null)
            return;
        RemoteCharacterData remote = actor.GetData();
        switch (type)
        {
            case MatchKeys.ActionVariable: actor.GetStatus().SecondaryStateCode = value.GetInt(MatchKeys.K(17)); break;
            case MatchKeys.HealthVariable: actor.GetStatus().rating = value.GetFloat(NetKeys.Health); break;
            case MatchKeys.DeathsVariable: remote.deaths = value.GetInt(MatchKeys.K(33)); break;
            case MatchKeys.KillsVariable: remote.kills = value.GetInt(MatchKeys.K(32)); break;
            case MatchKeys.PointsVariable: remote.resultValue = value.GetInt(MatchKeys.K(31)); break;
            case MatchKeys.LoadoutVariable:
                actor.GetProfile().watchedValue = value.GetInt(MatchKeys.K(48));
                actor.GetStatus().SecondaryStateCode = 3;
                break;
            case MatchKeys.LifeVariable: OnLifeState(actor, value); break;
        }
    }

    // A remote player's death; acted on only when this player defeated it.
    void OnLifeState(RemoteCharacterActor defeated, QNetObject value)
    {
        if (value.GetInt(MatchKeys.K(21)) != onlinePlayer.networkId)
            return;
        CharacterActor local = LocalCharacter;
        if (local == null)
            return;
        float gain = value.GetFloat(MatchKeys.K(35));
        var player = local as PlayerCharacter;
        bool flagMatch = GameDataHub.Instance.Mode == 1;
        int points = !flagMatch ? 0 : value.GetBool(MatchKeys.K(20)) ? 100 : 20;
        // The defeated player's figure is this match's reward, and a flag match's points pay their
        // coins too: the kill label, the HUD and the standings show the character's earnings as they
        // grow, and the match end books them into the currency.
        float coins = defeated.GetData().receivedSettingA + MatchKeys.CoinsForPoints(points);
        if (player != null)
            player.ShowKillLabel(MatchKeys.KillLabelPrefix + coins.ToString(CultureInfo.InvariantCulture) + MatchKeys.KillLabelSuffix);
        CharacterStatus attributes = local.GetStatus();
        attributes.rating += gain;
        attributes.matchEarnings += coins;
        GameSettings record = Record;
        ++record.matchCountA;
        PublishKills();
        if (!flagMatch)
        {
            Debug.Log(string.Format(CultureInfo.InvariantCulture, "Online match: defeated user {0}, {1} earned", UserIdOf(defeated),
                                    defeated.GetData().receivedSettingA));
            return;
        }
        record.matchPoints += points;
        PublishPoints();
        Debug.Log("Online match: defeated user " + UserIdOf(defeated) + (points == 100 ? ", a flag's carrier" : "") + ", " +
                  points + " points");
        CharacterResources shared = local.GetView().resources;
        GameObject model = local.GetView().model;
        GameObject prefab = shared == null ? null : points == 100 ? shared.overheadEffectA : shared.overheadEffectB;
        OverheadEffect effect = model == null ? null : points == 100
            ? (OverheadEffect)model.GetComponent<OverheadEffectA>() : model.GetComponent<OverheadEffectB>();
        if (prefab != null && effect != null)
            effect.Spawn(prefab);
    }
}

// On a remote character's model: a hit the local player's shot or damage zone reports goes to
// the character's user.
public class NetObjectTrigger : MonoBehaviour
{
    public const string SoundChild = "HitSound";

    public Player target;

    public void SetTarget(Player character) { target = character; }

    // Shots send a hit record, damage zones a damage message.
    void OnHit(object hit)
    {
        var message = hit as DamageMessage;
        var record = hit as HitRecord;
        if (message == null && record != null)
            message = new DamageMessage(record.damage, record.attackerId, false);
        if (message != null)
            Trigger(message);
    }

    public void Trigger(DamageMessage message)
    {
        Transform sounds = transform.Find(SoundChild);
        if (sounds != null)
            foreach (QAudioObject sound in sounds.GetComponentsInChildren<QAudioObject>(true))
                if (sound != null)
                    sound.Play();
        if (NetGameController.instance != null)
            NetGameController.instance.SendHit(target, message);
    }
}
