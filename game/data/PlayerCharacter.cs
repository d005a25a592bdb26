using ZentroEngine;

// The character the local player controls: its saved record, touch sticks, follow camera,
// equipment effects and the per-frame state updates. The four subclasses layer their weapon
// kind's upper-body clips.
public class PlayerCharacter : CharacterActor
{
    protected PlayerData record;
    protected KeyboardTouchSticks sticks;
    protected FollowCameraBase followCamera;
    protected Component componentX;
    protected Component componentY;
    protected EffectPool hitEffects;
    protected float headTagTimer;
    protected PlayerVitals vitals;
    protected int clipKind;

    public PlayerData Record { get { return record; } }
    public KeyboardTouchSticks Sticks { get { return sticks; } }
    public EffectPool HitEffects { get { return hitEffects; } }
    public PlayerVitals Vitals { get { return vitals; } }
    public Component ComponentX { get { return componentX; } }
    public Component ComponentY { get { return componentY; } }

    public FollowCameraBase FollowCamera
    {
        get
        {
            if (followCamera == null)
                followCamera = LocalCamera();
            return followCamera;
        }
    }

    static FollowCameraBase LocalCamera()
    {
        MatchContext local = MatchContext.Current();
        return local != null ? local.followCamera : null;
    }

    public void BlendToViewA(float t) { if (FollowCamera != null) FollowCamera.BlendToViewA(t); }
    public void BlendToViewB(float t) { if (FollowCamera != null) FollowCamera.BlendToViewB(t); }

    public override void Spawn(GameObject prefab, Vector3 position, Quaternion rotation)
    {
        base.Spawn(prefab, position, rotation);
        EquipWeapon();
        profile.displayText = PlayerData.displayText;
        GameObject model = view.model;
        model.AddComponent<PlayerMoveDriver>().SetActor(this);
        record = GameDataHub.Instance.PlayerData.GetRecord(profile.name);
        status.baseRating = record.rating;
        status.rating = status.baseRating;
        sticks = new KeyboardTouchSticks();
        sticks.ResetLayout();
        followCamera = LocalCamera();
        vitals = model.GetComponent<PlayerVitals>();
        if (vitals == null)
            vitals = model.AddComponent<PlayerVitals>();
        vitals.SetOwner(this);
        profile.maxHealth = record.maxHealth;
        profile.moveSpeed = record.moveSpeed;
        foreach (EquipmentParameter item in GameDataHub.Instance.Equipment.Items)
        {
            if (!item.IsOwnedAndEquipped())
                continue;
            switch ((int)item.effectKind)
            {
                case 2: profile.maxHealth += (int)(profile.maxHealth * 0.5f); break;
                case 3: vitals.regenerationDelay = 3.0f; vitals.regenerationRate = 33.0f; break;
                case 4: profile.moveSpeed += profile.moveSpeed * 0.2f; break;
            }
        }
        profile.health = profile.maxHealth;
        // The two overhead effects a flag kill's points spawn, and the kill label (component X,
        // with its AutoHide as component Y), hidden until a kill shows it.
        model.AddComponent<OverheadEffectA>();
        model.AddComponent<OverheadEffectB>();
        MakeKillLabel();
        hitEffects = null;
        if (view.resources != null && view.resources.hitEffectPrefab != null)
        {
            hitEffects = new EffectPool();
            hitEffects.Init(profile.name + CombatNames.HitPoolSuffix, view.resources.hitEffectPrefab, 5, 0.4f);
        }
        view.extraA = CloneAtModel(CombatNames.PlayerMarkerPath);
        if (view.extraA != null)
            view.extraA.active = false;
        // The shield's glow shows only while the shield holds (BuffState starts its timer): shown
        // from the spawn on, it told of a shield the soldier did not have.
        view.extraB = CloneAtModel(CombatNames.BuffEffectPath);
        if (view.extraB != null)
            view.extraB.active = false;
    }

    void MakeKillLabel()
    {
        if (componentX != null)
            Object.Destroy(componentX.gameObject);
        componentX = null;
        componentY = null;
        if (view.resources == null || view.resources.killLabelPrefab == null)
            return;
        var label = (GameObject)Object.Instantiate(view.resources.killLabelPrefab);
        componentX = label.GetComponent<QUIBitmapText>();
        componentY = label.GetComponent<AutoHide>() ?? label.AddComponent<AutoHide>();
        label.SetActiveRecursively(false);
        PlaceKillLabel();
    }

    // The kill label stands over the model; it keeps its own turn (to the camera) as the model turns.
    void PlaceKillLabel()
    {
        if (componentX == null || view.modelTransform == null)
            return;
        Vector3 at = view.modelTransform.position;
        componentX.transform.position = new Vector3(at.x, at.y + CombatNames.KillLabelHeight, at.z);
    }

    // Shows the kill label with the text for the AutoHide's time.
    public void ShowKillLabel(string text)
    {
        var label = componentX as QUIBitmapText;
        if (label == null)
            return;
        label.gameObject.SetActiveRecursively(true);
        label.Text = text;
        PlaceKillLabel();
        var hide = componentY as AutoHide;
        if (hide != null)
            hide.Mark();
    }

    GameObject CloneAtModel(string path)
    {
        Object resource = Resources.Load(path);
        if (resource == null)
            return null;
        var clone = (GameObject)Object.Instantiate(resource);
        clone.transform.position = view.modelTransform.position;
        clone.transform.parent = view.modelTransform;
        return clone;
    }

