using System.Collections.Generic;
using ZentroEngine;

// The match harness's driver, on the level's named object: it does what the online controller's
// start does without a client (the match state made and set up at team anchor A, the current
// actor set, the state ticked each frame; the units are the room owner's, and there is no room), and on a timetable
// writes the move vector into the movement driver's input and the secondary codes into the
// character's status, as the match screen's touch handling would. Every change of the
// character's states is written to the log ("trace: ..."), with the screenshots it asks for.
public class MatchDriver : MonoBehaviour
{
    // One timetable entry: at `time` seconds after the set-up, what to write.
    public class Entry
    {
        public float time;
        public string action;
        public Vector3 move;
        public int code;

        public Entry(float time, string action, Vector3 move, int code)
        {
            this.time = time;
            this.action = action;
            this.move = move;
            this.code = code;
        }
    }

    public int mode;
    public string nextLevel = "";
    public bool fullTimetable = true;

    readonly List<Entry> timetable = new List<Entry>();
    int nextEntry;
    const int kFramesBetweenEntries = 3;
    int framesSinceEntry = kFramesBetweenEntries;
    float startTime;
    Vector3 anchor;
    bool threw;
    float lateBy;
    PlayerCharacter player;
    MatchState state;
    string lastPrimary = "";
    string lastSecondary = "";
    int lastPrimaryCode = -1;
    bool done;
    // The steepest angles, in degrees, between the gun's aim (muzzle minus rear point) and level,
    // and between it and the soldier's facing, over the frames it aims or fires.
    float aimPitch;
    float aimTurn;
    int aimFrames;
    int fireClipFrames;

    void Start()
    {
        GameDataHub hub = GameDataHub.Instance;
        hub.Settings.GetSettings().mode = mode;
        state = (MatchState)hub.CreateNetState();
        Vector3 at = TeamAnchorA.Instance.GetPosition();
        anchor = at;
        state.Setup(null, at, Quaternion.identity);
        player = (PlayerCharacter)state.Context.character;
        NetGameController.instance.currentActor = player;
        // The character's own gun has no fire clip: on the last level the soldier holds a submachine gun,
        // whose rifle fire clip plays at every shot.
        if (mode == 2)
            HoldRifle();
        startTime = Time.time;
        Trace("spawn " + player.GetProfile().name + " mode " + mode + " scene " +
              (state.Context.modeScene != null ? state.Context.modeScene.GetType().Name : "none") +
              " at " + Format(at) + " weapon " + (player.GetProfile().currentWeapon != null ? player.GetProfile().currentWeapon.GetType().Name : "none"));
        Trace("soldier " + Missing(player.GetView().model));
        if (fullTimetable)
        {
            Add(0.4f, "move", new Vector3(1, 0, 0), 0);      // right of the facing: code 3
            Add(0.9f, "move", new Vector3(-1, 0, 0), 0);     // left: code 2
            Add(1.4f, "move", new Vector3(1, 0, 1), 0);      // 45 degrees off the facing: code 4
            Add(1.9f, "move", new Vector3(-1, 0, -1), 0);    // 135 degrees: code 5
            Add(2.4f, "move", Vector3.zero, 0);              // nothing written
            Add(2.7f, "primary", Vector3.zero, 1);           // released: idle
            Add(3.0f, "secondary", Vector3.zero, 1);         // fire
            Add(3.5f, "shot", Vector3.zero, 0);
            Add(4.2f, "secondary", Vector3.zero, 2);         // reload
            Add(5.6f, "secondary", Vector3.zero, 4);         // throw
            Add(6.9f, "shot", Vector3.zero, 0);
            Add(8.5f, "end", Vector3.zero, 0);
        }
        else
        {
            Add(0.3f, "move", new Vector3(1, 0, 0), 0);
            Add(1.0f, "primary", Vector3.zero, 1);
            Add(1.2f, "secondary", Vector3.zero, 1);
            Add(1.7f, "shot", Vector3.zero, 0);
            Add(2.2f, "end", Vector3.zero, 0);
        }
    }

    void HoldRifle()
    {
        GunBehaviourBase own = player.GetProfile().currentWeapon;
        if (own != null)
            own.Detach();
        GunBehaviour rifle = GunBehaviourFactory.Instance.Create(false, (Gun_Type)25);
        rifle.Setup(player, player.GetView().modelTransform.position, player.GetView().modelTransform.rotation);
        rifle.GetRig().modelTransform.parent = player.GetView().modelTransform.Find(CombatNames.HandBonePath);
        rifle.Attach();
        player.GetProfile().currentWeapon = rifle;
    }

