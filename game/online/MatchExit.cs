using System.Collections.Generic;
using System.Globalization;
using ZentroEngine;

// The one way out of online play. Every end of a match and of its lobby comes here: the time-up's
// result screen, a quit from the pause panel, a lost, closed or timed-out connection in the lobby,
// in the level load or in the match, a refused login and the lobby's other failures. The next lobby
// and match then start from nothing of this one: no network match state (whose release despawns
// the characters and tears down the controller that made it), no match results in the settings or
// on the soldier, no standings, no kept client and none of the objects kept across the match's
// levels (the network host and the two team anchors).
public static class MatchExit
{
    // CAUSE says what ended it, for the log: "the connection was closed by the server".
    public static void End(string cause)
    {
        Debug.Log("Online play: over (" + cause + ")");
        GameDataHub hub = GameDataHub.Instance;
        hub.ReleaseNetState();
        if (hub.Settings != null)
            hub.Settings.GetSettings().ResetMatch();
        if (hub.CurrentCharacter != null)
            hub.CurrentCharacter.GetStatus().matchEarnings = 0.0f;
        NetGameController.standings = null;
        EndKeptObjects();
    }

    // The kept client's handlers go and it disconnects before it is forgotten, so that the server
    // sees the connection end and tells the room's other players at once; then the network host and
    // the two team anchors go.
    public static void EndKeptObjects()
    {
        NetClientHost.EndClient();
        DestroyKeptObjects();
    }

    public static void DestroyKeptObjects()
    {
        if (NetClientHost.Instance != null)
            Object.Destroy(NetClientHost.Instance.gameObject);
        if (TeamAnchorA.Instance != null)
            Object.Destroy(TeamAnchorA.Instance.gameObject);
        if (TeamAnchorB.Instance != null)
            Object.Destroy(TeamAnchorB.Instance.gameObject);
    }
}

// What the player is told when a match is left because its connection ended: a message box on the
// way back to the menu, which says what happened and what of the match was kept, and the lag signs
// of the match (the HUD's own while the server does not answer, one over a soldier whose states
// have stopped).
public static class MatchLeaving
{
    public const string LostTitle = "Connection lost";
    public const string NoAnswerTitle = "No answer from the server";
    public const string LagSign = "Lagging";
    public const string KeptFormat = "The match is over. Your {0} s played and {1} coins earned are kept.";
    public const string NotBegunText = "The match is over before it began.";

    // The message's text: the played seconds and the coins of the match's booking (the settings'
    // figures, whole), or that there was no match to book.
    public static string KeptText(bool booked)
    {
        if (!booked)
            return NotBegunText;
        GameSettings settings = GameDataHub.Instance.Settings.GetSettings();
        return string.Format(CultureInfo.InvariantCulture, KeptFormat, (int)settings.matchTime, (int)settings.matchEarnings);
    }

    public static void Tell(string title, string text)
    {
        Debug.Log("Online match: the message '" + title + "': " + text);
        MiscPlugin.ShowMessageBox(title, text, new List<string>());
    }
}
