using System.Collections.Generic;
using ZentroEngine;

// The damage a zone sends a character: the amount, the causing user's id and a confirmation.
public class DamageMessage
{
    public int damage;
    public int sourceUserId;
    public bool confirmed;

    public DamageMessage(int damage, int sourceUserId, bool confirmed)
    {
        this.damage = damage;
        this.sourceUserId = sourceUserId;
        this.confirmed = confirmed;
    }
}

// A thrown grenade: it flies for its fuse, then hides its body, leaves an armed explosion and
// removes itself three seconds later.
public class Grenade : TimedBehaviour
{
    public const string BodyChild = "Body";
    public const string ExplosionPath = "Combat/Explosion";

    public float launchSpeed = 15.0f;
    public float currentSpeed;
    public float fuse = 1.0f;
    public float spare = 1.0f;
    public float flightTime;
    public float explodeTime;
    public bool exploded;
    public bool flying;
    public Vector3 direction;
    public GameObject explosion;

    public override void StartWith(CharacterActor actor) { Launch(actor); }

    public void Launch(CharacterActor thrower)
    {
        owner = thrower;
        direction = thrower.GetView().modelTransform.forward.normalized;
        flightTime = 0.0f;
        currentSpeed = launchSpeed;
        var body = GetComponent<Rigidbody>();
        if (body != null)
            body.AddForce(direction * currentSpeed, 2);
        flying = true;
    }

    protected override void Update()
    {
        if (flying)
        {
            flightTime += Time.deltaTime;
            if (flightTime > fuse)
                Explode();
        }
        if (exploded && Time.time - explodeTime > 3.0f)
            Object.Destroy(gameObject);
    }

    void Explode()
    {
        Transform body = transform.Find(BodyChild);
        if (body != null)
            body.gameObject.SetActiveRecursively(false);
        flightTime = 0.0f;
        flying = false;
        Object made = Resources.Load(ExplosionPath);
        if (made != null)
        {
            explosion = (GameObject)Object.Instantiate(made);
            if (owner != null)
                owner.GetView().explosion = explosion;
            Vector3 at = transform.position;
            explosion.transform.position = new Vector3(at.x, 1.0f, at.z);
            var zone = explosion.GetComponent<DamageZone>();
            if (zone != null)
                zone.Arm(80.0f, owner);
            foreach (QAudioObject sound in explosion.GetComponentsInChildren<QAudioObject>(true))
                sound.Play();
        }
        // The blast shakes the match's follow camera.
        MatchContext match = MatchContext.Current();
        if (match != null && match.followCamera != null)
            match.followCamera.Shaking = true;
        explodeTime = Time.time;
        exploded = true;
        foreach (Renderer shown in GetComponentsInChildren<Renderer>(true))
            if (shown != null)
                shown.enabled = false;
    }
}

// An explosion's damage for two seconds to what enters it: full within 2.25 units, half beyond.
public class DamageZone : MonoBehaviour
{
    public object source;
    public float damage;
    public float lifetime = 2.0f;
    public float armedTime;
    public bool armed;

    public void Arm(float damage, object source)
    {
        this.damage = damage;
        this.source = source;
        armedTime = Time.time;
        armed = true;
    }

    void Update()
    {
        if (armed && Time.time - armedTime > lifetime)
        {
            armed = false;
            armedTime = 0.0f;
            Object.Destroy(gameObject);
        }
    }

    void OnTriggerEnter(Collider other) { Touch(other.gameObject); }

    public void Touch(GameObject touched)
    {
        NetGameController controller = NetGameController.instance;
        if (touched.layer == 8)
        {
            // Only the local player's own zone damages characters: the source itself is compared,
            // so a remote player with the same soldier does not count.
            if (!touched.name.EndsWith(CombatNames.CharacterTag) || source == null || source != GameDataHub.Instance.CurrentCharacter)
                return;
            float distance = (transform.position - touched.transform.position).magnitude;
            int dealt = distance < 2.25f ? (int)damage : (int)(damage * 0.5f);
            int user = controller != null ? controller.onlinePlayer.networkId : 0;
            touched.SendMessage(CombatNames.HitMessage, new DamageMessage(dealt, user, true));
        }
        else if (touched.layer == 18)
        {
            touched.SendMessage(CombatNames.HitMessage, (object)(int)damage);
            if (controller != null && controller.IsCurrentSame())
                controller.damageSource = source;
        }
    }
}

// An unbiased shuffle of an array or list.
public static class ListShuffler<T>
{
    public static void Shuffle(IList<T> items)
    {
        for (int i = 0; i < items.Count; ++i)
        {
            int j = Random.Range(i, items.Count);
            T kept = items[j];
            items[j] = items[i];
            items[i] = kept;
        }
    }
}

// Primes a shot's values from its weapon.
public static class ShotRecord
{
    public static void Setup(TimedBehaviour shot, float speed, int damage, GunBehaviour weapon)
    {
        shot.ShotSetup(speed, damage, weapon);
    }
}
