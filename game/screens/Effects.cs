using System.Collections.Generic;
using ZentroEngine;

// Restarts the effect components under an object: its legacy emitters and particle systems.
public static class EffectRestart
{
    public static void Under(GameObject holder)
    {
        if (holder == null)
            return;
        foreach (ParticleEmitter emitter in holder.GetComponentsInChildren<ParticleEmitter>(true))
        {
            emitter.ClearParticles();
            emitter.emit = true;
        }
        foreach (ParticleSystem system in holder.GetComponentsInChildren<ParticleSystem>(true))
        {
            system.Clear(true);
            system.enableEmission = true;
        }
    }

    public static void ClearUnder(GameObject holder)
    {
        foreach (ParticleSystem system in holder.GetComponentsInChildren<ParticleSystem>(true))
            system.Clear(true);
        foreach (ParticleEmitter emitter in holder.GetComponentsInChildren<ParticleEmitter>(true))
            emitter.ClearParticles();
    }
}

// Pre-made copies of an effect: Spawn takes the first inactive copy (or makes one more), Update
// hides the copies older than the lifetime. A copy is shown and hidden with all of its children:
// a child draws and collides by its own flag, so a shot's pellets would otherwise outlive their shot,
// and a pellet that switched itself off on a hit would stay off in every later use of the copy.
public class EffectPool
{
    GameObject prefab;
    float lifetime;
    GameObject container;
    List<GameObject> copies;
    readonly Dictionary<GameObject, float> spawnTimes = new Dictionary<GameObject, float>();
    readonly HashSet<GameObject> live = new HashSet<GameObject>();

    public void Init(string containerName, GameObject prefab, int count, float lifetime)
    {
        this.prefab = prefab;
        this.lifetime = lifetime;
        container = new GameObject(containerName);
        copies = new List<GameObject>(count);
        for (int i = 0; i < count; ++i)
            MakeCopy();
    }

    GameObject MakeCopy()
    {
        var copy = (GameObject)Object.Instantiate(prefab);
        SetTreeActive(copy, false);
        copy.transform.parent = container.transform;
        copies.Add(copy);
        return copy;
    }

    // The copy and every object under it, each switched by its own flag: an object already in the
    // state is left alone (its components do not hear of an activation twice), as for the root alone.
    static void SetTreeActive(GameObject copy, bool active)
    {
        foreach (Transform part in copy.GetComponentsInChildren<Transform>(true))
            part.gameObject.active = active;
    }

    public List<GameObject> Copies { get { return copies; } }
    public GameObject Container { get { return container; } }

    public GameObject Spawn(Vector3 position, Vector3 direction)
    {
        GameObject chosen = null;
        foreach (GameObject copy in copies)
            if (!copy.active)
            {
                chosen = copy;
                break;
            }
        if (chosen == null)
            chosen = MakeCopy();
        chosen.transform.position = position;
        if (direction != Vector3.zero)
            chosen.transform.rotation = Quaternion.LookRotation(direction);
        SetTreeActive(chosen, true);
        spawnTimes[chosen] = Time.time;
        live.Add(chosen);
        return chosen;
    }

    // A live copy is one spawned and not yet hidden by the pool: its root may have hidden itself
    // (a shot's own timer) while its children still fly, and those go with it when its time is up.
    public void Update()
    {
        foreach (GameObject copy in copies)
        {
            float spawned;
            if (live.Contains(copy) && spawnTimes.TryGetValue(copy, out spawned) && Time.time - spawned > lifetime)
            {
                EffectRestart.ClearUnder(copy);
                SetTreeActive(copy, false);
                live.Remove(copy);
            }
        }
    }

    public void HideAll()
    {
        foreach (GameObject copy in copies)
            SetTreeActive(copy, false);
        live.Clear();
    }

    public void Dispose()
    {
        if (container != null)
            Object.Destroy(container);
        container = null;
        copies.Clear();
        live.Clear();
    }
}

// An effect shown for a while: activation shows its object, restarts its effects and records the
// time; its own update hides the object once the duration has passed.
// Shots and blasts derive from it: their weapon, points, speed and damage come from the weapon.
public class TimedBehaviour : MonoBehaviour
{
    public float duration;
    public float startTime;
    public CharacterActor owner;
    public GunBehaviour weapon;
    public float damageValue;
    public Vector3 startPoint;
    public Vector3 endPoint;
    public float speed;
    public int damage;