    // What the soldier the match spawned lacks of what the combat code finds on it (its vitals and
    // layer the spawn sees to itself): "complete" when nothing.
    static string Missing(GameObject model)
    {
        var missing = new List<string>();
        var names = new List<string> { CombatNames.IdleClip, CombatNames.ThrowClip };
        names.AddRange(CombatNames.MoveClips);
        foreach (int kind in new[] { 1, 2, 3, 4 })
            foreach (string clip in new[] { "die", "buff", "dash", "upper_idle", "upper_move", "fire", "reload", "melee" })
                names.Add(CombatNames.OfKind(clip, kind));
        Animation animation = model.GetComponent<Animation>();
        foreach (string name in names)
            if (animation == null || animation[name] == null)
                missing.Add("clip " + name);
        foreach (string path in new[] { CombatNames.HandBonePath, CombatNames.UpperBodyBonePath, CombatNames.ThrowBonePath,
                                        CombatNames.BodyChild, CombatNames.HealEffectChild, CombatNames.RespawnEffectChild,
                                        CombatNames.HitEffectChild })
            if (model.transform.Find(path) == null)
                missing.Add("child " + path);
        if (model.GetComponent<CharacterController>() == null)
            missing.Add("CharacterController");
        return missing.Count == 0 ? "complete" : "lacks " + string.Join(", ", missing.ToArray());
    }

    void Add(float time, string action, Vector3 move, int code) { timetable.Add(new Entry(time, action, move, code)); }

    // With MATCH_FRAME_SECONDS set, every frame lasts at least that long (a slow device's frames):
    // the driver sleeps out the rest of each one.
    readonly System.Diagnostics.Stopwatch frameClock = System.Diagnostics.Stopwatch.StartNew();
    static readonly float s_FrameSeconds = FrameSecondsSetting();

    static float FrameSecondsSetting()
    {
        string text = System.Environment.GetEnvironmentVariable("MATCH_FRAME_SECONDS");
        float seconds;
        return text != null && float.TryParse(text, System.Globalization.NumberStyles.Float,
                                               System.Globalization.CultureInfo.InvariantCulture, out seconds) ? seconds : 0.0f;
    }

    void LateUpdate()
    {
        if (s_FrameSeconds <= 0.0f)
            return;
        int rest = (int)(s_FrameSeconds * 1000.0f - frameClock.ElapsedMilliseconds);
        if (rest > 0)
            System.Threading.Thread.Sleep(rest);
        frameClock.Reset();
        frameClock.Start();
    }

    void Update()
    {
        if (done || player == null)
            return;
        GameDataHub.Instance.TickNetState();
        // One entry a frame, and a few frames after the one before, so that a long frame on a loaded
        // machine cannot run two writes before the states answer the first. An entry that runs late
        // moves the rest of the timetable on by as much: each entry comes at least its time's distance
        // after the one before, so a move lasts as long and a screenshot comes as long after the
        // throw it shows, whatever the frames' lengths.
        float elapsed = Time.time - startTime;
        ++framesSinceEntry;
        if (nextEntry < timetable.Count && timetable[nextEntry].time + lateBy <= elapsed && framesSinceEntry >= kFramesBetweenEntries &&
            Ready(timetable[nextEntry]))
        {
            lateBy = elapsed - timetable[nextEntry].time;
            Run(timetable[nextEntry++]);
            framesSinceEntry = 0;
        }
        Observe();
    }

    // A screenshot after a throw shows the grenade's blast: it waits for the grenade to go off,
    // whose fuse runs from a moment of the throw that a frame's length moves, and for the follow
    // camera to be back from the blast's random shake, within a hundredth of a unit of where it
    // follows the soldier from (so that two runs' screenshots show one view).
    bool Ready(Entry entry)
    {
        if (entry.action != "shot" || !threw)
            return true;
        if (player.GetView().explosion == null)
            return false;
        MatchContext match = MatchContext.Current();
        FollowCameraBase follow = match != null ? match.followCamera : null;
        if (follow == null || follow.cameraTransform == null)
            return true;
        Vector3 rest = player.GetView().modelTransform.position + follow.currentOffset;
        return !follow.Shaking && (follow.cameraTransform.position - rest).magnitude < 0.01f;
    }

