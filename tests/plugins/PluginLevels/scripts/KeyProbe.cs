using ZentroEngine;

// The character level's probe, beside the KeyAnimationPlayer: after the player's update each frame
// it logs "[keys] frame F x X z Z pitch P yaw Y action A idle I forward W back B action1 T" (the
// character's ground position, the camera rig's Euler angles, the selected action, whether the idle
// and movement states play, and action clip 1's time), and quits at frame 110. At its start it asks
// the player to cross-fade a list of others whose only entry is empty, and logs "[keys] cross-fade
// over an empty other done" once that returns.
public class KeyProbe : MonoBehaviour
{
    KeyAnimationPlayer m_Player;

    void Start()
    {
        m_Player = GetComponent<KeyAnimationPlayer>();
        m_Player.others = new GameObject[] { null };
        m_Player.otherClips = m_Player.actionClips;
        m_Player.CrossFadeOthers();
        m_Player.others = null;
        Debug.Log("[keys] cross-fade over an empty other done");
    }

    void LateUpdate()
    {
        Vector3 p = transform.position;
        Vector3 e = m_Player.cameraRig.transform.eulerAngles;
        Animation animated = animation;
        Debug.Log("[keys] frame " + Time.frameCount + " x " + p.x.ToString("R") + " z " + p.z.ToString("R") + " pitch " +
                  e.x.ToString("R") + " yaw " + e.y.ToString("R") + " action " + m_Player.selectedAction + " idle " +
                  animated.IsPlaying("Idle") + " forward " + animated.IsPlaying("Forward") + " back " +
                  animated.IsPlaying("Back") + " action1 " + animated["Action1"].time.ToString("R"));
        if (Time.frameCount >= 110)
            Application.Quit();
    }
}