    public void ShotSetup(float speed, int damage, GunBehaviour weapon)
    {
        this.speed = speed;
        this.damage = damage;
        this.weapon = weapon;
    }

    public virtual void Activate(float duration)
    {
        gameObject.active = true;
        this.duration = duration;
        startTime = Time.time;
        EffectRestart.Under(gameObject);
    }

    // A thrown object records its thrower.
    public virtual void StartWith(CharacterActor actor)
    {
        owner = actor;
    }

    protected virtual void Update()
    {
        if (duration > 0.0f && Time.time - startTime > duration)
            gameObject.active = false;
    }
}

// A flag of the flag match, as a scene object (also a carrier's head tag): the attached object,
// its duration, start time and shown flag; Expire destroys the object once its time is over.
public class TeamFlag : MonoBehaviour
{
    public GameObject attached;
    public float duration;
    public float startTime;
    public bool shown;
    public int identifier;

    public void Expire()
    {
        if (attached != null && Time.time - startTime > duration)
        {
            Object.Destroy(attached);
            attached = null;
        }
    }
}

// What a shot or blast sends a hit character: the damage and the attacker's network identifier.
public class HitRecord
{
    public int damage;
    public int attackerId;

    public HitRecord(int damage, int attackerId)
    {
        this.damage = damage;
        this.attackerId = attackerId;
    }
}

// What an effect attacher keeps: the character it was made for, the object its effects hang on,
// the looping effect, the one-shot effect while it lives, and the one-shot clip's length and start.
public class EffectAttachment
{
    public object owner;
    public GameObject target;
    public GameObject loopingEffect;
    public GameObject oneShotEffect;
    public int spare;
    public float oneShotLength;
    public float oneShotStart = 1000.0f;

    public EffectAttachment(object owner)
    {
        this.owner = owner;
    }
}

// Hangs effects on a character's object: a looping one that stays, and one-shot ones that go when
// their clip has played. Its owner calls Update each frame.
public class EffectAttacher
{
    public const string LoopClip = "attach_loop";
    public const string OneShotClip = "attach_once";
    public const string LoopPath = "Effects/AttachLoop";
    public const string OneShotPath = "Effects/AttachOnce";

    readonly EffectAttachment state;

    public EffectAttacher(object owner)
    {
        state = new EffectAttachment(owner);
    }

    public EffectAttachment GetState() { return state; }

    public void Attach(GameObject target)
    {
        state.target = target;
        Animation animation = target.animation;
        if (animation != null && animation[LoopClip] != null)
        {
            animation[LoopClip].wrapMode = WrapMode.Loop;
            animation.Play(LoopClip);
        }
        state.loopingEffect = CopyAtTarget(LoopPath);
    }

    public void PlayOneShot()
    {
        GameObject effect = CopyAtTarget(OneShotPath);
        if (effect == null)
            return;
        state.oneShotEffect = effect;
        Animation animation = effect.animation;
        AnimationState clip = animation != null ? animation[OneShotClip] : null;
        if (clip != null)
        {
            clip.wrapMode = WrapMode.Once;
            animation.Play(OneShotClip);
        }
        state.oneShotLength = clip != null ? clip.length : 0.0f;
        state.oneShotStart = Time.time;
    }

    public void Update()
    {
        if (state.oneShotEffect == null || Time.time - state.oneShotStart <= state.oneShotLength)
            return;
        Object.Destroy(state.oneShotEffect);
        state.oneShotEffect = null;
    }

    // A copy of the effect prefab at the target, as its child; none (with the path logged) when the
    // resource is missing or is not a game object.
    GameObject CopyAtTarget(string path)
    {
        var prefab = Resources.Load(path) as GameObject;
        if (prefab == null || state.target == null)
        {
            Debug.LogError("Effect attacher: no effect prefab at '" + path + "'");
            return null;
        }
        var copy = (GameObject)Object.Instantiate(prefab);
        copy.transform.position = state.target.transform.position;
        copy.transform.parent = state.target.transform;
        return copy;
    }
}

