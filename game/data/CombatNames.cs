// The fixed names the combat code finds its objects, clips and resources by.
public static class CombatNames
{
    public const string ResourcesObject = "CharacterResources";
    public const string BodyChild = "Body";
    public const string HealEffectChild = "HealEffect";
    public const string RespawnEffectChild = "RespawnEffect";
    public const string HitEffectChild = "HitEffect";
    public const string HandBonePath = "Root/Spine/RightHand";
    public const string UpperBodyBonePath = "Root/Spine";
    public const string ThrowBonePath = "Root/Spine/LeftHand";
    public const string GrenadePath = "Combat/Grenade";
    public const string SoldierFolder = "Soldiers/";
    public const string PlayerMarkerPath = "Combat/PlayerMarker";
    public const string BuffEffectPath = "Combat/BuffEffect";
    public const string HitPoolSuffix = "_HitEffects";
    public const string NormalGaugeTag = "HealthGauge";
    public const string LowGaugeTag = "LowHealthGauge";
    public const string ColourProperty = "_Color";

    public const string MuzzlePoint = "Muzzle";
    public const string RearPoint = "Rear";
    public const string SightBeam = "Beam";
    // How far above the model's feet the local soldier's kill label stands.
    public const float KillLabelHeight = 2.5f;
    public const string PelletSpread = "Spread";
    public const string PelletClip = "spread";
    public const string MuzzleFlashSuffix = "_Flash";
    public const string ShotPoolSuffixA = "_Shots";
    public const string ShotPoolSuffixB = "_Pellets";
    public const string BlastPoolSuffix = "_Blasts";
    public static readonly string[] ImpactSuffixes = { "_ImpactBody", "_ImpactHard", "_ImpactGround", "_ImpactWater" };
    // Soldier models other than the local player's carry this tag: shots test it as the name's
    // start, damage zones as its end.
    public const string CharacterTag = "Soldier";
    public const string CharacterPrefix = CharacterTag;
    public const string HitMessage = "OnHit";

    public const string IdleClip = "idle";
    public static readonly string[] MoveClips = { "move_left", "move_right", "move_forward", "move_back" };
    public const string ThrowClip = "throw";

    // The clip family of a weapon kind: 1 and 5 share one, 2, 3 and 4 have one each; none otherwise.
    public static string KindSuffix(int kind)
    {
        switch (kind)
        {
            case 1: case 5: return "rifle";
            case 2: return "shotgun";
            case 3: return "sniper";
            case 4: return "launcher";
            default: return null;
        }
    }

    public static string OfKind(string clip, int kind)
    {
        string suffix = KindSuffix(kind);
        return suffix == null ? null : clip + "_" + suffix;
    }
}
