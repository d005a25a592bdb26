// The keys of every game payload that players exchange through the server: the table of 50 key
// texts addressed by number, and the keys used directly. Both ends of every message are game
// clients, so the texts only have to stay the same on both; they are fixed here once. The test
// server (tests/plugins/net/qnet_test_server.py) reads this file for the keys it looks into.
public static class NetKeys
{
    public const int Count = 50;

    // Game key n is Table[n].
    public static readonly string[] Table = {
        "K0", "K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9",
        "K10", "K11", "K12", "K13", "K14", "K15", "K16", "K17", "K18", "K19",
        "K20", "K21", "K22", "K23", "K24", "K25", "K26", "K27", "K28", "K29",
        "K30", "K31", "K32", "K33", "K34", "K35", "K36", "K37", "K38", "K39",
        "K40", "K41", "K42", "K43", "K44", "K45", "K46", "K47", "K48", "K49",
    };

    // The keys used directly, by role.
    public const string MessageType = "msgType";
    public const string Damage = "damage";
    public const string Attacker = "attacker";
    public const string Flag = "flag";
    public const string Time = "time";
    public const string StateCode = "stateCode";
    public const string PositionState = "posState";
    public const string DisplayName = "displayName";
    public const string Health = "health";
    public const string Position = "pos";
    public const string X = "x";
    public const string Y = "y";
    public const string Z = "z";
    public const string Carried = "carried";

    // The relayed game messages' types (under MessageType).
    public const int StateMessage = 6;
    public const int HitMessage = 7;

    // Game key n; a number outside 0-49 is refused with an error naming it.
    public static string Get(int n)
    {
        if (n < 0 || n >= Count)
            throw new System.ArgumentOutOfRangeException("n", n, "The game key table has keys 0 to 49");
        return Table[n];
    }
}