// Shows a particle effect for a given time: its particle systems emit until it hides itself.
public class TimedParticleEffect : MonoBehaviour
{
    public float duration;
    public float startTime;

    public void Play(float duration)
    {
        gameObject.SetActiveRecursively(true);
        this.duration = duration;
        startTime = Time.time;
        SetEmission(true);
    }

    void SetEmission(bool on)
    {
        foreach (ParticleSystem system in GetComponentsInChildren<ParticleSystem>(true))
            if (system != null)
                system.enableEmission = on;
    }

    void Update()
    {
        if (Time.time - startTime <= duration)
            return;
        SetEmission(false);
        startTime = 10000.0f;
        gameObject.SetActiveRecursively(false);
    }
}

// An effect of legacy particle emitters and animators, shown from its start time for its duration.
public class LegacyParticleEffect : MonoBehaviour
{
    public float duration;
    public float startTime;
    public bool keepParticles = true;

    public void Stop()
    {
        startTime = 0.0f;
        if (keepParticles)
            SetAutoDestruct(false);
        foreach (ParticleEmitter emitter in GetComponentsInChildren<ParticleEmitter>(true))
            if (emitter != null)
                emitter.emit = false;
        gameObject.SetActiveRecursively(false);
    }

    public void SetStartTime(float time) { startTime = time; }

    public void ReleaseParticles()
    {
        keepParticles = false;
        SetAutoDestruct(true);
    }

    void SetAutoDestruct(bool on)
    {
        foreach (ParticleAnimator animator in GetComponentsInChildren<ParticleAnimator>(true))
            if (animator != null)
                animator.autodestruct = on;
    }

    void Update()
    {
        if (Time.time - startTime <= duration)
            return;
        foreach (ParticleEmitter emitter in GetComponentsInChildren<ParticleEmitter>(true))
        {
            if (emitter == null)
                continue;
            emitter.emit = false;
            emitter.ClearParticles();
        }
        gameObject.SetActiveRecursively(false);
    }
}

// A short effect made 2 units above its object and removed 0.4 s later. Two classes of the same
// kind, so that two such effects can sit on one object.
public abstract class OverheadEffect : MonoBehaviour
{
    public const float Height = 2.0f;
    public const float Lifetime = 0.4f;

    public GameObject spawned;
    public float spawnTime = 10000.0f;

    public void Spawn(Object prefab)
    {
        Vector3 at = transform.position;
        spawned = (GameObject)Object.Instantiate(prefab, new Vector3(at.x, at.y + Height, at.z), Quaternion.identity);
        spawnTime = Time.time;
    }

    protected void Update()
    {
        if (spawned == null || Time.time - spawnTime <= Lifetime)
            return;
        Object.Destroy(spawned);
        spawnTime = 1000.0f;
        spawned = null;
    }
}

public class OverheadEffectA : OverheadEffect
{
}

public class OverheadEffectB : OverheadEffect
{
}

// Hides its object 2 s after it was marked (a kill label).
public class AutoHide : MonoBehaviour
{
    public float startTime = float.MaxValue;
    public float delay = 2.0f;
    public bool armed;

    public void Mark()
    {
        startTime = Time.time;
        armed = true;
    }

    void Update()
    {
        if (!armed || Time.time - startTime <= delay)
            return;
        armed = false;
        startTime = float.MaxValue;
        gameObject.SetActiveRecursively(false);
    }

    void LateUpdate()
    {
    }
}

// Shows its object for a given time and plays its sounds; hides it when the time is up.
public class TimedShow : MonoBehaviour
{
    public float duration;
    public float startTime;

    public void Show(float duration)
    {
        gameObject.SetActiveRecursively(true);
        this.duration = duration;
        startTime = Time.time;
        foreach (QAudioObject sound in GetComponentsInChildren<QAudioObject>(true))
            if (sound != null)
                sound.Play();
    }

    public void Hide()
    {
        gameObject.SetActiveRecursively(false);
    }

    void Update()
    {
        if (Time.time - startTime > duration)
            HideNow();
    }

    public void HideNow()
    {
        startTime = float.MaxValue;
        if (gameObject.active)
            gameObject.SetActiveRecursively(false);
    }
}
