using System.Globalization;
using QNetSdk;
using ZentroEngine;

// Lines, every frame, of the server time each clock reads and where the soldiers are, written only
// when the environment variable names it: two players' logs side by side show how far the drawn
// soldiers lag their players and how far the clocks are apart.
public static class SyncTrace
{
    public const string Variable = "EMBERLINE_SYNC_TRACE";
    static int enabled = -1;

    public static bool On
    {
        get
        {
            if (enabled < 0)
                enabled = string.IsNullOrEmpty(System.Environment.GetEnvironmentVariable(Variable)) ? 0 : 1;
            return enabled == 1;
        }
    }

    public static void Write(string what, params object[] values)
    {
        // The wall clock's milliseconds, which every process of the machine shares, let two logs be
        // laid side by side.
        double wall = (System.DateTime.UtcNow - new System.DateTime(1970, 1, 1)).TotalMilliseconds;
        Debug.Log("Sync: " + string.Format(CultureInfo.InvariantCulture, what, values) +
                  string.Format(CultureInfo.InvariantCulture, ", wall {0:F1}", wall));
    }

    public static string At(Vector3 v)
    {
        return string.Format(CultureInfo.InvariantCulture, "({0:F3}, {1:F3}, {2:F3})", v.x, v.y, v.z);
    }
}

// On a remote character's model: the last 20 position states received (newest first). The model
// is shown a little in the past, between the two states around now minus the back time, which
// follows both sides' round trips and how late the states came; with only older states it stands
// at the newest.
public class NetTransformInterpolator : MonoBehaviour
{
    public enum InterpolationMode
    {
        Interpolation = 0,
        Extrapolation = 1,
    }

    public const int Capacity = 20;
    public const string OutOfOrderLine = "Position states out of order";
    // How far past the round trips' back time a state may come and still count as late rather than
    // as a pause of its sender (a defeat, a stalled device), which the back time does not follow.
    public const double LatenessLimit = 500.0;

    public PositionState[] states = new PositionState[Capacity];
    public RemoteCharacterActor actor;
    public InterpolationMode mode = InterpolationMode.Interpolation;
    public double backTime = 200.0;
    public float extrapolationLimit = 1000.0f;
    public bool taking;
    public int count;
    public Vector3 upVector = new Vector3(0, 1, 0);
    public float spare;
    // For the last Capacity frames that brought a newer state: how long after the state before it
    // that frame came (ms of server time), the back time that frame needed to have a state newer
    // than the interpolation time in every frame before it (newest first).
    public double[] lateness = new double[Capacity];
    public int latenessCount;
    double newestSeen = double.NegativeInfinity;

    public void SetActor(RemoteCharacterActor owner) { actor = owner; }
    public void Activate() { taking = true; }
    public float GetSpare() { return spare; }

    public void AddState(PositionState state)
    {
        if (!taking)
            return;
        for (int i = Capacity - 1; i >= 1; --i)
            states[i] = states[i - 1];
        states[0] = state;
        count = Mathf.Min(count + 1, Capacity);
        for (int i = 0; i < count - 1; ++i)
            if (states[i].Time < states[i + 1].Time)
                Debug.Log(OutOfOrderLine);
    }

    static LatencyMonitor Monitor
    {
        get
        {
            NetGameController controller = NetGameController.instance;
            return controller != null ? controller.onlinePlayer.latency : null;
        }
    }

    // The delay behind the server clock: the mean of the two sides' round trips, in steps, plus
    // 200 ms, or the longest lateness of the recent states where that is more. A sender's slow
    // frames space its states further apart than five a second and a busy machine hands them over
    // later than its round trips say: with a back time shorter than that the interpolation time
    // passes the newest state, the model stands still and then jumps.
    public void UpdateBackTime()
    {
        LatencyMonitor monitor = Monitor;
        if (monitor == null)
            return;
        double r = monitor.AverageRoundTrip();
        if (count > 0)
            r += states[0].RoundTrip;
        r *= 0.5;
        double bucket = r < 50 ? 50 : r < 100 ? 100 : r < 200 ? 200 : r < 400 ? 400 : r < 600 ? 600 : r;
        backTime = bucket + 200.0;
        double late = 0.0;
        for (int i = 0; i < latenessCount; ++i)
            if (lateness[i] <= backTime + LatenessLimit)
                late = System.Math.Max(late, lateness[i]);
        backTime = System.Math.Max(backTime, late);
    }

