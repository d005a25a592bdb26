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

// The head tag of a character in online games: the attached object, its duration, start time and
// shown flag; Expire destroys the object once its time is over.
public class EffectAttacher : MonoBehaviour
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