    // Takes the current weapon, sets it up in the hand and starts idle and aiming.
    public virtual void EquipWeapon()
    {
        GunBehaviourBase weapon = GameDataHub.Instance.RefreshCurrentWeapon();
        profile.currentWeapon = weapon;
        if (weapon != null)
        {
            try
            {
                weapon.Setup(this, view.modelTransform.position, view.modelTransform.rotation);
            }
            catch (System.ArgumentException refused)
            {
                // A gun without a model is not equipped: the character goes unarmed.
                Debug.LogError(refused.Message);
                weapon = null;
                profile.currentWeapon = null;
            }
        }
        if (weapon != null)
        {
            Transform hand = view.modelTransform.Find(profile.handBonePath);
            if (weapon.GetRig().modelTransform != null && hand != null)
                weapon.GetRig().modelTransform.parent = hand;
            weapon.Attach();
        }
        status.PrimaryStateCode = 1;
        status.SecondaryStateCode = 0;
        UpdatePrimaryState();
        UpdateSecondaryState();
    }

    public override void Tick(float deltaTime)
    {
        base.Tick(deltaTime);
        if (componentX != null && componentX.gameObject.active)
            PlaceKillLabel();
        if (primaryState != null)
            primaryState.Update(this, deltaTime);
        if (secondaryState != null)
            secondaryState.Update(this, deltaTime);
        if (status.buffActive && Time.time - status.buffStartTime > CharacterStatus.BuffDuration)
        {
            status.buffStartTime = float.MaxValue;
            status.buffActive = false;
        }
        if (GameDataHub.Instance.Mode != 1)
            return;
        var headTag = status.headTag as TeamFlag;
        if (status.headTagFlag && headTag != null && headTag.shown)
        {
            headTag.Expire();
            headTagTimer += deltaTime;
            PlayerData.headTagSeconds = (int)headTagTimer;
        }
        else if (headTagTimer > 0.0f)
        {
            headTagTimer = 0.0f;
        }
    }

    public override void FireWeapon()
    {
        base.FireWeapon();
        ++PlayerData.shotCount;
        if (hitEffects != null)
            hitEffects.Update();
    }

    public override void HideRenderers()
    {
        base.HideRenderers();
        if (NetClientHost.Instance != null && view.modelTransform != null)
            view.modelTransform.position = NetClientHost.Instance.SpawnPosition;
    }

    public void TintBody() { SetBodyColour(new Color(1.0f, 0.0f, 0.0f)); }
    public void UntintBody() { SetBodyColour(new Color(0.5f, 0.5f, 0.5f)); }

    void SetBodyColour(Color colour)
    {
        Transform body = view.modelTransform.Find(GameDataNames.CharacterA);
        if (body == null)
            return;
        Material material = body.GetComponent<Renderer>().materials[0];
        if (material == null)
            return;
        colour.a = material.GetColor(CombatNames.ColourProperty).a;
        material.SetColor(CombatNames.ColourProperty, colour);
    }

    // The base layering, then the class's upper-body clips over idle and the move clips.
    public override void SetupAnimationMixing()
    {
        base.SetupAnimationMixing();
        string bone = profile.upperBodyBonePath;
        string idle = CombatNames.IdleClip;
        string standing = CombatNames.OfKind("upper_idle", clipKind);
        string moving = CombatNames.OfKind("upper_move", clipKind);
        string fire = CombatNames.OfKind("fire", clipKind);
        string reload = CombatNames.OfKind("reload", clipKind);
        string melee = CombatNames.OfKind("melee", clipKind);
        MixClip(idle, standing, bone);
        foreach (int code in MixedMoveCodes)
            MixClip(CombatNames.MoveClips[code - 2], moving, bone);
        bool standingOnly = this is PlayerCharacterD;
        if (standingOnly)
        {
            MixClip(standing, fire, bone);
            MixClip(standing, reload, bone);
            MixClip(standing, melee, bone);
        }
        else
        {
            foreach (string over in new[] { standing, moving })
            {
                MixClip(over, fire, bone);
                MixClip(over, melee, bone);
                MixClip(over, reload, bone);
            }
        }
        Layer(fire, reload);
        Layer(reload, melee);
        Layer(melee, CombatNames.ThrowClip);
        Layer(CombatNames.ThrowClip, CombatNames.OfKind("die", clipKind));
    }

    void Layer(string under, string over)
    {
        AnimationState below = under != null ? view.animation[under] : null;
        AnimationState above = over != null ? view.animation[over] : null;
        if (below != null && above != null)
            above.layer = below.layer + 1;
    }
}

public class PlayerCharacterA : PlayerCharacter
{
    public PlayerCharacterA() { clipKind = 2; profile.modelTag = "SoldierA"; }
}

public class PlayerCharacterB : PlayerCharacter
{
    public PlayerCharacterB() { clipKind = 3; profile.modelTag = "SoldierB"; }
}

public class PlayerCharacterC : PlayerCharacter
{
    public PlayerCharacterC() { clipKind = 1; profile.modelTag = "SoldierC"; }
}

public class PlayerCharacterD : PlayerCharacter
{
    public PlayerCharacterD() { clipKind = 4; profile.modelTag = "SoldierD"; }
}