    // A frame that finds a state newer than any before keeps how long after the newest before it
    // it came.
    void NoteLateness(double now)
    {
        if (count == 0 || !(states[0].Time > newestSeen))
            return;
        if (!double.IsNegativeInfinity(newestSeen))
        {
            for (int i = Capacity - 1; i >= 1; --i)
                lateness[i] = lateness[i - 1];
            lateness[0] = now - newestSeen;
            latenessCount = Mathf.Min(latenessCount + 1, Capacity);
        }
        newestSeen = states[0].Time;
    }

    // In a match with a client the controller moves the model right after it has taken the frame's
    // states (so that a state that came this frame is used this frame); otherwise it moves here.
    void Update()
    {
        NetGameController controller = NetGameController.instance;
        if (controller == null || !controller.HasClient)
            Follow();
    }

    public void Follow()
    {
        // Without the match's controller (torn down at the match's end, before the level changes)
        // there is no server clock to follow: the model holds still.
        LatencyMonitor monitor = Monitor;
        if (!taking || actor == null || actor.IsDead() || count == 0 || monitor == null)
            return;
        UpdateBackTime();
        Step(monitor.GetServerTime(), Time.deltaTime);
    }

    // One frame's movement at the server time now.
    public void Step(double now, float frameTime)
    {
        NoteLateness(now);
        Transform moved = transform;
        double interpolationTime = now - backTime;
        if (mode == InterpolationMode.Interpolation && states[0].Time > interpolationTime)
        {
            int i = 0;
            while (i < count && states[i].Time > interpolationTime)
                ++i;
            if (i >= count)
                i = count - 1;
            PositionState newer = states[Mathf.Max(i - 1, 0)];
            PositionState older = states[i];
            double length = newer.Time - older.Time;
            float t = 0.0f;
            if (length > 0.0001)
                t = (float)((interpolationTime - older.Time) / length);
            // The model stands where the states put it at the interpolation time. Easing toward
            // that place by a sixth of the distance a second held a walking soldier (a unit
            // between two states) seconds behind its player.
            moved.position = Vector3.Lerp(older.Position, newer.Position, t);
            moved.rotation = Quaternion.Slerp(older.YawRotation, newer.YawRotation, t);
            return;
        }
        float age = (float)(now - states[0].Time) / 1000.0f;
        if (mode == InterpolationMode.Extrapolation && count > 1 && age < extrapolationLimit)
        {
            Vector3 direction = (states[0].Position - states[1].Position).normalized;
            float distance = Vector3.Distance(states[0].Position, states[1].Position);
            float dt = (float)(states[0].Time - states[1].Time) / 1000.0f;
            if (Mathf.Approximately(distance, 0.0f) || Mathf.Approximately(dt, 0.0f))
            {
                moved.position = states[0].Position;
                moved.rotation = states[0].YawRotation;
                return;
            }
            float speed = distance / dt;
            Vector3 predicted = states[0].Position + direction * age * speed;
            moved.position = Vector3.Lerp(moved.position, predicted, frameTime * speed);
            moved.rotation = states[0].YawRotation;
            return;
        }
        // Every state is older than the interpolation time: the model stands at the newest.
        moved.position = states[0].Position;
        moved.rotation = states[0].YawRotation;
    }
}

// On a remote character's model: hands each received position state to the interpolator, or
// places the model directly without one.
public class NetPositionReceiver : MonoBehaviour
{
    public Transform cachedTransform;
    public NetTransformInterpolator interpolator;

    void Start()
    {
        cachedTransform = transform;
        interpolator = GetComponent<NetTransformInterpolator>();
        if (interpolator != null)
            interpolator.Activate();
    }

    public void ApplyState(PositionState state)
    {
        if (cachedTransform == null)
            Start();
        if (interpolator != null)
        {
            interpolator.AddState(state);
            return;
        }
        cachedTransform.position = state.Position;
        cachedTransform.localEulerAngles = state.YawVector;
    }

    void Update() { }
}

// On the local character's model: five times a second its position, heading and state code as
// game message 6 to the room.
public class NetPositionSender : MonoBehaviour
{
    public static float SendInterval;
    // A change of ground speed (units a second) that is sent at once, unless a state went out in
    // the frame before.
    public const float VelocityChange = 1.0f;

