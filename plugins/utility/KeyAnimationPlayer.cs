using ZentroEngine;

// A viewer for animated characters: number keys (and the first mouse button) play action clips,
// W, S, A and D walk the character with a movement clip per key, idle plays when nothing moves,
// and two input axes orbit a camera around a target point.
public class KeyAnimationPlayer : MonoBehaviour
{
    const string PitchAxis = "Mouse Y";
    const string YawAxis = "Mouse X";
    const float MinPitch = 0.0f;
    const float MaxPitch = 80.0f;
    const float MoveThreshold = 0.01f;
    const float TurnBlend = 0.6f;

    public GameObject[] others;
    public KeyCode[] actionKeys = { KeyCode.Alpha1, KeyCode.Alpha2, KeyCode.Alpha3 };
    public AnimationClip[] actionClips;
    public AnimationClip[] otherClips;
    public KeyCode[] moveKeys = { KeyCode.W, KeyCode.S, KeyCode.A, KeyCode.D };
    public AnimationClip idleClip;
    public AnimationClip[] moveClips;
    public Transform cameraTarget;
    public Component cameraRig;
    public int selectedAction;
    public bool turnToMove;
    public float step = 0.2f;
    public float turnSpeed = 6.0f;
    public float cameraDistance;

    void Start()
    {
        animation[idleClip.name].layer = -1;
        animation.Play(idleClip.name);
        for (int i = 0; i < 4; ++i)
            animation[moveClips[i].name].layer = -1;
        if (cameraRig != null)
            cameraDistance = (cameraRig.transform.position - cameraTarget.position).magnitude;
        Screen.lockCursor = true;
    }

    void RestartAction(int index)
    {
        selectedAction = index;
        animation.Stop(actionClips[index].name);
        animation.CrossFade(actionClips[index].name);
    }

    void Update()
    {
        for (int i = 0; i < actionKeys.Length; ++i)
            if (Input.GetKeyDown(actionKeys[i]))
                RestartAction(i);
        if (Input.GetKeyDown(KeyCode.Mouse0))
            RestartAction(0);

        Vector2 move = Vector2.zero;
        for (int i = 0; i < 4; ++i)
        {
            if (!Input.GetKey(moveKeys[i]))
                continue;
            Vector3 f = transform.forward;
            var forward2 = new Vector2(f.x, f.z);
            var right2 = new Vector2(f.z, -f.x);
            Vector2 direction = i < 2 ? forward2 : right2;
            // Forward and right add, back and left subtract.
            if (i == 0 || i == 3)
                move += direction * step;
            else
                move -= direction * step;
            animation.CrossFade(moveClips[i].name);
        }
        if (Mathf.Abs(move.x) > MoveThreshold || Mathf.Abs(move.y) > MoveThreshold)
        {
            if (turnToMove)
            {
                Vector3 f = transform.forward;
                Vector2 v = Vector2.Lerp(new Vector2(f.x, f.z), move, TurnBlend);
                transform.forward = new Vector3(v.x, f.y, v.y);
            }
            transform.position += new Vector3(move.x, 0.0f, move.y) * step;
        }
        else
            animation.CrossFade(idleClip.name);

        if (cameraRig != null)
        {
            Transform rig = cameraRig.transform;
            Vector3 e = rig.eulerAngles;
            e.x -= Input.GetAxis(PitchAxis) * turnSpeed;
            e.y += Input.GetAxis(YawAxis) * turnSpeed;
            e.x = Mathf.Clamp(e.x, MinPitch, MaxPitch);
            rig.eulerAngles = e;
            rig.position = cameraTarget.position - rig.forward * cameraDistance;
            if (!turnToMove)
            {
                Vector3 d = cameraTarget.position - rig.position;
                d.y = 0.0f;
                transform.forward = d;
            }
        }
    }

    // Reached by name through the engine's messages (an action clip's event, for one).
    public void CrossFadeOthers()
    {
        if (others == null)
            return;
        string clip = otherClips[selectedAction].name;
        for (int i = 0; i < others.Length; ++i)
        {
            GameObject other = others[i];
            if (other == null)
            {
                Debug.LogWarning("KeyAnimationPlayer " + name + ": others[" + i + "] is empty; skipped");
                continue;
            }
            Animation animated = other.animation;
            if (animated != null && animated[clip] != null)
                animated.CrossFade(clip);
        }
    }
}
