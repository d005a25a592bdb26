// The keys of every game payload that players exchange through the server: the table of 50 key
// texts addressed by number, and the keys used directly. Both ends of every message are game
// clients, so the texts only have to stay the same on both; they are fixed here once. The test
// server (tests/plugins/net/qnet_test_server.py) reads this file for the keys it looks into.
public static class NetKeys
{
    // Game key n is Table[n]. Keys without a use in the game keep a plain numbered text.
    public static readonly string[] Table = {
        "k0", "model", "weapon2", "k3", "loadout4", "loadout5", "weapon6", "k7", "weapon8", "k9",
        "weapon10", "k11", "weapon12", "k13", "figure14", "figure15", "k16", "action", "k18", "k19",
        "carrier", "killer", "killWeapon", "team", "holder", "k25", "startTime", "roomValue", "k28", "k29",
        "k30", "points", "kills", "deaths", "k34", "reward", "k36", "k37", "k38", "k39",
        "k40", "k41", "k42", "k43", "k44", "k45", "k46", "k47", "loadout", "weapon49",
    };

    public const int Count = 50;

    // The keys used directly, by role.
    public const string MessageType = "type";
    public const string Damage = "damage";
    public const string Attacker = "attacker";
    public const string Flag = "zone";
    public const string Time = "time";
    public const string StateCode = "state";
    public const string PositionState = "motion";
    public const string DisplayName = "name";
    public const string Health = "health";
    public const string Position = "at";
    public const string X = "x";
    public const string Y = "y";
    public const string Z = "z";
    public const string Carried = "carried";

    // The relayed game messages' types (under MessageType).
    public const int StateMessage = 6;
    public const int HitMessage = 7;

    // Game key n; a number outside 0-49 is the caller's error.
    public static string Get(int n)
    {
        if (n < 0 || n >= Table.Length)
            throw new System.ArgumentOutOfRangeException("n", n, "game keys are numbered 0 to " + (Table.Length - 1));
        return Table[n];
    }
}