    public CharacterActor owner;
    public PositionState lastState;
    public float timer = 100.0f;
    public bool sending;
    Vector3 lastPlace;
    Vector3 lastVelocity;
    Vector3 sentVelocity;
    bool placed;
    // The step time of the frame before (ms), and, in the frame a soldier stops, that time: it has
    // stood where it stands since then (-1 otherwise).
    double lastSettled = -1.0;
    double stoppedSince = -1.0;

    static NetPositionSender()
    {
        SendInterval = 0.2f;
    }

    public void SetOwner(CharacterActor character) { owner = character; }
    public void StartSending() { sending = true; }

    public PositionState BuildState()
    {
        PositionState state = PositionState.FromTransform(owner.GetView().modelTransform);
        lastState = state;
        NetGameController controller = NetGameController.instance;
        // The place is the one the match's last step left, stamped with the time of that step; a
        // soldier that has just stopped has stood there since the step before.
        double settled = controller.settledAt >= 0.0 ? controller.settledAt : controller.onlinePlayer.latency.GetServerTime();
        state.Time = stoppedSince >= 0.0 ? stoppedSince : settled;
        state.RoundTrip = controller.onlinePlayer.latency.AverageRoundTrip();
        return state;
    }

    public int GetStateCode() { return owner.GetStatus().PrimaryStateCode; }

    // A match with a client sends the state after its step (NetGameController); without one the
    // sender sends in its Update.
    void Update()
    {
        NetGameController controller = NetGameController.instance;
        if (sending && (controller == null || !controller.HasClient))
            SendIfDue();
    }

    // Whether the soldier's ground velocity differs by more than VelocityChange from the one it had
    // when the last state went out: it started, stopped or turned (at once, or little by little
    // along a curve). A state sent then puts the change among the states, where the other players'
    // interpolation meets it on time: between two states 0.2 s apart a stop would be drawn as a
    // slowing down that ends up to 0.2 s late, and a curve as its chord.
    bool VelocityChanged()
    {
        Transform model = owner != null ? owner.GetView().modelTransform : null;
        float frame = Time.deltaTime;
        if (model == null || !(frame > 0.0f))
            return false;
        Vector3 at = model.position;
        Vector3 velocity = (at - lastPlace) / frame;
        velocity.y = 0.0f;
        bool changed = placed && (velocity - sentVelocity).magnitude > VelocityChange;
        NetGameController controller = NetGameController.instance;
        double settled = controller != null ? controller.settledAt : -1.0;
        bool stopped = velocity.magnitude == 0.0f && lastVelocity.magnitude > 0.0f;
        stoppedSince = changed && stopped && lastSettled >= 0.0 ? lastSettled : -1.0;
        lastSettled = settled;
        lastPlace = at;
        lastVelocity = velocity;
        placed = true;
        return changed;
    }

    public void SendIfDue()
    {
        bool changed = VelocityChanged();
        if (timer >= SendInterval || (changed && timer > 0.0f))
        {
            NetGameController controller = NetGameController.instance;
            if (controller != null && owner != null && owner.GetView().modelTransform != null)
                controller.SendGameMessage(MatchPayloads.State(GetStateCode(), BuildState()));
            sentVelocity = lastVelocity;
            timer = 0.0f;
        }
        else
        {
            timer += Time.deltaTime;
        }
    }
}

// On the local character's model: each change of the action code, the loadout number and the
// health is reported as a user variable.
public class NetStateReporter : MonoBehaviour
{
    public CharacterActor owner;
    public NetGameController controller;
    public bool reporting;
    public int lastActionCode;
    public float lastHealth;
    public int lastLoadoutNumber;

    public void SetOwner(CharacterActor character) { owner = character; }
    public void BindController() { controller = NetGameController.instance; }
    public void Enable() { reporting = true; }

    void Update()
    {
        if (!reporting || owner == null || controller == null)
            return;
        CheckActionCode();
        CheckLoadoutNumber();
        CheckHealth();
    }

    public void CheckActionCode()
    {
        int code = owner.GetStatus().SecondaryStateCode;
        if (code == lastActionCode)
            return;
        lastActionCode = code;
        controller.ReportActionCode(code);
    }

    public void CheckLoadoutNumber()
    {
        int number = owner.GetProfile().watchedValue;
        if (number == lastLoadoutNumber)
            return;
        lastLoadoutNumber = number;
        controller.ReportLoadoutNumber(number);
    }

    public void CheckHealth()
    {
        float health = owner.GetStatus().rating;
        if (health == lastHealth)
            return;
        lastHealth = health;
        controller.ReportHealth(health);
    }
}