    void Run(Entry entry)
    {
        CharacterStatus status = player.GetStatus();
        switch (entry.action)
        {
            case "move":
                var driver = player.GetView().model.GetComponent<PlayerMoveDriver>();
                driver.Input.move = entry.move;
                Trace("write move " + Format(entry.move));
                break;
            case "primary":
                PlayerMoveDriver moving = player.GetView().model.GetComponent<PlayerMoveDriver>();
                moving.Input.move = Vector3.zero;
                status.PrimaryStateCode = entry.code;
                Trace("write primary " + entry.code);
                BackToAnchor();
                break;
            case "secondary":
                status.SecondaryStateCode = entry.code;
                threw |= entry.code == 4;
                Trace("write secondary " + entry.code);
                break;
            case "shot":
                string name = "match-" + mode + "-" + (int)(entry.time * 10) + ".png";
                Application.CaptureScreenshot(name);
                Trace("screenshot " + name + " soldier " + Format(player.GetView().modelTransform.position) +
                      " camera " + Format(Camera.main.transform.position));
                break;
            case "end":
                done = true;
                Trace("end mode " + mode + " health " + player.GetProfile().health);
                Trace(string.Format(System.Globalization.CultureInfo.InvariantCulture,
                                    "aim over {0} frames ({1} in the fire clip) at most {2:F2} degrees off level, {3:F2} off the facing",
                                    aimFrames, fireClipFrames, aimPitch, aimTurn));
                if (nextLevel != "")
                    Application.LoadLevel(nextLevel);
                else
                    Application.Quit();
                break;
        }
    }

    // The moves leave the soldier where their lengths in frames carried it, which differs with the
    // frame rate (a long frame's way can leave a crate in its line of fire, and two runs' screenshots
    // show different views): once they are over, the soldier steps back to the anchor it was set up
    // at, from where it fires at the dummy ahead.
    void BackToAnchor()
    {
        player.GetView().modelTransform.position = anchor;
        Trace("back at " + Format(player.GetView().modelTransform.position));
    }

    // The state trace: each change of the current states, and each primary code the movement
    // driver writes.
    void Observe()
    {
        CharacterStatus status = player.GetStatus();
        if (status.PrimaryStateCode != lastPrimaryCode)
        {
            lastPrimaryCode = status.PrimaryStateCode;
            Trace("primary code " + lastPrimaryCode);
        }
        string primary = player.GetCurrentPrimary() != null ? player.GetCurrentPrimary().GetType().Name : "none";
        string secondary = player.GetCurrentSecondary() != null ? player.GetCurrentSecondary().GetType().Name : "none";
        if (primary != lastPrimary)
        {
            lastPrimary = primary;
            Trace("primary " + primary);
        }
        if (secondary != lastSecondary)
        {
            lastSecondary = secondary;
            GunBehaviourBase weapon = player.GetProfile().currentWeapon;
            Trace("secondary " + secondary + (weapon != null ? " rounds " + weapon.GetState().rounds : ""));
        }
        if (secondary == "AimState" || secondary == "FireState")
            MeasureAim();
    }

    // The gun fires along its barrel as the clips pose it: standing, moving or in its fire clip,
    // the barrel stays level and along the facing, so a shot aimed at a soldier reaches its height.
    void MeasureAim()
    {
        GunBehaviourBase weapon = player.GetProfile().currentWeapon;
        GunRig rig = weapon != null ? weapon.GetRig() : null;
        if (rig == null || rig.muzzlePoint == null || rig.rearPoint == null)
            return;
        Vector3 aim = (rig.muzzlePoint.position - rig.rearPoint.position).normalized;
        Vector3 facing = player.GetView().modelTransform.forward;
        var flat = new Vector3(aim.x, 0, aim.z);
        aimPitch = Mathf.Max(aimPitch, Mathf.Abs(Mathf.Atan2(aim.y, flat.magnitude)) * 57.29578f);
        aimTurn = Mathf.Max(aimTurn, Vector3.Angle(flat, new Vector3(facing.x, 0, facing.z)));
        ++aimFrames;
        if (player.IsPlaying(player.GetAnimationName(1)))
            ++fireClipFrames;
    }

    void Trace(string line)
    {
        Debug.Log(string.Format(System.Globalization.CultureInfo.InvariantCulture, "trace: {0:F2} {1}",
                                Time.time - startTime, line));
    }

    static string Format(Vector3 v)
    {
        return string.Format(System.Globalization.CultureInfo.InvariantCulture, "({0:F2}, {1:F2}, {2:F2})", v.x, v.y, v.z);
    }
}
