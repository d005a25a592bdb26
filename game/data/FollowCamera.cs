using ZentroEngine;

// The match camera as the characters use it: the two view blends, the hit effect and the focus.
public abstract class FollowCameraBase : MonoBehaviour
{
    public Player player;

    public virtual void BlendToViewA(float t) { }
    public virtual void BlendToViewB(float t) { }
    public virtual void PlayEffect() { }
    public abstract bool CheckState();
}

public class FollowCamera : FollowCameraBase
{
    public Transform focusTarget;
    public int focusMode;
    public int effectsPlayed;
    public bool shaking;

    public override void PlayEffect() { ++effectsPlayed; }
    public override bool CheckState() { return true; }
}
