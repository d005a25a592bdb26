using System.Collections.Generic;

// The event record handed to every network handler: a table of named parameters. Values keep their
// exact type; reading a key that is not present gives null.
public class QNetEventData
{
    public Dictionary<string, object> Params = new Dictionary<string, object>();

    public object Get(string key)
    {
        object value;
        return key != null && Params.TryGetValue(key, out value) ? value : null;
    }
}
