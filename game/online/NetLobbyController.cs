using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using QNetSdk;
using ZentroEngine;

// The online lobby: downloads the server configuration, connects the persistent client, logs in,
// waits for the server clock, joins a room opened less than 290 s ago (or opens one), records the
// local player's team and loads the match level, where the match controller takes the client over.
// Every way out that fails ends online play in one place (MatchExit): the client's handlers go, it
// disconnects unless it is idle and is dropped, so that the next lobby connects a fresh client, and
// the log names the cause.
public class NetLobbyController : MonoBehaviour
{
    const float Idle = -3.4028235e38f;
    const float NotShown = 3.4028235e38f;

    public GameObject errorIndicator;
    public GameObject updatePrompt;

    SocketClient client;
    NetServerConfig serverConfig;
    public Action<bool> configResultCallback;
    public Action downloadFailedCallback;
    List<string> roomNames;
    float clockWaitTimer = Idle;
    bool waitingForClock;
    bool errorDisplayOn;
    float errorDisplayStart = NotShown;
    // What the error display shows and the log names when the display ends the lobby.
    string errorCause = NetLobbySettings.NoConnectionText;
    // The request whose answer the lobby waits for (null while it waits for none) and when it was
    // sent: a server that keeps the connection alive (it answers heartbeats) but never answers the
    // login, the room list, the new room or the join would leave the lobby finding a match for good.
    string awaited;
    float awaitedSince = NotShown;

    public SocketClient Client { get { return client; } }
    public NetServerConfig ServerConfig { get { return serverConfig; } }
    public List<string> RoomNames { get { return roomNames; } }
    public bool WaitingForClock { get { return waitingForClock; } }
    public bool ErrorDisplayOn { get { return errorDisplayOn; } }

    void Start()
    {
        PlakardPlugin.Hide();
        if (errorIndicator != null && errorIndicator.active)
            errorIndicator.SetActiveRecursively(false);
        if (updatePrompt != null && updatePrompt.active)
            updatePrompt.SetActiveRecursively(false);
        serverConfig = new NetServerConfig();
        ScreenHelper.ReleaseAudioPlayer();
        ScreenHelper.StopMusic();
        Application.runInBackground = true;
        roomNames = new List<string>();
        client = NetClientHost.Client;
        client.AddControlHandler(ControlEventId.Connected, OnConnected);
        client.AddControlHandler(ControlEventId.ConnectionLost, data => OnConnectionFailed("was lost", NetLobbySettings.LostText));
        client.AddControlHandler(ControlEventId.Disconnected, data => OnConnectionFailed("was closed", NetLobbySettings.LostText));
        client.AddControlHandler(ControlEventId.ConnectFailed, data => OnConnectionFailed("failed", NetLobbySettings.UnreachableText));
        client.AddControlHandler(ControlEventId.ConnectionTimeout, data => OnConnectionFailed("timed out", NetLobbySettings.NoAnswerText));
        client.AddControlHandler(ControlEventId.LoginReply, OnLoginReply);
        client.AddServiceHandler(ServiceMessageId.Reply4, OnRoomCreated);
        client.AddServiceHandler(ServiceMessageId.JoinReply, OnJoinResult);
        client.AddServiceHandler(ServiceMessageId.RoomList, OnRoomList);
        StartCoroutine(DownloadServerConfig());
    }

    void Update()
    {
        if (client != null)
            client.Update(Time.deltaTime);
    }

    void LateUpdate()
    {
        StepTimers();
    }

