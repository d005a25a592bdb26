using System.Collections.Generic;
using QNetSdk;
using ZentroEngine;

// The local player as the online controller knows it: its network identifier (0 without a
// client) and the latency monitor whose server clock the combat code reads (unsynchronised, it
// answers the local elapsed time).
public class OnlinePlayerRecord
{
    public int networkId;
    public QNetUser user;
    public LatencyMonitor latency = new LatencyMonitor(null);
}

// The persistent online controller. Without a network client it holds the local player, the
// current actor and the pickups and sends nothing; the online matches complete it.
public class NetGameController : MonoBehaviour
{
    public static NetGameController instance;

    public OnlinePlayerRecord onlinePlayer = new OnlinePlayerRecord();
    public CharacterActor currentActor;
    public object lastAttacker;
    public object damageSource;
    public int lastHeadTagReport = -1;
    public int lastDeathCount = -1;
    public int deathReports;
    readonly Dictionary<string, GameObject> pickups = new Dictionary<string, GameObject>();
    // The network client; the online matches connect one.
    protected object client = null;

    void Awake()
    {
        instance = this;
    }

    void OnDestroy()
    {
        if (instance == this)
            instance = null;
    }

    public bool HasClient { get { return client != null; } }
    public Dictionary<string, GameObject> Pickups { get { return pickups; } }

    // The server clock in milliseconds.
    public double ServerTime { get { return onlinePlayer.latency.GetServerTime(); } }

    // Whether this device holds the authority for the running online game; never without a client.
    public bool IsCurrentSame()
    {
        return client != null;
    }

    // The first game object registered under a name is kept.
    public void RegisterPickup(string name, GameObject pickup)
    {
        if (name != null && !pickups.ContainsKey(name))
            pickups.Add(name, pickup);
    }

    public void ReportPickup(string name)
    {
    }

    public void ReportHeadTag(int identifier)
    {
        lastHeadTagReport = identifier;
    }

    public void ReportDeath()
    {
        ++deathReports;
    }

    public void ReportDeathCount(int count)
    {
        lastDeathCount = count;
    }

    // The server clock of the running controller, or the local elapsed time without one.
    public static double Now()
    {
        if (instance != null)
            return instance.ServerTime;
        return Time.realtimeSinceStartupAsDouble * 1000.0;
    }

    // What the match HUD and the pause panel read of the controller. Without a room the match
    // starts at roomStartTime (server milliseconds) and the standings hold the local player alone.
    public static List<ListedData> standings;
    public double roomStartTime;

    public double GetRoomStartTime()
    {
        return roomStartTime;
    }

    // Mode 0 ranks by points, mode 1 by kills minus deaths; any other mode has no list.
    public List<ListedData> BuildSortedPlayerList(int mode)
    {
        if (mode != 0 && mode != 1)
            return null;
        var list = new List<ListedData>();
        MatchContext context = MatchContext.Current();
        if (context != null && context.character != null)
            list.Add(new ListedData { character = context.character, name = context.character.GetProfile().name });
        return list;
    }
}

// One row of the standings: the player, its name and up to three numbers, the sort value first.
public class ListedData
{
    public Player character;
    public string name = "";
    public int first;
    public int second;
    public int third;
}
