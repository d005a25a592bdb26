// The online match state that the global data object makes for the match kind: its record getter,
// per-frame step, release and set-up. The match rules and the online states fill in the classes.
public abstract class MatchStateBase
{
    public abstract object GetContext();
    public abstract void Tick(float deltaTime);
    public abstract void Cleanup();
    public abstract void Setup();
}

// The local player's record of a match: its character, and the match's follow camera.
public class LocalPlayerRecord
{
    public Player player;
    public object scene;
    public FollowCameraBase followCamera;
}

// A match: the local player's record. The online matches fill in the rules.
public class MatchState : MatchStateBase
{
    protected LocalPlayerRecord local = new LocalPlayerRecord();

    public override object GetContext() { return local; }
    public LocalPlayerRecord Local { get { return local; } }
    public override void Tick(float deltaTime) { }
    public override void Cleanup() { }
    public override void Setup() { }
}

// The basic online match (match kind 0).
public class NetBasicMatchState : MatchState
{
}

// The flag match (match kind 1).
public class NetFlagMatchState : MatchState
{
}
