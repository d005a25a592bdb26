using System.Collections.Generic;
using ZentroEngine;

// The scene objects and numbers of a destructible unit.
public class UnitContext
{
    public const string DebrisPath = "Combat/UnitDebris";

    public GameObject unitObject;
    public UnitParts parts;
    public Renderer renderer;
    public Collider collider;
    public Animation animation;
    public GameObject debris;
    public string name = "";
    public int index;
    public int hitPoints = 200;
    public int stateCode;

    public UnitContext()
    {
        debris = (GameObject)Object.Instantiate(Resources.Load(DebrisPath));
    }
}

public class UnitStateSet
{
    public UnitState[] states = { new UnitIntactState(), new UnitDestroyedState(), new UnitDropState(), new UnitBonusDropState() };
}

// A destructible unit: intact, destroyed, dropping its pickups or its bonus pickups.
public class UnitStateMachine
{
    public const string PartsChild = "Parts";

    UnitState current;
    readonly UnitStateSet stateSet = new UnitStateSet();
    readonly UnitContext context = new UnitContext();

    public UnitContext GetContext() { return context; }
    public UnitState Current { get { return current; } }
    public UnitStateSet States { get { return stateSet; } }

    public void Bind(string name, GameObject unitObject, int stateCode, int index, int hitPoints)
    {
        context.name = name;
        context.index = index;
        context.hitPoints = hitPoints;
        context.unitObject = unitObject;
        unitObject.SetActiveRecursively(true);
        unitObject.name = name;
        Transform partsChild = unitObject.transform.FindChild(PartsChild);
        if (partsChild == null)
            throw new System.InvalidOperationException("Units: '" + name + "' has no child '" + PartsChild + "'");
        context.parts = partsChild.GetComponent<UnitParts>();
        context.parts.unit = this;
        // Its pickups were switched on with the unit object: those not released go again (their
        // own start may have hidden them before this binding), and all carry the unit's names,
        // the same on every device, which the server arbitrates their claims by.
        context.parts.NamePickups();
        context.parts.HideIdlePickups();
        context.collider = partsChild.GetComponent<Collider>();
        context.renderer = partsChild.GetComponent<Renderer>();
        context.animation = unitObject.GetComponent<Animation>();
        context.debris.transform.position = unitObject.transform.position;
        context.debris.SetActiveRecursively(false);
        context.stateCode = stateCode;
        SelectState();
    }

    public void SelectState()
    {
        int code = context.stateCode;
        if (code < 0 || code > 3)
            return;
        ChangeState(stateSet.states[code]);
    }

    public void ChangeState(UnitState next)
    {
        if (next == current || next == null)
            return;
        if (current != null)
            current.Exit(this);
        current = next;
        next.Enter(this);
    }

    // The frame goes to the current state, whose hooks move a destroyed unit on.
    public void Tick(float deltaTime)
    {
        if (current != null)
            current.Update(this, deltaTime);
    }
}

public abstract class UnitState
{
    public const string IdleClip = "unit_idle";

    public virtual void Enter(UnitStateMachine unit) { }
    public virtual void Exit(UnitStateMachine unit) { }
    public virtual void Update(UnitStateMachine unit, float deltaTime) { }
    public virtual void Notify(UnitStateMachine unit) { }

    protected static void ShowIntact(UnitStateMachine unit)
    {
        UnitContext c = unit.GetContext();
        if (c.renderer != null)
            c.renderer.enabled = true;
        if (c.collider != null)
            c.collider.enabled = true;
        c.hitPoints = 200;
        if (c.animation != null && c.animation[IdleClip] != null)
        {
            c.animation[IdleClip].wrapMode = WrapMode.Loop;
            c.animation.Play(IdleClip);
        }
        c.parts.ShowParts();
    }

    protected static void ShowDestroyed(UnitStateMachine unit)
    {
        UnitContext c = unit.GetContext();
        if (c.renderer != null)
            c.renderer.enabled = false;
        if (c.collider != null)
            c.collider.enabled = false;
        c.parts.HideParts();
        c.debris.SetActiveRecursively(true);
    }

    protected static void HideDebris(UnitStateMachine unit)
    {
        unit.GetContext().debris.SetActiveRecursively(false);
    }
}

public class UnitIntactState : UnitState
{
    public override void Enter(UnitStateMachine unit) { ShowIntact(unit); }

    public override void Update(UnitStateMachine unit, float deltaTime)
    {
        if (unit.GetContext().stateCode == 1)
            unit.SelectState();
    }
}

public class UnitDestroyedState : UnitState
{
    public float elapsed;

    public override void Enter(UnitStateMachine unit) { ShowDestroyed(unit); }

    public override void Update(UnitStateMachine unit, float deltaTime)
    {
        elapsed += deltaTime;
        if (elapsed <= 0.35f)
            return;
        elapsed = 0.0f;
        int r = Random.Range(1, 11);
        unit.GetContext().stateCode = r == 1 ? 3 : 2;
        unit.SelectState();
    }
}

public abstract class UnitDropStateBase : UnitState
{
    public float elapsed;
    public float timerStart;
    public bool timerRunning;
    public bool debrisHidden;

    // The pickups the state releases on entry.
    protected abstract List<GameObject> Pickups(UnitParts parts);

    public override void Enter(UnitStateMachine unit)
    {
        UnitParts parts = unit.GetContext().parts;
        parts.SetPickupsActive(Pickups(parts), true);
    }

    public override void Exit(UnitStateMachine unit) { debrisHidden = false; }

