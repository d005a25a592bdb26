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
