using ZentroEngine;

// The body and weapon states of a character. A state never picks its successor: it writes a code
// into the status and asks the actor to update, which exits it and enters the code's state.
public static class StateCodes
{
    public static void SetPrimary(CharacterActor actor, int code)
    {
        actor.GetStatus().PrimaryStateCode = code;
        actor.UpdatePrimaryState();
    }

    public static void SetSecondary(CharacterActor actor, int code)
    {
        actor.GetStatus().SecondaryStateCode = code;
        actor.UpdateSecondaryState();
    }

    public static double ServerTime()
    {
        return NetGameController.Now();
    }

    public static void ShowChild(GameObject child, bool shown)
    {
        if (child == null)
            return;
        child.active = shown;
        if (shown)
            EffectRestart.Under(child);
    }
}

public class IdleState : CharacterState
{
    public string bodyClip;
    public string upperClip;

    public override void Enter(CharacterActor actor)
    {
        bodyClip = actor.GetPrimaryClipName();
        actor.CrossFadeLooped(bodyClip, true);
        upperClip = actor.GetAnimationName(0);
        actor.PlayWithWrap(upperClip, (int)WrapMode.Loop);
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        if (!actor.UpdatePrimaryState())
            Refresh(actor);
    }

    public override void Exit(CharacterActor actor) { actor.Stop(upperClip); }

    public override void Refresh(CharacterActor actor)
    {
        upperClip = actor.GetAnimationName(0);
        if (!actor.IsPlaying(upperClip))
            actor.PlayWithWrap(upperClip, (int)WrapMode.Loop);
    }
}

public class MoveState : CharacterState
{
    public string bodyClip;
    public string upperClip;

    // Entering starts what a refresh keeps up: the body clip cross-faded and the upper clip.
    public override void Enter(CharacterActor actor) { Refresh(actor); }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        if (actor.UpdatePrimaryState())
            return;
        // Walking reads the record's speed; equipment raises only the profile's.
        var player = actor as PlayerCharacter;
        float speed = player != null && player.Record != null ? player.Record.moveSpeed : actor.GetProfile().moveSpeed;
        actor.Move((actor.GetStatus().moveDirection * speed + Physics.gravity) * Time.deltaTime);
        Refresh(actor);
    }

    public override void Exit(CharacterActor actor)
    {
        actor.Stop(upperClip);
        actor.Stop(bodyClip);
    }

    public override void Refresh(CharacterActor actor)
    {
        bodyClip = actor.GetPrimaryClipName();
        if (!actor.IsPlaying(bodyClip))
            actor.CrossFadeLooped(bodyClip, true);
        upperClip = actor.GetAnimationName(0);
        if (!actor.IsPlaying(upperClip))
            actor.PlayWithWrap(upperClip, (int)WrapMode.Loop);
    }
}

public class DyingState : CharacterState
{
    public string clip;
    public float timer;

    public override void Enter(CharacterActor actor)
    {
        clip = actor.GetPrimaryClipName();
        if (!actor.IsPlaying(clip))
            actor.CrossFadeLooped(clip, false);
        StateCodes.SetSecondary(actor, 0);
        CharacterStatus status = actor.GetStatus();
        status.buffActive = false;
        CharacterView view = actor.GetView();
        if (view.extraB != null)
            view.extraB.active = false;
        if (view.controller != null)
            view.controller.enabled = false;
        var headTag = status.headTag as TeamFlag;
        if (GameDataHub.Instance.Mode == 1 && status.headTagFlag && headTag != null && NetGameController.instance != null)
            NetGameController.instance.ReportHeadTag(headTag.identifier);
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        timer += deltaTime;
        if (timer > 5.0f && timer < 10.0f)
        {
            actor.Stop(clip);
            StateCodes.SetPrimary(actor, 6);
            timer = 0.0f;
        }
    }

    public override void Exit(CharacterActor actor) { actor.Stop(clip); }
}

// Held in the state set; no code selects it.
public class FadeState : CharacterState
{
    public int phase;
    public float time;
    public float level;

    public override void Enter(CharacterActor actor)
    {
        phase = 0;
        time = 0.0f;
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        CharacterStatus status = actor.GetStatus();
        if (status.fadeDone)
            return;
        if (phase == 0)
        {
            time += deltaTime;
            if (time > 1.0f)
            {
                phase = 1;
                level = 1.0f;
            }
        }
        else
        {
            level -= deltaTime * 0.5f;
            if (level <= 0.0f)
            {
                level = 0.0f;
                status.fadeDone = true;
            }
        }
    }
}

public class HiddenState : CharacterState
{
    public float timer;

    public override void Enter(CharacterActor actor)
    {
        timer = 0.0f;
        actor.HideRenderers();
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        timer += deltaTime;
        if (timer > 5.0f)
        {
            StateCodes.SetPrimary(actor, 7);
            timer = 0.0f;
        }
    }
}