    // The configuration is a small document: a download that grows past its size limit, that has
    // not ended by its deadline (the real clock's, from its start), or that the server answers with
    // a status other than 2xx is given up at once, the error display naming why.
    IEnumerator DownloadServerConfig()
    {
        string address = NetLobbySettings.EffectiveConfigAddress();
        var download = new WWW(address);
        float deadline = Time.realtimeSinceStartup + NetLobbySettings.ConfigDeadline;
        string cause = null;
        while (!download.isDone && cause == null)
        {
            cause = ConfigDownloadOverrun(download, deadline);
            if (cause == null)
                yield return null;
        }
        if (cause == null)
            cause = ConfigDownloadOverrun(download, float.MaxValue);
        if (cause == null && download.error == null)
            cause = ConfigStatusRefusal(download);
        if (cause != null || download.error != null)
        {
            Debug.LogError("Online lobby: the server configuration '" + address + "' did not download: " + (cause ?? download.error));
            download.Dispose();
            if (downloadFailedCallback != null)
                downloadFailedCallback();
            ShowError(cause);
            yield break;
        }
        string text = download.text;
        download.Dispose();
        try
        {
            ParseServerConfig(text);
            if (serverConfig.version <= 1.0f)
            {
                if (configResultCallback != null)
                    configResultCallback(true);
                Connect();
            }
            else
            {
                if (configResultCallback != null)
                    configResultCallback(false);
                if (updatePrompt != null)
                    updatePrompt.SetActiveRecursively(true);
            }
        }
        catch (Exception failure)
        {
            Debug.LogError("Online lobby: the server configuration '" + address + "' is not usable: " + failure.Message);
            if (downloadFailedCallback != null)
                downloadFailedCallback();
            ShowError();
        }
    }

    // Why the download is given up before it ends: larger than the limit, or past the deadline;
    // null while it may go on.
    static string ConfigDownloadOverrun(WWW download, float deadline)
    {
        if (download.bytesDownloaded > NetLobbySettings.ConfigSizeLimit)
            return "the server configuration is larger than " + NetLobbySettings.ConfigSizeLimit.ToString(CultureInfo.InvariantCulture) + " bytes";
        if (Time.realtimeSinceStartup > deadline)
            return "the server configuration did not arrive within " + NetLobbySettings.ConfigDeadline.ToString(CultureInfo.InvariantCulture) + " s";
        return null;
    }

    // The answer's HTTP status when it is not 2xx (its body is no configuration then); null for a
    // 2xx answer and for an address without a status (a file).
    static string ConfigStatusRefusal(WWW download)
    {
        string status;
        if (!download.responseHeaders.TryGetValue("STATUS", out status))
            return null;
        string[] parts = status.Split(' ');
        int code;
        if (parts.Length > 1 && parts[1].Length == 3 && int.TryParse(parts[1], NumberStyles.None, CultureInfo.InvariantCulture, out code))
        {
            if (code >= 200 && code <= 299)
                return null;
            return "the configuration server answered with HTTP status " + parts[1];
        }
        return "the configuration server answered with no HTTP status: '" + (status.Length <= 40 ? status : status.Substring(0, 40) + "...") + "'";
    }

    public void StepTimers()
    {
        if (awaited != null && Time.time - awaitedSince > NetLobbySettings.ReplyWait)
        {
            string cause = "the game server did not answer " + awaited + " within " +
                           NetLobbySettings.ReplyWait.ToString(CultureInfo.InvariantCulture) + " s";
            Debug.LogError("Online lobby: " + cause + ", back to " + NetLobbySettings.MenuLevel + " after the error display");
            Leave();
            ShowError(NetLobbySettings.NoAnswerText, cause);
        }
        if (waitingForClock)
        {
            clockWaitTimer += Time.deltaTime;
            if (client != null && client.Latency.IsSynced())
            {
                clockWaitTimer = Idle;
                waitingForClock = false;
                RequestRoomList();
            }
            else if (clockWaitTimer > NetLobbySettings.ClockWait)
            {
                waitingForClock = false;
                string cause = "the server clock did not answer within " + NetLobbySettings.ClockWait + " s of the login";
                Debug.LogError("Online lobby: " + cause + ", back to " + NetLobbySettings.MenuLevel + " after the error display");
                Leave();
                ShowError(NetLobbySettings.NoAnswerText, cause);
            }
        }
        if (errorDisplayOn)
        {
            if (errorIndicator != null)
                errorIndicator.SetActiveRecursively(errorDisplayOn);
            if (Time.time - errorDisplayStart > NetLobbySettings.ErrorDisplay)
            {
                errorDisplayOn = false;
                errorDisplayStart = NotShown;
                TearDown();
            }
        }
    }

    // --- network handlers ---------------------------------------------------------------------------

    void OnConnected(QNetEventData data)
    {
        client.Send(new ControlRequest3(NetLobbySettings.LoginUser, "", NetLobbySettings.LoginZone));
        Await("the login");
    }

    // The request just sent waits for its answer (null: the lobby waits for none).
    void Await(string request)
    {
        awaited = request;
        awaitedSince = Time.time;
    }

