// The game key table: the 50 fixed key texts under which every game payload of an online match
// is stored, addressed by number (key n is Table[n]). Both ends of every message are game clients,
// so the texts only have to agree between them; the loopback test server reads them from here.
public static class NetKeys
{
    public const int Count = 50;

    public static readonly string[] Table = {
        "K0", "K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9",
        "K10", "K11", "K12", "K13", "K14", "K15", "K16", "K17", "K18", "K19",
        "K20", "K21", "K22", "K23", "K24", "K25", "K26", "K27", "K28", "K29",
        "K30", "K31", "K32", "K33", "K34", "K35", "K36", "K37", "K38", "K39",
        "K40", "K41", "K42", "K43", "K44", "K45", "K46", "K47", "K48", "K49",
    };

    // Key number n; a number outside 0-49 is refused with an error naming it.
    public static string Get(int n)
    {
        if (n < 0 || n >= Count)
            throw new System.ArgumentOutOfRangeException("n", n, "The game key table has keys 0 to 49");
        return Table[n];
    }
}