public class RespawnState : CharacterState
{
    public float timer;

    public override void Enter(CharacterActor actor)
    {
        CharacterView view = actor.GetView();
        StateCodes.ShowChild(view.hiddenChild, false);
        if (view.modelTransform != null)
        {
            Transform respawn = view.modelTransform.Find(CombatNames.RespawnEffectChild);
            if (respawn != null)
                StateCodes.ShowChild(respawn.gameObject, true);
        }
        if (view.controller != null)
            view.controller.enabled = true;
        CharacterProfile profile = actor.GetProfile();
        profile.health = profile.maxHealth;
        if (profile.currentWeapon != null)
            profile.currentWeapon.Refill();
        CharacterStatus status = actor.GetStatus();
        status.respawnStart = StateCodes.ServerTime();
        status.protectionEnd = StateCodes.ServerTime() + 3000.0;
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        timer += deltaTime;
        if (timer <= 3.0f)
            return;
        timer = 0.0f;
        actor.ShowRenderers();
        CharacterStatus status = actor.GetStatus();
        status.PrimaryStateCode = 1;
        status.SecondaryStateCode = 0;
        actor.UpdatePrimaryState();
        actor.UpdateSecondaryState();
        var player = actor as PlayerCharacter;
        if (player == null)
            return;
        var camera = player.FollowCamera as FollowCamera;
        if (camera != null)
            camera.focusMode = 0;
        PlayerVitals vitals = player.Vitals;
        if (vitals != null)
            vitals.ShowNormal();
    }
}

public class BuffState : CharacterState
{
    public string clip;
    public float timer;

    public override void Enter(CharacterActor actor)
    {
        clip = actor.GetPrimaryClipName();
        actor.CrossFadeLooped(clip, false);
        timer = actor.GetClipLength(clip);
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        timer -= deltaTime;
        if (timer > 0.0f)
            return;
        CharacterStatus status = actor.GetStatus();
        status.buffActive = true;
        status.buffStartTime = Time.time;
        StateCodes.SetSecondary(actor, 0);
        StateCodes.SetPrimary(actor, 1);
    }

    public override void Exit(CharacterActor actor)
    {
        GameObject extraB = actor.GetView().extraB;
        var effect = extraB != null ? extraB.GetComponent<TimedBehaviour>() : null;
        if (effect != null)
            effect.Activate(CharacterStatus.BuffDuration - timer - 1.0f);
    }
}

public class DashState : CharacterState
{
    // How long a dash lasts when the soldier's weapon kind has no dash clip (the pistols' kind 0),
    // as long as the other kinds' dash clips: a dash of no length neither moved nor protected.
    public const float PlainSeconds = 1.0f;

    public string clip;
    public float timer;
    public int frames;

    public override void Enter(CharacterActor actor)
    {
        frames = 0;
        CharacterStatus status = actor.GetStatus();
        status.dashStart = StateCodes.ServerTime();
        clip = actor.GetPrimaryClipName();
        actor.CrossFadeLooped(clip, false);
        timer = actor.GetClipLength(clip);
        if (!(timer > 0.0f))
            timer = PlainSeconds;
        status.dashEnd = status.dashStart + timer * 1000.0;
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        if (actor.GetStatus().PrimaryStateCode == 0)
        {
            actor.UpdatePrimaryState();
            return;
        }
        ++frames;
        timer -= deltaTime;
        if (timer > 0.0f)
        {
            // The dash pushes on frames 4 to 32 of the state only, whatever the frame rate.
            if (frames >= 4 && frames <= 32)
            {
                Vector3 forward = actor.GetView().modelTransform.forward.normalized;
                actor.Move((forward * actor.GetProfile().moveSpeed * 2.5f + Physics.gravity) * Time.deltaTime);
            }
            return;
        }
        StateCodes.SetSecondary(actor, 0);
        StateCodes.SetPrimary(actor, 1);
    }
}

public class HealState : CharacterState
{
    public float timer;

    public override void Enter(CharacterActor actor)
    {
        StateCodes.ShowChild(actor.GetView().hiddenChild, true);
        CharacterProfile profile = actor.GetProfile();
        Debug.Log("Heal: health " + profile.health + " to " + profile.maxHealth);
        profile.health = profile.maxHealth;
        timer = 0.0f;
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        if (actor.GetStatus().PrimaryStateCode == 0)
        {
            actor.UpdatePrimaryState();
            return;
        }
        timer += deltaTime;
        if (timer > 0.8f)
            StateCodes.SetPrimary(actor, 1);
    }

    public override void Exit(CharacterActor actor) { StateCodes.ShowChild(actor.GetView().hiddenChild, false); }
}

