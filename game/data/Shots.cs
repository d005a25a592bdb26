using ZentroEngine;

// What the shots and blasts share: the firing character, the local player's network identifier
// and what a touch on each layer means.
public static class ShotRules
{
    public static CharacterActor Shooter(TimedBehaviour shot)
    {
        return shot.weapon != null ? shot.weapon.GetRig().owner : null;
    }

    // The shooter's own model, not any soldier of its name: two players on the same soldier (a
    // remote character's model takes the same name) can hit each other.
    public static bool IsShooter(TimedBehaviour shot, GameObject touched)
    {
        CharacterActor shooter = Shooter(shot);
        return shooter != null && touched == shooter.GetView().model;
    }

    // Whether hits on the touched character are this device's to send: another soldier, shot
    // by the local player's character.
    public static bool SendsHits(TimedBehaviour shot, GameObject touched)
    {
        CharacterActor shooter = Shooter(shot);
        return shooter != null && touched.name.StartsWith(CombatNames.CharacterPrefix)
            && shooter == GameDataHub.Instance.CurrentCharacter;
    }

    public static int LocalNetworkId()
    {
        NetGameController controller = NetGameController.instance;
        return controller != null ? controller.onlinePlayer.networkId : 0;
    }

    // A damageable object takes the damage as a boxed int; the authority records the attacker.
    public static void HitDamageable(TimedBehaviour shot, GameObject touched, int damage)
    {
        touched.SendMessage(CombatNames.HitMessage, (object)damage);
        NetGameController controller = NetGameController.instance;
        if (controller != null && controller.IsCurrentSame())
            controller.lastAttacker = Shooter(shot);
    }

    // The surface code of a layer for the weapon's Impact; -1 for none (layer 18 only for rockets).
    public static int SurfaceOf(int layer, bool rocket)
    {
        switch (layer)
        {
            case 10: return 2;
            case 11: return 3;
            case 14: return 1;
            case 18: return rocket ? 1 : -1;
            default: return -1;
        }
    }

    // The layers a shot's touch acts on: characters, the three surfaces and damageable objects.
    public const int SweptLayers = (1 << 8) | (1 << 10) | (1 << 11) | (1 << 14) | (1 << 18);

    // What the shot's way from `from` to `to` crosses first on the swept layers, passing over its
    // shooter's own model (the way starts at the muzzle, beside it); false when nothing. A shot's
    // triggers meet only what it overlaps when a physics step runs, so a long frame, which moves it
    // far between two steps, would let it pass a soldier or a wall: the way it flew is tested too.
    public static bool FirstCrossed(TimedBehaviour shot, Vector3 from, Vector3 to, out GameObject touched, out Vector3 point)
    {
        touched = null;
        point = to;
        Vector3 way = to - from;
        float length = way.magnitude;
        if (!(length > 1e-4f))
            return false;
        Vector3 direction = way / length;
        // A few casts at most: each one passes over the shooter's model or the shot itself.
        for (int cast = 0; cast < 4 && length > 0.0f; ++cast)
        {
            RaycastHit hit;
            if (!Physics.Raycast(from, direction, out hit, length, SweptLayers) || hit.collider == null)
                return false;
            GameObject crossed = hit.collider.gameObject;
            if (crossed != shot.gameObject && !IsShooter(shot, crossed))
            {
                touched = crossed;
                point = hit.point;
                return true;
            }
            float passed = hit.distance + 0.01f;
            from += direction * passed;
            length -= passed;
        }
        return false;
    }

    // Moves a bullet or rocket for this frame, first testing the way from where its last frame
    // left it to where it goes now.
    // Returns what it crossed (the shot then stands where it met it), or null.
    public static GameObject Advance(TimedBehaviour shot, Vector3 lastPosition)
    {
        Vector3 direction = (shot.endPoint - shot.startPoint).normalized;
        Vector3 next = shot.transform.position + direction * shot.speed * Time.deltaTime;
        GameObject touched;
        Vector3 point;
        if (FirstCrossed(shot, lastPosition, next, out touched, out point))
        {
            shot.transform.position = point;
            return touched;
        }
        shot.transform.position = next;
        return null;
    }

    // Whether a touched object is another shot or blast: shots pass over each other. A blast's
    // pellets leave side by side with their triggers overlapping, and a touch of a neighbour
    // would put a pellet out before it flew.
    public static bool IsShot(GameObject touched)
    {
        return touched.GetComponent<TimedBehaviour>() != null;
    }

    public static void ClearParticles(GameObject holder)
    {
        foreach (ParticleSystem system in holder.GetComponentsInChildren<ParticleSystem>(true))
            system.Clear(true);
    }
}

public class BulletShot : TimedBehaviour
{
    Vector3 lastPosition;

    void Awake() { startTime = Time.time; lastPosition = transform.position; }
    void OnEnable() { startTime = Time.time; lastPosition = transform.position; }

