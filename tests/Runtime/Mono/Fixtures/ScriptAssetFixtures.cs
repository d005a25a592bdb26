using System.Collections;
using ZentroEngine;

public class PlainScript : MonoBehaviour
{
    void Update() { }
    void LateUpdate() { }
    void Start() { }
    void OnGUI() { }
    static void FixedUpdate() { }
}

public class CoroutineStart : MonoBehaviour
{
    IEnumerator Start() { yield return null; }
}

public class CoroutineUpdate : MonoBehaviour
{
    IEnumerator Update() { yield return null; }
}

public class UpdateWithParameter : MonoBehaviour
{
    void Update(int frame) { }
    void Start(int value) { }
}

public abstract class AbstractScript : MonoBehaviour { }

public class NotAScript
{
    void Update() { }
}

public class DataAsset : ScriptableObject
{
    void OnEnable() { }
}

public class CollisionHandlers : MonoBehaviour
{
    void OnCollisionEnter(Collision collision) { }
    void OnCollisionStay(object anything) { }
    void OnCollisionExit(int wrong) { }
}

public class TriggerHandlers : MonoBehaviour
{
    void OnTriggerEnter(Component other) { }
    void OnTriggerExit(Rigidbody wrong) { }
    void OnTriggerStay(Collider other, int tooMany) { }
}

public class MessageParameters : MonoBehaviour
{
    void OnBecameVisible(int none) { }
    void OnPlayerConnected(NetworkPlayer player) { }
    void OnServerInitialized(int player) { }
    void OnLevelWasLoaded(float wrong) { }
    void OnApplicationPause(bool paused) { }
    void OnJointBreak(float force) { }
    void OnConnectedToServer() { }
    void OnParticleCollision(GameObject other) { }
    void OnControllerColliderHit(CollisionHandlers anything) { }
    // Not sent to scripts: never bound.
    void OnTransformChanged(int mask) { }
}

public class ParentScript : MonoBehaviour
{
    public string Who() { return "parent"; }
    void Awake() { }
}

public class ChildScript : ParentScript
{
    public new string Who() { return "child"; }
}

public class Filters : MonoBehaviour
{
    void OnRenderImage(RenderTexture source, RenderTexture destination) { }
    void OnAudioFilterRead(float[] data, int channels) { }
    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info) { }
    void OnNetworkInstantiate(object info) { }
}

public class BadFilters : MonoBehaviour
{
    void OnRenderImage(RenderTexture source) { }
    void OnAudioFilterRead(float[] data, float channels) { }
}

public class RemoteCalls : MonoBehaviour
{
    [RPC] void Fire() { }
    [RPC] void Reload(int count) { }
    void NotRemote() { }
}

namespace Game
{
    public class Named : MonoBehaviour
    {
        void Update() { }
    }
}