public class AimState : CharacterState
{
    public override void Update(CharacterActor actor, float deltaTime)
    {
        if (actor.IsOutOfPlay())
            return;
        CharacterStatus status = actor.GetStatus();
        int code = status.SecondaryStateCode;
        if (code == 4 || code == 2)
        {
            actor.UpdateSecondaryState();
            return;
        }
        var weapon = actor.GetProfile().currentWeapon as GunBehaviour;
        if (weapon != null && weapon.IsEmpty())
        {
            StateCodes.SetSecondary(actor, 2);
            return;
        }
        if (code == 1)
            actor.UpdateSecondaryState();
    }
}

public class FireState : CharacterState
{
    public string clip;

    public override void Enter(CharacterActor actor)
    {
        clip = actor.GetAnimationName(1);
        actor.PlayWithWrap(clip, (int)WrapMode.Once);
        actor.FireWeapon();
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        CharacterStatus status = actor.GetStatus();
        int code = status.SecondaryStateCode;
        if (code == 4 || code == 2)
        {
            actor.UpdateSecondaryState();
            return;
        }
        if (actor.IsPlaying(clip))
            return;
        GunBehaviourBase weapon = actor.GetProfile().currentWeapon;
        var gun = weapon as GunBehaviour;
        if (gun != null && gun.IsEmpty() && code != 3 && status.PrimaryStateCode != 0)
            StateCodes.SetSecondary(actor, 2);
        else if (code == 0)
            actor.UpdateSecondaryState();
        else if (weapon.CanFire())
            Refresh(actor);
        else if (weapon.GetState().kind == 3 || weapon.GetState().kind == 4)
            StateCodes.SetSecondary(actor, 0);
    }

    public override void Exit(CharacterActor actor) { actor.Stop(clip); }

    public override void Refresh(CharacterActor actor)
    {
        actor.PlayWithWrap(clip, (int)WrapMode.Once);
        actor.FireWeapon();
    }
}

// A reload lasts its clip's length, or PlainSeconds for a gun whose kind has no reload clip (the
// pistols): it is timed here rather than by whether the clip still plays, which another clip on
// its layer can stop a frame after it starts. The gun is refilled once the time has passed.
public class ReloadState : CharacterState
{
    public const float PlainSeconds = 1.0f;

    public string clip;
    public float timer;

    public override void Enter(CharacterActor actor)
    {
        clip = actor.GetAnimationName(2);
        actor.PlayWithWrap(clip, (int)WrapMode.Once);
        timer = Duration(actor, clip);
    }

    // The time a reload takes with the actor's gun: its reload clip's length, or PlainSeconds
    // without one (or with a clip of no length).
    public static float Duration(CharacterActor actor, string clip)
    {
        float length = actor.GetClipLength(clip);
        return length > 0.0f ? length : PlainSeconds;
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        timer -= deltaTime;
        CharacterStatus status = actor.GetStatus();
        if (status.PrimaryStateCode == 8 || status.PrimaryStateCode == 9)
        {
            Exit(actor);
            return;
        }
        if (status.SecondaryStateCode == 4)
        {
            actor.UpdateSecondaryState();
            return;
        }
        if (timer > 0.0f)
            return;
        GunBehaviourBase weapon = actor.GetProfile().currentWeapon;
        if (weapon != null)
            weapon.Refill();
        if (status.SecondaryStateCode == 1)
            actor.UpdateSecondaryState();
        else
            StateCodes.SetSecondary(actor, 0);
    }

    public override void Exit(CharacterActor actor) { actor.Stop(clip); }
}

public class ThrowState : CharacterState
{
    // The grenade leaves the hand this far into the throw clip: on the eighth update at 60 frames a
    // second, and on the first update that reaches it at any other rate, so a slow device's long
    // frames throw at the same moment of the clip rather than late or, with a clip shorter than
    // eight of its frames, never (the half frame below 8/60 keeps 8 × 1/60 s in floats on the
    // eighth update).
    public const float ReleaseTime = 7.5f / 60.0f;

    public string clip;
    public float timer;
    public int counter;
    public float elapsed;

    public override void Enter(CharacterActor actor)
    {
        clip = actor.GetAnimationName(4);
        actor.PlayWithWrap(clip, (int)WrapMode.Once);
        timer = actor.GetClipLength(clip);
        counter = 0;
        elapsed = 0.0f;
    }

    public override void Update(CharacterActor actor, float deltaTime)
    {
        ++counter;
        elapsed += deltaTime;
        if (counter > 0 && elapsed >= ReleaseTime)
        {
            actor.ThrowGrenade();
            counter = -1000000;
        }
        timer -= deltaTime;
        if (timer > 0.0f)
            return;
        GunBehaviourBase weapon = actor.GetProfile().currentWeapon;
        if (weapon != null && weapon.GetRig().model != null)
            weapon.GetRig().model.active = true;
        StateCodes.SetSecondary(actor, 0);
    }
}