    // The lobby cannot go on without the game server: the log says why (as the client names it),
    // the lobby leaves the server at once (nothing that still comes carries it on), and the error
    // display says in words what happened (SAID) before the menu follows.
    void OnConnectionFailed(string how, string said)
    {
        string cause = "the connection to the game server " + serverConfig.host + ":" + serverConfig.port + " " +
                       (client != null && client.EndCause != null ? client.EndCause : how);
        Debug.LogError("Online lobby: " + cause + ", back to " + NetLobbySettings.MenuLevel);
        Leave();
        ShowError(said, cause);
    }

    // A refused login ends the attempt: the error display names the server's result, then the menu.
    void OnLoginReply(QNetEventData data)
    {
        if (Refused(data, "the login"))
            return;
        Await(null);
        waitingForClock = true;
        clockWaitTimer = 0.0f;
    }

    // The server's refusal (LoginResult.Refused, ServiceResult9.Refused); its other non-zero results
    // have no meaning the game knows.
    const int RefusedResult = 1;

    // True when the event's result is not 0: the error display says in words what the server
    // refused, the log adds its result, and the display's end leads to the menu.
    bool Refused(QNetEventData data, string what)
    {
        object value = data.Get(EventParams.Result);
        int result = value != null ? Convert.ToInt32(value, CultureInfo.InvariantCulture) : 0;
        if (result == 0)
            return false;
        string number = result.ToString(CultureInfo.InvariantCulture);
        string cause = "the game server refused " + what +
                       (result == RefusedResult ? "" : " (unknown answer " + number + ")");
        Debug.LogError("Online lobby: " + cause + " (result " + number + "), back to " + NetLobbySettings.MenuLevel + " after the error display");
        ShowError(cause);
        return true;
    }

    void OnRoomList(QNetEventData data)
    {
        var rooms = data.Get(EventParams.Rooms) as List<NetRoom>;
        double now = client.Latency.GetServerTime();
        if (rooms != null)
        {
            foreach (NetRoom room in rooms)
            {
                // Every room this game opens carries its opening time; any other is not aged.
                long opened;
                if (!long.TryParse(room.Description, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out opened))
                    continue;
                if ((now - opened) * 0.001 < NetLobbySettings.RoomMaxAge)
                {
                    client.Send(new ServiceRequest8(room.Id, ""));
                    Await("the join");
                    return;
                }
            }
        }
        OpenRoom();
    }

    // The room's variables start with the server's time; a refused room has none to set, and the
    // lobby ends as after a refused login.
    void OnRoomCreated(QNetEventData data)
    {
        if (Refused(data, "to open the room"))
            return;
        // The server joins the room's opener: its join reply follows.
        Await("the join");
        QNetObject start = QNetObject.MakeNew();
        start.PutDouble(NetKeys.Get(26), client.Latency.GetServerTime());
        client.Send(new ServiceRequest17((int)QNetRoomVarType.Var0, start));
        client.Send(new ServiceRequest17((int)QNetRoomVarType.Var3, QNetObject.MakeNew()));
        client.Send(new ServiceRequest17((int)QNetRoomVarType.Var4, QNetObject.MakeNew()));
    }

    void OnJoinResult(QNetEventData data)
    {
        object value = data.Get(EventParams.Result);
        int result = value != null ? Convert.ToInt32(value, CultureInfo.InvariantCulture) : 0;
        if (result == 0)
        {
            Await(null);
            NetClientHost host = NetClientHost.Instance;
            QNetUser me = client.MyUser;
            NetRoom room = client.CurrentRoom;
            int team;
            if (room != null && me != null && room.Owner != null && room.Owner.Id == me.Id)
            {
                client.Send(new ServiceRequest30());
                team = 1;
            }
            else
            {
                team = me != null && me.Position % 2 == 0 ? 1 : 0;
            }
            if (host != null)
                host.TeamValue = team;
            else
                Debug.LogError("Online lobby: no '" + NetClientHost.ObjectName + "' object keeps the team");
            client.ClearHandlers();
            Application.LoadLevel(GameDataHub.Instance.Settings.GetModeName());
        }
        else if (result == 1)
        {
            OpenRoom();
        }
        else
        {
            RequestRoomList();
        }
    }

    // --- operations ---------------------------------------------------------------------------------

