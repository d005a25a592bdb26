using ZentroEngine;

// Beside a network view observing it: writes and reads its own state (a counter and a heading)
// and takes remote calls of every argument kind a call can carry. The sample level holds it idle:
// nothing in the game connects, so it runs only when a test starts a server or a client.
public class NetworkedPiece : MonoBehaviour
{
    public int counter;
    public Vector3 heading = new Vector3(0, 0, 1);
    public string lastCall = "";

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        stream.Serialize(ref counter);
        stream.Serialize(ref heading);
    }

    [RPC] void Toggle(bool on) { lastCall = "Toggle " + on; }
    [RPC] void Count(int by) { counter += by; lastCall = "Count " + by; }
    [RPC] void Scale(float by) { heading = heading * by; lastCall = "Scale " + by; }
    [RPC] void Say(string text) { lastCall = "Say " + text; }
    [RPC] void Greet(NetworkPlayer player) { lastCall = "Greet " + player; }
    [RPC] void Follow(NetworkViewID view) { lastCall = "Follow " + view; }
    [RPC] void MoveTo(Vector3 position) { transform.position = position; lastCall = "MoveTo"; }
    [RPC] void TurnTo(Quaternion rotation) { transform.rotation = rotation; lastCall = "TurnTo"; }
    [RPC] void Load(byte[] data) { lastCall = "Load " + data.Length; }
    [RPC] void Stamp(int by, NetworkMessageInfo info) { counter += by; lastCall = "Stamp " + info.sender; }
}
