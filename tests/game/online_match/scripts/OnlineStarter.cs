using System;
using QNetSdk;
using ZentroEngine;

// On the end-to-end run's first level, in place of the lobby: connects the persistent client to
// the server that ZENTRO_ONLINE_MATCH names (ADDRESS:PORT), logs in, and once the server has put
// it in a room loads the match level, whose controller takes the client over.
public class OnlineStarter : MonoBehaviour
{
    public string matchLevel = "MatchModeA";
    SocketClient client;

    void Start()
    {
        GameDataHub hub = GameDataHub.Instance;
        hub.Mode = 0;
        hub.Settings.GetSettings().mode = 0;
        string target = Environment.GetEnvironmentVariable("ZENTRO_ONLINE_MATCH") ?? "";
        int colon = target.LastIndexOf(':');
        int port;
        if (colon <= 0 || !int.TryParse(target.Substring(colon + 1), out port))
        {
            Debug.LogError("Online start: ZENTRO_ONLINE_MATCH is \"" + target + "\", not ADDRESS:PORT");
            return;
        }
        client = NetClientHost.Client;
        client.AddControlHandler(ControlEventId.Connected, data => client.Send(new ControlRequest3("e2e")));
        client.AddServiceHandler(ServiceMessageId.JoinReply, data =>
        {
            Debug.Log("Online start: joined room " + client.CurrentRoom.Name + ", loading " + matchLevel);
            client.ClearHandlers();
            client = null;
            Application.LoadLevel(matchLevel);
        });
        client.Connect(target.Substring(0, colon), port);
    }

    void Update()
    {
        if (client != null)
            client.Update(Time.deltaTime);
    }
}
