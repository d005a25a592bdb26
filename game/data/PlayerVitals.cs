using ZentroEngine;
using Object = ZentroEngine.Object;

// The player's health: damage from the online code, regeneration after a quiet while, the two
// health displays and the start of the death cycle.
public class PlayerVitals : MonoBehaviour
{
    public const float Stopped = 100000.0f;
    public const float ForceStart = -100.0f;

    CharacterActor owner;
    GameObject normalDisplay;
    GameObject lowDisplay;
    GameObject regenerationEffect;
    public float lastDamageTime = float.MaxValue;
    public float regenerationDelay = 5.0f;
    public float regenerationRate = 20.0f;
    public float shownHealth;

    public void SetOwner(CharacterActor actor) { owner = actor; }
    public CharacterActor Owner { get { return owner; } }
    public GameObject NormalDisplay { get { return normalDisplay; } }
    public GameObject LowDisplay { get { return lowDisplay; } }

    // Only the soldier this device plays drives the HUD's health displays. Every soldier model
    // carries this behaviour, the other players' ones without an owner: those leave the displays
    // alone, or the first of them to start would hide the low display from the own soldier's
    // search, and a later one would hide it while shown.
    // The owner is given at the spawn, before the model's first frame.
    void Start()
    {
        if (owner != null)
        {
            normalDisplay = FindDisplay(CombatNames.NormalGaugeTag);
            lowDisplay = FindDisplay(CombatNames.LowGaugeTag);
            if (lowDisplay != null)
                lowDisplay.active = false;
            regenerationEffect = owner.GetView().hiddenChild;
        }
        Show(regenerationEffect, false);
    }

    // The HUD's object of the tag, active or not: the tag search sees active objects only, and the
    // low display is inactive while health is above two fifths. Only the match level's HUD carries
    // the two tags.
    static GameObject FindDisplay(string tag)
    {
        GameObject found = GameObject.FindWithTag(tag);
        if (found != null)
            return found;
        foreach (Object loaded in Resources.FindObjectsOfTypeAll(typeof(GameObject)))
        {
            var candidate = loaded as GameObject;
            if (candidate != null && candidate.CompareTag(tag))
                return candidate;
        }
        return null;
    }

    static void Show(GameObject shown, bool on)
    {
        if (shown != null && shown.active != on)
            shown.active = on;
    }

    GaugeNeedle NormalGauge { get { return normalDisplay != null ? normalDisplay.GetComponent<GaugeNeedle>() : null; } }
    LowHealthGauge LowGauge { get { return lowDisplay != null ? lowDisplay.GetComponent<LowHealthGauge>() : null; } }

    // The needle both displays turn stands apart from them, its pointer a child (hiding a display
    // leaves it drawn): it shows while one of them does, or a defeated soldier's HUD kept a lone
    // needle where the dial was.
    void ShowNeedle(bool on)
    {
        GaugeNeedle gauge = NormalGauge;
        Transform needle = gauge != null ? gauge.needle : null;
        if (needle != null && needle.gameObject.active != on)
            needle.gameObject.SetActiveRecursively(on);
    }

    // The normal display at the ratio, or the low one.
    void ShowRatio(bool low, float ratio)
    {
        Show(normalDisplay, !low);
        Show(lowDisplay, low);
        ShowNeedle(true);
        if (low)
        {
            if (LowGauge != null)
                LowGauge.SetFraction(ratio);
        }
        else if (NormalGauge != null)
        {
            NormalGauge.SetFraction(ratio);
        }
    }

    public void ShowNormal()
    {
        Show(lowDisplay, false);
        Show(normalDisplay, true);
        ShowNeedle(true);
        if (NormalGauge != null)
            NormalGauge.ResetFull();
    }

    void Update()
    {
        if (owner == null)
            return;
        CharacterStatus status = owner.GetStatus();
        CharacterProfile profile = owner.GetProfile();
        if (status.PrimaryStateCode == 10)
        {
            shownHealth = profile.health;
            lastDamageTime = ForceStart;
        }
        if (Time.time - lastDamageTime <= regenerationDelay)
            return;
        if (status.PrimaryStateCode == 0)
        {
            Show(regenerationEffect, false);
            lastDamageTime = Stopped;
            return;
        }
        Show(regenerationEffect, true);
        shownHealth = Mathf.Min(shownHealth + regenerationRate * Time.deltaTime, profile.maxHealth);
        float ratio = shownHealth / profile.maxHealth;
        ShowRatio((double)ratio <= (double)0.4f, ratio);
        profile.health = (int)shownHealth;
        if (profile.health >= profile.maxHealth && status.PrimaryStateCode != 10)
        {
            lastDamageTime = Stopped;
            Show(regenerationEffect, false);
        }
    }

    public void ApplyDamage(int damage)
    {
        if (owner == null || owner.IsOutOfPlay() || NetGameController.instance == null)
            return;
        var player = owner as PlayerCharacter;
        FollowCameraBase camera = player != null ? player.FollowCamera : null;
        if (camera != null)
            camera.PlayEffect();
        CharacterStatus status = owner.GetStatus();
        CharacterProfile profile = owner.GetProfile();
        profile.health -= status.buffActive ? (int)(damage * 0.3f) : damage;
        shownHealth = profile.health;
        if (profile.health > 0)
        {
            // The hit's flash shows for its moment and hides itself.
            Transform hit = owner.GetView().modelTransform.Find(CombatNames.HitEffectChild);
            TimedBehaviour flash = hit != null ? hit.GetComponent<TimedBehaviour>() : null;
            if (flash != null)
                flash.Activate(flash.duration);
            else if (hit != null)
                EffectRestart.Under(hit.gameObject);
            lastDamageTime = Time.time;
            Show(regenerationEffect, false);
            profile.health = Mathf.Clamp(profile.health, 0, profile.maxHealth);
            double ratio = (double)profile.health / profile.maxHealth;
            ShowRatio(!(ratio > 0.4), (float)ratio);
            return;
        }
        lastDamageTime = Stopped;
        Show(regenerationEffect, false);
        if (NormalGauge != null)
            NormalGauge.SetFraction(0.0f);
        if (LowGauge != null)
            LowGauge.SetFraction(0.0f);
        Show(normalDisplay, false);
        Show(lowDisplay, false);
        ShowNeedle(false);
        status.PrimaryStateCode = 0;
        NetGameController controller = NetGameController.instance;
        status.deathTime = controller.ServerTime;
        if (controller.currentActor == owner)
            return;
        var followed = camera as FollowCamera;
        if (followed != null && controller.currentActor != null)
        {
            followed.focusTarget = controller.currentActor.GetView().modelTransform;
            followed.focusMode = 1;
        }
        controller.ReportDeath();
        GameSettings settings = GameDataHub.Instance.Settings.GetSettings();
        ++settings.matchCountB;
        controller.ReportDeathCount(settings.matchCountB);
    }
}