    public override void Update(UnitStateMachine unit, float deltaTime)
    {
        if (!debrisHidden)
        {
            elapsed += deltaTime;
            if (elapsed > 0.15f)
            {
                HideDebris(unit);
                timerRunning = true;
                timerStart = Time.time;
                debrisHidden = true;
            }
        }
        if (timerRunning && Time.time - timerStart > 25.0f)
        {
            timerStart = 1000.0f;
            timerRunning = false;
            unit.GetContext().stateCode = 0;
            unit.SelectState();
        }
    }
}

public class UnitDropState : UnitDropStateBase
{
    protected override List<GameObject> Pickups(UnitParts parts) { return parts.regularPickups; }
}

public class UnitBonusDropState : UnitDropStateBase
{
    protected override List<GameObject> Pickups(UnitParts parts) { return parts.bonusPickups; }
}

// The scene part of a unit: its intact parts, its pickups and its hit effect.
public class UnitParts : MonoBehaviour
{
    public const string HitEffectPath = "Combat/UnitHit";
    public const string BonusSuffix = "_bonus";
    public const string Separator = "_";

    public List<GameObject> parts = new List<GameObject>();
    public List<GameObject> regularPickups = new List<GameObject>();
    public List<GameObject> bonusPickups = new List<GameObject>();
    public UnitStateMachine unit;
    public GameObject hitEffect;

    void Awake()
    {
        Object effect = Resources.Load(HitEffectPath);
        if (effect == null)
            return;
        hitEffect = (GameObject)Object.Instantiate(effect);
        hitEffect.transform.position = transform.position;
        hitEffect.active = false;
    }

    // The pickups are named after their unit: the keys the online controller knows them by.
    void Start()
    {
        // A unit the match has not bound (an online match's units come from the room's owner)
        // names nothing yet.
        if (unit == null)
            return;
        NamePickups();
        SetPickupsActive(regularPickups, false);
        SetPickupsActive(bonusPickups, false);
    }

    public void NamePickups()
    {
        if (unit == null)
            return;
        string name = unit.GetContext().name;
        for (int i = 0; i < bonusPickups.Count; ++i)
        {
            GameObject bonus = bonusPickups[i];
            if (bonus.layer == 19)
                bonus.GetComponent<Pickup>().gameObject.name = name + BonusSuffix;
            else if (bonus.layer == 20)
                bonus.GetComponent<Pickup>().gameObject.name = name + Separator + i;
        }
        for (int i = 0; i < regularPickups.Count; ++i)
            regularPickups[i].name = name + Separator + i;
    }

    public void HideIdlePickups()
    {
        foreach (List<GameObject> pickups in new[] { regularPickups, bonusPickups })
            foreach (GameObject pickup in pickups)
            {
                Pickup behaviour = pickup.GetComponent<Pickup>();
                if (behaviour == null || !behaviour.released)
                    pickup.SetActiveRecursively(false);
            }
    }

    // The shots' hit message with its int damage.
    void OnHit(int amount) { ApplyDamage(amount); }

    public void ApplyDamage(int amount)
    {
        if (hitEffect != null)
            hitEffect.SetActiveRecursively(true);
        if (unit == null)
            return;
        UnitContext c = unit.GetContext();
        c.hitPoints -= amount;
        NetGameController controller = NetGameController.instance;
        if (controller != null && controller.IsCurrentSame() && c.hitPoints <= 0)
            c.stateCode = 1;
    }

    public void SetPickupsActive(List<GameObject> pickups, bool active)
    {
        foreach (GameObject pickup in pickups)
        {
            pickup.SetActiveRecursively(active);
            if (active)
                pickup.GetComponent<Pickup>().Activate(Time.time);
        }
    }

    public void ShowParts()
    {
        foreach (GameObject part in parts)
            part.SetActiveRecursively(true);
    }

    public void HideParts()
    {
        foreach (GameObject part in parts)
            part.SetActiveRecursively(false);
    }
}

// A pickup released by a unit: it times out after 20 s and is claimed by the local player
// walking within 0.8 units.
public class Pickup : MonoBehaviour
{
    public const string SpinClip = "pickup_spin";
    public const float ClaimDistanceSquared = 0.64000005f;

    public Animation spin;
    public float activationTime;
    public bool released;
    public bool claimed;

    void Awake() { spin = GetComponent<Animation>(); }

    void Start()
    {
        if (!released)
            gameObject.SetActiveRecursively(false);
    }

    public void Activate(float time)
    {
        activationTime = time;
        released = true;
        gameObject.SetActiveRecursively(true);
        if (spin != null && spin[SpinClip] != null)
        {
            spin[SpinClip].wrapMode = WrapMode.Loop;
            spin.Play(SpinClip);
        }
        if (NetGameController.instance != null)
            NetGameController.instance.RegisterPickup(gameObject.name, gameObject);
    }

    void Update()
    {
        if (!released)
            return;
        if (Time.time - activationTime > 20.0f)
        {
            Expire();
            return;
        }
        MatchContext local = MatchContext.Current();
        var player = local != null ? local.character as CharacterActor : null;
        if (player == null || claimed || player.GetView().modelTransform == null)
            return;
        Vector3 offset = player.GetView().modelTransform.position - transform.position;
        float squared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        if (squared <= ClaimDistanceSquared)
        {
            claimed = true;
            if (NetGameController.instance != null)
                NetGameController.instance.ReportPickup(gameObject.name);
        }
    }

    public void Expire()
    {
        activationTime = 1000.0f;
        released = false;
        claimed = false;
        gameObject.SetActiveRecursively(false);
    }

    public static void SetName(Object target, string name) { target.name = name; }
}
