// The online match state that the global data object makes for the match kind: its record getter,
// per-frame step, release and set-up. The match rules and the online states fill in the classes.
public abstract class MatchStateBase
{
    public abstract object GetContext();
    public abstract void Tick(float deltaTime);
    public abstract void Cleanup();
    public abstract void Setup();
}

// The basic online match (match kind 0).
public class NetBasicMatchState : MatchStateBase
{
    public override object GetContext() { return null; }
    public override void Tick(float deltaTime) { }
    public override void Cleanup() { }
    public override void Setup() { }
}

// The flag match (match kind 1).
public class NetFlagMatchState : MatchStateBase
{
    public override object GetContext() { return null; }
    public override void Tick(float deltaTime) { }
    public override void Cleanup() { }
    public override void Setup() { }
}
