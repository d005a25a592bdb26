using System;
using QNetSdk;
using ZentroEngine;

// The sample level's probe of the network kit (PluginScripts.dll). At its start it builds the login
// request and a room-variable request carrying a typed object, sends the object through its byte
// form and back, and logs the object and the login packet's hexadecimal dump. When the environment
// names a server (ZENTRO_NET_PROBE=ADDRESS:PORT, a numeric IPv4 address) it connects, logs in, logs
// every event it receives, and once the server clock is synced disconnects. A run of the player
// against the test server can be checked from its log.
public class NetProbe : MonoBehaviour
{
    public string message = "NetProbe";
    public string userName = "probe";
    public string password = "sample";
    public int roomVariable = 1;

    private SocketClient m_Client;

    void Start()
    {
        QNetObject settings = SampleObject();
        var login = new ControlRequest3(userName, "", password);
        var variable = new ServiceRequest17(roomVariable, settings);
        QNetObject back = QNetObject.Decode(settings.Encode());
        Debug.Log(message + ": object " + settings.DumpText(false) + ", " + settings.Encode().Bytes.Length + " bytes, back from its bytes " +
                  (back.DumpText(false) == settings.DumpText(false) ? "the same" : "different: " + back.DumpText(false)));
        Debug.Log(message + ": room-variable packet of " + variable.Packet.Length + " bytes");
        Debug.Log(message + ": login packet " + DumpFormatter.FormatHex(new ByteStream(PacketBytes(login.Packet))));

        string target = Environment.GetEnvironmentVariable("ZENTRO_NET_PROBE");
        if (string.IsNullOrEmpty(target))
            return;
        int colon = target.LastIndexOf(':');
        int port;
        if (colon < 0 || !int.TryParse(target.Substring(colon + 1), out port))
        {
            Debug.LogError(message + ": ZENTRO_NET_PROBE is \"" + target + "\", not ADDRESS:PORT");
            return;
        }
        m_Client = new SocketClient();
        foreach (ControlEventId id in Enum.GetValues(typeof(ControlEventId)))
        {
            ControlEventId seen = id;
            m_Client.AddControlHandler(id, data => OnControlEvent(seen, data));
        }
        foreach (ServiceMessageId id in Enum.GetValues(typeof(ServiceMessageId)))
        {
            ServiceMessageId seen = id;
            m_Client.AddServiceHandler(id, data => Debug.Log(message + ": service message " + (int)seen));
        }
        try
        {
            m_Client.Connect(target.Substring(0, colon), port);
        }
        catch (Exception error)
        {
            Debug.LogError(message + ": cannot connect to " + target + ": " + error.Message);
            m_Client = null;
        }
    }

    void Update()
    {
        if (m_Client != null)
            m_Client.Update(Time.deltaTime);
    }

    void OnControlEvent(ControlEventId id, QNetEventData data)
    {
        Debug.Log(message + ": event " + (int)id);
        switch (id)
        {
            case ControlEventId.Connected:
                m_Client.Send(new ControlRequest3(userName, "", password));
                break;
            case ControlEventId.LoginReply:
                Debug.Log(message + ": login reply " + data.Params[EventParams.Result] + ", user " + data.Params[EventParams.Id] + " \"" +
                          data.Params[EventParams.UserName] + "\"");
                break;
            case ControlEventId.HeartbeatReply:
                if (m_Client.Latency.IsSynced())
                {
                    Debug.Log(message + ": server clock synced, server time " + data.Params[EventParams.ServerTime] + " ms, estimate " +
                              Math.Round(m_Client.Latency.GetServerTime()) + " ms");
                    m_Client.Disconnect();
                }
                break;
            case ControlEventId.ConnectionTimeout:
            case ControlEventId.ConnectFailed:
            case ControlEventId.ConnectionLost:
                m_Client.ClearHandlers();
                m_Client.Disconnect();
                break;
            case ControlEventId.Disconnected:
                Debug.Log(message + ": disconnected");
                m_Client = null;
                break;
        }
    }

    static QNetObject SampleObject()
    {
        QNetObject settings = QNetObject.MakeNew();
        settings.PutText("map", "Garden");
        settings.PutInt("players", 8);
        settings.PutFloat("time", 300.5f);
        settings.PutBool("open", true);
        return settings;
    }

    static byte[] PacketBytes(PacketBuffer packet)
    {
        var bytes = new byte[packet.Length];
        Array.Copy(packet.Data, bytes, packet.Length);
        return bytes;
    }
}