    // Starts the bullet at a place, flying along a way: a shotgun's pellets, which its pooled
    // shot shows where their last flight left them, each start anew ahead of the muzzle along a
    // way of their own. Its first frame tests the way from LEFT (the muzzle) on, so that what
    // stands between the muzzle and where the pellet is drawn first (a soldier close in front, a
    // wall) meets it instead of being passed.
    public void Launch(Vector3 from, Vector3 way, Vector3 left)
    {
        transform.position = from;
        lastPosition = left;
        startPoint = from;
        endPoint = from + way * 100.0f;
    }

    protected override void Update()
    {
        GameObject crossed = ShotRules.Advance(this, lastPosition);
        lastPosition = transform.position;
        if (crossed != null)
            Touch(crossed);
    }

    void OnTriggerEnter(Collider other)
    {
        if (ShotRules.IsShot(other.gameObject))
            return;
        ShotRules.ClearParticles(gameObject);
        Touch(other.gameObject);
    }

    void OnCollisionEnter(Collision collision)
    {
        Touch(collision.gameObject);
    }

    public void Touch(GameObject touched)
    {
        gameObject.active = false;
        int layer = touched.layer;
        if (layer == 8)
        {
            if (ShotRules.IsShooter(this, touched))
                return;
            if (weapon != null)
                weapon.Impact(touched.transform.position + new Vector3(0.0f, 1.0f, 0.0f), 0);
            if (ShotRules.SendsHits(this, touched))
            {
                // Where the shot met the soldier and where its model stood then: the model's
                // controller, which the shot's way was tested against, moves with the drawn model.
                if (SyncTrace.On)
                    SyncTrace.Write("hit {0} sent at {1:F1}, shot at {2}, model at {3}", damage, NetGameController.Now(),
                                    SyncTrace.At(transform.position), SyncTrace.At(touched.transform.position));
                touched.SendMessage(CombatNames.HitMessage, new HitRecord(damage, ShotRules.LocalNetworkId()));
            }
            return;
        }
        if (layer == 18)
        {
            ShotRules.HitDamageable(this, touched, damage);
            return;
        }
        int surface = ShotRules.SurfaceOf(layer, false);
        if (surface >= 0 && weapon != null)
            weapon.Impact(transform.position, surface);
    }
}

public class RocketShot : TimedBehaviour
{
    Vector3 lastPosition;

    void Awake() { lastPosition = transform.position; }
    void OnEnable() { lastPosition = transform.position; }

    protected override void Update()
    {
        GameObject crossed = ShotRules.Advance(this, lastPosition);
        lastPosition = transform.position;
        if (crossed != null)
        {
            Touch(crossed);
            return;
        }
        // A rocket blows up half a second after its launcher's latest shot, touching or not.
        if (weapon is GunBehaviour3 && Time.time - weapon.GetState().lastShotTime >= 0.5f)
        {
            weapon.Impact(transform.position, 0);
            ShotRules.ClearParticles(gameObject);
            gameObject.active = false;
        }
    }

    void OnTriggerEnter(Collider other)
    {
        if (!ShotRules.IsShot(other.gameObject))
            Touch(other.gameObject);
    }

    void OnCollisionEnter(Collision collision) { Touch(collision.gameObject); }

    public void Touch(GameObject touched)
    {
        ShotRules.ClearParticles(gameObject);
        int surface = touched.layer == 8 ? 0 : ShotRules.SurfaceOf(touched.layer, true);
        if (surface >= 0 && weapon != null)
            weapon.Impact(surface == 0 ? touched.transform.position + new Vector3(0.0f, 1.0f, 0.0f) : transform.position, surface);
        gameObject.active = false;
    }
}

// On the blast prefab: half damage from 2.25 units out, full nearer.
public class BlastDamage : TimedBehaviour
{
    protected override void Update() { }

    void OnTriggerEnter(Collider other) { Touch(other.gameObject); }

    public void Touch(GameObject touched)
    {
        if (touched.layer == 8)
        {
            if (ShotRules.IsShooter(this, touched) || !ShotRules.SendsHits(this, touched))
                return;
            float distance = (transform.position - touched.transform.position).magnitude;
            int dealt = distance >= 2.25f ? (int)(damageValue * 0.5f) : (int)damageValue;
            touched.SendMessage(CombatNames.HitMessage, new HitRecord(dealt, ShotRules.LocalNetworkId()));
        }
        else if (touched.layer == 18)
        {
            ShotRules.HitDamageable(this, touched, (int)damageValue);
        }
    }
}

// Hides the object's renderer for 1.5 s (the launcher while it reloads).
public class RendererHideTimer : MonoBehaviour
{
    public bool hidden;
    public float timer;

    public void Hide()
    {
        hidden = true;
        var shown = GetComponent<Renderer>();
        if (shown != null)
            shown.enabled = false;
        timer = 0.0f;
    }

    void Update()
    {
        if (!hidden)
            return;
        timer += Time.deltaTime;
        if (timer > 1.5f)
        {
            var shown = GetComponent<Renderer>();
            if (shown != null)
                shown.enabled = true;
            timer = 0.0f;
            hidden = false;
        }
    }
}

// A damage source's owner and amount, set by the online code.
public class DamageTag : MonoBehaviour
{
    public object source;
    public float amount;

    public void SetSource(object value) { source = value; }
    public void SetAmount(int value) { amount = value; }
}
