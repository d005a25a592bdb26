using System;
using System.Globalization;
using System.IO;
using System.Text;
using System.Xml;

// The online lobby's fixed texts and limits. The download address is a setting (a host may change it
// before the lobby starts) and the environment variable below replaces it, so that a test points
// the player at its own server. The configuration travels over plain HTTP in the text cipher, which
// hides it and protects nothing: a real deployment serves it over HTTPS or signs it.
public static class NetLobbySettings
{
    public const string DefaultConfigAddress = "https://config.emberline.example/server.cfg";
    public static string ConfigAddress = DefaultConfigAddress;
    public const string ConfigAddressVariable = "EMBERLINE_SERVER_CONFIG";

    // The login's user text and its second text, and the name every room this game opens carries.
    public const string LoginUser = "emberline";
    public const string LoginZone = "Emberline";
    public const string RoomName = "Emberline";

    // The room list query: the most rooms listed and its last number; a room opens for 8 players.
    public const int ListedRooms = 30;
    public const int ListFlag = 1;
    public const int RoomCapacity = 8;

    // Rooms older than this (seconds, by their opening time) are not joined; the clock must sync
    // within ClockWait seconds of the login reply; an error shows for ErrorDisplay seconds.
    public const float RoomMaxAge = 290.0f;
    public const float ClockWait = 20.0f;
    // A login, room list, new room or join the server has not answered within ReplyWait seconds
    // ends the lobby as a silent server does.
    public const float ReplyWait = 20.0f;
    public const float ErrorDisplay = 2.0f;
    // The error display's label (a child of the error indicator) and what it says when nothing
    // more particular is known.
    public const string ErrorLabel = "Error Label";
    public const string NoConnectionText = "no connection to the server";
    // What it says when the game server stops answering (the kit's timeout, or no server clock
    // after the login), when its connection ends, and when it cannot be reached.
    public const string NoAnswerText = "no answer from the game server";
    public const string LostText = "the connection to the game server was lost";
    public const string UnreachableText = "the game server cannot be reached";

    // The configuration download is a few hundred bytes: one that grows past ConfigSizeLimit bytes,
    // or has not ended ConfigDeadline seconds after it began, is given up.
    public const int ConfigSizeLimit = 16384;
    public const float ConfigDeadline = 10.0f;

    // Where a failure leads, and where the update prompt's button sends the player.
    public const string MenuLevel = ScreenLevels.MainMenu;
    public const string StoreAddress = "https://store.emberline.example/app";

    // The configuration document: <serverConfig version="1.0"><server host="..." port="..."/></serverConfig>,
    // and its saved copy in the Documents folder.
    public const string ConfigRoot = "serverConfig";
    public const string ConfigVersion = "version";
    public const string ConfigServer = "server";
    public const string ConfigHost = "host";
    public const string ConfigPort = "port";
    public const string SavedConfigFile = "server.sav";

    // The address the lobby downloads from: the environment's when it names one.
    public static string EffectiveConfigAddress()
    {
        string fromEnvironment = Environment.GetEnvironmentVariable(ConfigAddressVariable);
        return string.IsNullOrEmpty(fromEnvironment) ? ConfigAddress : fromEnvironment;
    }
}

// Where the game server is: a numeric IPv4 host text, the port, and the configuration's version (above
// 1.0 the client is outdated).
public class NetServerConfig
{
    public string host = "";
    public float version = 1.0f;
    public int port = 7003;

    // Reads the enciphered document into this record; an empty text changes nothing. A text that is not
    // the cipher's Base64, not XML, or whose numbers do not parse raises its error. Without a server
    // element host and port keep their values.
    public void Parse(string text, string key)
    {
        if (string.IsNullOrEmpty(text))
            return;
        var document = new XmlDocument();
        document.LoadXml(TextCipher.DecryptFromBase64(text.Trim(), key));
        XmlElement root = document.DocumentElement;
        version = float.Parse(root.GetAttribute(NetLobbySettings.ConfigVersion).Trim(), NumberStyles.Float, CultureInfo.InvariantCulture);
        foreach (XmlNode node in root.ChildNodes)
        {
            var element = node as XmlElement;
            if (element == null || element.Name != NetLobbySettings.ConfigServer)
                continue;
            host = element.GetAttribute(NetLobbySettings.ConfigHost);
            port = int.Parse(element.GetAttribute(NetLobbySettings.ConfigPort).Trim(), NumberStyles.Integer, CultureInfo.InvariantCulture);
            break;
        }
    }

    // The enciphered document of this record, as Parse reads it.
    public string Render(string key)
    {
        var document = new XmlDocument();
        document.AppendChild(document.CreateXmlDeclaration("1.0", null, null));
        XmlElement root = document.CreateElement(NetLobbySettings.ConfigRoot);
        root.SetAttribute(NetLobbySettings.ConfigVersion, version.ToString("R", CultureInfo.InvariantCulture));
        XmlElement server = document.CreateElement(NetLobbySettings.ConfigServer);
        server.SetAttribute(NetLobbySettings.ConfigHost, host);
        server.SetAttribute(NetLobbySettings.ConfigPort, port.ToString(CultureInfo.InvariantCulture));
        root.AppendChild(server);
        document.AppendChild(root);
        var writer = new StringWriter(CultureInfo.InvariantCulture);
        document.Save(writer);
        return TextCipher.EncryptToBase64(writer.ToString(), key);
    }
}