    // The mode slot the room list and a new room carry: mode plus three times the match kind. An
    // invalid choice (the settings' int.MaxValue) would leave as a wrong 16-bit number; it shows the
    // error and leads back to the menu instead. False then.
    bool ModeSlot(out int slot)
    {
        slot = GameDataHub.Instance.Settings.GetModeSlot();
        if (slot >= 0 && slot <= 0xFFFF)
            return true;
        Debug.LogError("Online lobby: the game mode slot " + slot + " names no match (mode " +
                       GameDataHub.Instance.Settings.GetSettings().mode + ", match kind " + GameDataHub.Instance.Mode + ")");
        ShowError();
        return false;
    }

    public void RequestRoomList()
    {
        int slot;
        if (!ModeSlot(out slot))
            return;
        client.Send(new ServiceRequest1(slot, 0, NetLobbySettings.ListedRooms, NetLobbySettings.ListFlag));
        Await("the room list");
    }

    void OpenRoom()
    {
        int slot;
        if (!ModeSlot(out slot))
            return;
        long now = (long)client.Latency.GetServerTime();
        client.Send(new ServiceRequest3(NetLobbySettings.RoomName, "", slot, NetLobbySettings.RoomCapacity, 0, 1,
                                        now.ToString(CultureInfo.InvariantCulture)));
        Await("the new room");
    }

    // Connects to the configured server. A host that is not a numeric IPv4 address or a port outside
    // 1-65535 raises an error (the download's error display follows).
    public void Connect()
    {
        if (serverConfig.port <= 0 || serverConfig.port > 0xFFFF)
            throw new ArgumentOutOfRangeException("port", serverConfig.port, "The configured server port " + serverConfig.port + " is outside 1 to 65535");
        client.Connect(serverConfig.host, serverConfig.port);
    }

    // Leaves the server: the client's handlers go, a client that is not idle disconnects, and the kept
    // client is dropped.
    public void Leave()
    {
        if (client != null)
        {
            client.ClearHandlers();
            if (client.State != ConnectionState.Idle)
                client.Disconnect();
        }
        NetClientHost.SetClient(null);
        client = null;
    }

    public void ParseServerConfig(string text)
    {
        serverConfig.Parse(text, GameDataHub.SaveTextKey);
    }

    public void SaveServerConfig()
    {
        DocumentsStore.WriteTextFile(NetLobbySettings.SavedConfigFile, serverConfig.Render(GameDataHub.SaveTextKey));
    }

    // The error display; its label shows the cause (a sentence) when one is given, and the end of
    // online play after it names LOGGED when given (the cause as the log knows it), else the cause.
    public void ShowError(string cause = null, string logged = null)
    {
        Await(null);
        errorDisplayOn = true;
        errorDisplayStart = Time.time;
        string shown = cause ?? NetLobbySettings.NoConnectionText;
        errorCause = logged ?? shown;
        Transform label = errorIndicator != null ? errorIndicator.transform.Find(NetLobbySettings.ErrorLabel) : null;
        QUIBitmapText text = label != null ? label.GetComponent<QUIBitmapText>() : null;
        if (text != null)
            text.Text = char.ToUpperInvariant(shown[0]) + shown.Substring(1);
        Debug.Log("Lobby screen: it says '" + char.ToUpperInvariant(shown[0]) + shown.Substring(1) + "'");
    }

    public void TearDown()
    {
        Quit(errorCause);
    }

    // Leaves the server and ends online play (MatchExit: the kept client and objects, the match's
    // results), then the menu.
    void Quit(string cause)
    {
        // Once: an error display or a clock wait still running ends with it.
        errorDisplayOn = false;
        errorDisplayStart = NotShown;
        waitingForClock = false;
        Leave();
        MatchExit.End(cause);
        Application.LoadLevel(NetLobbySettings.MenuLevel);
    }

    public void OnUpdatePromptButton(QUIControl control, int eventCode, float value1, float value2, object data)
    {
        if (eventCode == QUIButton.Clicked)
            Application.OpenURL(NetLobbySettings.StoreAddress);
    }

    public void CollectRoomName(NetRoom room)
    {
        if (room != null && !room.FlagA)
            roomNames.Add(room.Name);
    }

    public void OnRoomNotice(QNetEventData data)
    {
        CollectRoomName(data.Get(EventParams.Room) as NetRoom);
    }
}
