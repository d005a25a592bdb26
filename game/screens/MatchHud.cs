using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Xml;
using ZentroEngine;

// The fixed texts and numbers of the match HUD.
public static class HudTexts
{
    public const float MatchSeconds = 300.0f;
    public const float DialStartAngle = 90.0f;
    public const float FullTurn = 360.0f;
    public const float DialStep = 5.0f;
    public const float ThirdActionCooldown = 3.0f;
    public const string TimeFormat = "{0}:{1}";
    // Logged once when the clock starts: the seconds left and the server time they were read at (ms).
    public const string ClockLogFormat = "Match HUD: {0:F2} s left at server time {1:F0}";
    // Logged when the match is booked: the played time, the earnings, the soldier's level and
    // experience after it, and the first currency.
    public const string BookedLogFormat = "Match HUD: booked {0} s played and {1} earned: level {2}, experience {3}, coins {4}";
    // Logged when a skill button is used: the skill's title and the uses it has left.
    public const string SkillLogFormat = "Match HUD: skill '{0}' used, {1} left";
    public const string TwoDigits = "00";
    public const string CountPrefix = "x";
    // The words of the match's counter: a basic match counts the coins earned, a flag match its
    // points.
    public const string CoinsWord = "Coins";
    public const string PointsWord = "Points";
    public const string MovePadIdle = "pad_move";
    public const string MovePadPressed = "pad_move_down";
    public const string FirePadIdle = "pad_fire";
    public const string FirePadPressed = "pad_fire_down";
    public const string MaterialLogText = "Loaded materials: ";
    public const string MaterialFile = "materials.xml";
    public const string MaterialRoot = "materials";
    public const string MaterialElement = "material";
    public const string MaterialCount = "count";
    public const string MaterialName = "name";
}

// The in-match screen of an online match: the match clock as text and dial, the local character's
// name, weapon, earnings and rounds, two skill buttons, and the pads and buttons that turn touches
// into the character's state and action codes. At the end of the match it books the results.
public class MatchHud : MonoBehaviour
{
    public QUIBitmapText nameText;
    public QUISprite weaponIcon;
    // The gun's name beside its icon, which alone is a coloured square to a player.
    public QUIBitmapText weaponText;
    public QUISprite firePad;
    public QUISprite movePad;
    public QUIRadialSprite timeDial;
    public QUISprite loadoutIcon;
    public QUIButtonBase skillAButton;
    public QUIButtonBase skillBButton;
    public QUIButtonBase thirdActionButton;
    public MatchStateBase matchState;
    public CharacterActor character;
    public QUIBitmapText timeText;
    public QUIBitmapText clipText;
    public QUIBitmapText reserveText;
    public QUIBitmapText earningsText;
    public GameObject pausePanel;
    public GameObject popup;
    public GameObject startHidden;
    public QUISprite skillAIcon;
    public QUIBitmapText skillACount;
    public SkillParameters skillA;
    public QUISprite skillBIcon;
    public QUIBitmapText skillBCount;
    public SkillParameters skillB;
    public QuitToMenu quitPanel;
    // Shown while the character carries the flag.
    public GameObject carryNotice;
    // Shown while the gun reloads, when the fire pad does nothing.
    public GameObject reloadSign;
    // The word before the counter, which says what it counts.
    public QUIBitmapText earningsWord;
    // Shown while the game server has not answered for the network kit's lag threshold.
    public GameObject lagSign;
    public float skillAUsedAt = -3.4028235e38f;
    public float skillBUsedAt = -3.4028235e38f;
    public float thirdActionUsedAt = -3.4028235e38f;
    public float spare = -1000.0f;
    public Vector3 up = new Vector3(0.0f, 1.0f, 0.0f);
    public float dialPeriod;
    public float remaining;
    // The match's start on the server clock (ms), from which the seconds left are read.
    public double matchStart;
    public bool firing;
    // The fire pad is held (pressed and not yet let go), whether or not the gun fired at the press.
    public bool fireHeld;
    public float dialStep;
    // Set by the match's booking, which happens once.
    public bool booked;

    public IEnumerator Start()
    {
        yield return null;
        Begin();
    }

    // The HUD's set-up once the match state exists; inert when there is none.
    public void Begin()
    {
        GameDataHub hub = GameDataHub.Instance;
        matchState = hub.NetState;
        var context = matchState != null ? matchState.GetContext() as MatchContext : null;
        character = context != null ? context.character as CharacterActor : null;
        if (character == null)
            return;
        CharacterProfile profile = character.GetProfile();
        ScreenHelper.SetText(nameText, profile.displayText);
        if (profile.currentWeapon != null)
        {
            GunParameters gun = hub.GunTable.GetGun(profile.currentWeapon.GetState().name);
            ScreenHelper.SetFrame(weaponIcon, gun.text2);
            ScreenHelper.SetText(weaponText, gun.textA);
        }
        NetGameController controller = NetGameController.instance;
        double start = controller != null ? controller.GetRoomStartTime() : NetGameController.Now();
        double now = NetGameController.Now();
        matchStart = start;
        remaining = RemainingAt(now, start);
        dialPeriod = remaining;
        Debug.Log(string.Format(CultureInfo.InvariantCulture, HudTexts.ClockLogFormat, remaining, now));
        if (timeDial != null)
        {
            timeDial.StartAngle = HudTexts.DialStartAngle;
            // The frames before this one, with no character yet, left the dial at a full turn, which
            // shows nothing: the turn starts here with the whole disc, so the dial is seen from the
            // match's first frame rather than after its first step.
            timeDial.CutAngle = 0.0f;
        }
        ScreenHelper.SetFrame(loadoutIcon, profile.modelTag);
        if (quitPanel != null && quitPanel.gameObject.active)
            quitPanel.gameObject.SetActiveRecursively(false);
        ScreenHelper.SetActiveTree(startHidden, false);
        ScreenHelper.SetText(earningsWord, CounterWord(hub.Mode));
        SetUpSkillButtons();
    }

    public static string CounterWord(int kind)
    {
        return kind == 1 ? HudTexts.PointsWord : HudTexts.CoinsWord;
    }

    // The counter's figure: a flag match's points, else the coins the character earned.
    public static string CounterText(int kind, CharacterStatus status, GameSettings settings)
    {
        if (kind == 1)
            return settings.matchPoints.ToString(CultureInfo.InvariantCulture);
        return status.matchEarnings.ToString(CultureInfo.InvariantCulture);
    }

    // Seconds of the match left at a server time, both in server milliseconds; the elapsed part is
    // taken in double precision and rounded to a float before it is subtracted.
    public static float RemainingAt(double serverTime, double matchStart)
    {
        float elapsed = (float)((serverTime - matchStart) * 0.001);
        return HudTexts.MatchSeconds - elapsed;
    }

    public void SetUpSkillButtons()
    {
        List<SkillParameters> equipped = GameDataHub.Instance.Skills.RebuildSelected();
        skillA = SetUpSkill(equipped, 0, skillAIcon, skillACount, skillAButton);
        skillB = SetUpSkill(equipped, 1, skillBIcon, skillBCount, skillBButton);
    }

    static SkillParameters SetUpSkill(List<SkillParameters> equipped, int index, QUISprite icon, QUIBitmapText count, QUIButtonBase button)
    {
        if (equipped.Count > index)
        {
            SkillParameters skill = equipped[index];
            ScreenHelper.ShowButton(button, true);
            if (icon != null)
                ScreenHelper.SetActiveTree(icon.gameObject, true);
            ScreenHelper.SetFrame(icon, skill.text2);
            ScreenHelper.SetText(count, HudTexts.CountPrefix + skill.valueA);
            return skill;
        }
        // No skill in this slot: its button would do nothing, so neither it nor its icon shows.
        ScreenHelper.SetText(count, "");
        if (button != null)
            button.SetDisabled(true);
        ScreenHelper.ShowButton(button, false);
        if (icon != null)
            ScreenHelper.SetActiveTree(icon.gameObject, false);
        return null;
    }

    void Update()
    {
        if (character == null || remaining <= 0.0f)
        {
            if (timeDial != null)
                timeDial.CutAngle = HudTexts.FullTurn;
            return;
        }
        // The clock is read from the server's every frame rather than run down by the frame time:
        // the engine clamps a long frame's time (a level load, a stalled window), which would put
        // this player's clock behind the server's and the other players' for good.
        float before = remaining;
        remaining = RemainingAt(NetGameController.Now(), matchStart);
        float frame = Mathf.Max(before - remaining, 0.0f);
        // The match's played time grows with its clock, up to the moment the clock runs out.
        GameDataHub.Instance.Settings.GetSettings().matchTime += Mathf.Min(frame, before);
        if (remaining <= 0.0f)
        {
            FinishMatch();
            if (quitPanel != null)
            {
                quitPanel.gameObject.SetActiveRecursively(true);
                quitPanel.Quit();
            }
        }
        ScreenHelper.SetText(timeText, TimeText(remaining));
        if (SyncTrace.On)
            SyncTrace.Write("HUD {0:F3} s left at {1:F1}", remaining, NetGameController.Now());
        StepDial(frame);
        CharacterStatus status = character.GetStatus();
        ScreenHelper.SetText(earningsText, CounterText(GameDataHub.Instance.Mode, status, GameDataHub.Instance.Settings.GetSettings()));
        bool carrying = status.headTagFlag && InPlay;
        if (carryNotice != null && carryNotice.active != carrying)
            ScreenHelper.SetActiveTree(carryNotice, carrying);
        bool reloading = status.SecondaryStateCode == 2 && InPlay;
        if (reloadSign != null && reloadSign.active != reloading)
            ScreenHelper.SetActiveTree(reloadSign, reloading);
        bool lagging = NetGameController.instance != null && NetGameController.instance.Lagging;
        if (lagSign != null && lagSign.active != lagging)
            ScreenHelper.SetActiveTree(lagSign, lagging);
        GunBehaviourBase weapon = character.GetProfile().currentWeapon;
        if (weapon != null)
        {
            GunState rounds = weapon.GetState();
            if (rounds.rounds < 0)
                rounds.rounds = 0;
            ScreenHelper.SetText(clipText, rounds.rounds.ToString(CultureInfo.InvariantCulture));
            // The guns keep no rounds in reserve (every reload fills the clip, as often as it
            // runs empty): the reserve's figure shows nothing rather than a spare of 0.
            ScreenHelper.SetText(reserveText, "");
        }
        // A press made while the gun could not fire (within its interval since the last shot) fires
        // once it can while the finger stays: only a move of the finger asked the gun again.
        if (fireHeld && !firing && weapon != null && MayAim(status) && weapon.CanFire())
            firing = true;
        if (firing)
            ActionRouter.Instance.Send(ActionKind.Fire, ActionPhase.Press);
        RefreshSkill(skillA, skillAUsedAt, skillAButton, skillAIcon, skillACount);
        RefreshSkill(skillB, skillBUsedAt, skillBButton, skillBIcon, skillBCount);
        SetDisabled(thirdActionButton, !IsReady(thirdActionUsedAt, HudTexts.ThirdActionCooldown));
    }

    // A button's disabled state set only when it changes: setting it switches each of the
    // button's looks on or off through its whole tree, which every frame cost the idle match
    // three recursive switches.
    static void SetDisabled(QUIButtonBase button, bool disabled)
    {
        if (button != null && button.disabled != disabled)
            button.SetDisabled(disabled);
    }

    // Minutes and seconds of the whole seconds left, two digits each.
    public static string TimeText(float seconds)
    {
        int s = (int)seconds;
        return TextMarkup.FormatIndexed(HudTexts.TimeFormat, new object[] {
            (s / 60).ToString(HudTexts.TwoDigits, CultureInfo.InvariantCulture),
            (s % 60).ToString(HudTexts.TwoDigits, CultureInfo.InvariantCulture) });
    }

    // The dial turns with the match time, in whole degrees once five or more have gathered.
    void StepDial(float frame)
    {
        dialStep += HudTexts.FullTurn / dialPeriod * frame;
        if (dialStep < HudTexts.DialStep)
            return;
        float whole = Mathf.Floor(dialStep);
        if (timeDial != null)
            timeDial.CutAngle = timeDial.CutAngle + whole;
        dialStep -= whole;
    }

    // A used-up skill's button stays as its last use left it: empty and disabled (refreshed, it
    // showed "x0" under the cooling icon again from the next frame on).
    void RefreshSkill(SkillParameters skill, float usedAt, QUIButtonBase button, QUISprite icon, QUIBitmapText count)
    {
        if (skill == null || skill.valueA <= 0)
            return;
        bool ready = IsReady(usedAt, GetSkillCooldown((int)skill.kind));
        SetDisabled(button, !ready);
        ScreenHelper.SetFrame(icon, ready ? skill.text2 : skill.text3);
        ScreenHelper.SetText(count, HudTexts.CountPrefix + skill.valueA);
    }

    public static bool IsReady(float usedAt, float cooldown)
    {
        return Time.time - usedAt > cooldown;
    }

    public static float GetSkillCooldown(int kind)
    {
        switch (kind)
        {
            case 0: return 3.0f;
            case 1: return CharacterStatus.BuffDuration;
            case 2: return 3.0f;
            default: return 1000.0f;
        }
    }

    public static int GetSkillState(int kind)
    {
        switch (kind)
        {
            case 0: return 11;
            case 1: return 8;
            case 2: return 10;
            default: return 1;
        }
    }

    // A match whose connection ended before its time books what was played and earned as its end
    // does, but neither a win nor a loss: it was not decided. False when the HUD has no match yet.
    public bool BookLostMatch()
    {
        if (character == null)
            return false;
        FinishMatch(false);
        return true;
    }

    // Books the match into the local player's record, the settings and the record tables, and
    // saves them, once per match: the played time goes into the experience, and the character's
    // earnings, which every reward of the match went to, become the settings' match earnings (the
    // result screen counts them) and go into the first currency. A match that ENDED by its clock
    // also counts as won or lost by the standings.
    public void FinishMatch(bool ended = true)
    {
        if (booked)
            return;
        booked = true;
        GameDataHub hub = GameDataHub.Instance;
        var player = character as PlayerCharacter;
        PlayerData record = player != null ? player.Record : null;
        GameSettings settings = hub.Settings.GetSettings();
        if (record != null)
        {
            record.experience += settings.matchTime;
            settings.levelUpFlag = hub.PlayerData.LevelUp(record.name);
            // The record's first count is the soldier's kills and its second his deaths, as the
            // statistics' columns title them; the match counts A (kills) and B (deaths) go there.
            record.groupInt2 += settings.matchCountB;
            record.groupInt1 += settings.matchCountA;
        }
        settings.matchEarnings = character.GetStatus().matchEarnings;
        PlayerData.globalFloat1 += settings.matchEarnings;
        // The result screen's points counter of a flag match shows the match's points.
        settings.matchValueL = settings.matchPoints;
        List<ListedData> results = FetchStandings();
        if (hub.Mode == 1)
            ++PlayerData.globalInt8;
        if (ended && results != null && results.Count > 0)
        {
            bool won = results[0].character == character;
            if (record != null)
            {
                if (won)
                    ++record.groupInt3;
                else
                    ++record.groupInt4;
            }
            settings.matchLost = !won;
        }
        // The figures as the saved copies write them.
        Debug.Log(string.Format(CultureInfo.InvariantCulture, HudTexts.BookedLogFormat, RecordFile.Write(settings.matchTime),
                                RecordFile.Write(settings.matchEarnings), record != null ? record.level : 0,
                                record != null ? RecordFile.Write(record.experience) : "", RecordFile.Write(PlayerData.globalFloat1)));
        // The match's results change several files: together, or not at all.
        DocumentsStore.WriteTogether(() => {
            hub.PlayerData.SavePlayerData();
            hub.Skills.Save();
            hub.GunTable.Save();
            hub.Equipment.Save();
        });
    }

    // The online controller's sorted standings for the match kind (0 by points, 1 by kills less
    // deaths, none for any other), kept in the controller's standings field.
    public static List<ListedData> FetchStandings()
    {
        int kind = GameDataHub.Instance.Mode;
        NetGameController controller = NetGameController.instance;
        List<ListedData> list = null;
        if (controller != null && (kind == 0 || kind == 1))
            list = controller.BuildSortedPlayerList(kind == 0 ? 1 : 0);
        NetGameController.standings = list;
        return list;
    }

    bool Ready { get { return matchState != null && character != null; } }
    bool InPlay { get { return !character.IsOutOfPlay(); } }

    static bool Clicked(int eventType) { return eventType == 3; }

    public void OnPause(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready || !Clicked(eventType))
            return;
        PlakardPlugin.Show(false);
        PausePanel panel = ScreenHelper.GetComponentSafe<PausePanel>(pausePanel);
        if (panel != null)
            panel.Open();
    }

    public void OnResume(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready || !Clicked(eventType))
            return;
        PlakardPlugin.Hide();
        PausePanel panel = ScreenHelper.GetComponentSafe<PausePanel>(pausePanel);
        if (panel != null)
            panel.Close();
    }

    public void OnPopupOpen(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready || !Clicked(eventType) || popup == null)
            return;
        popup.SetActiveRecursively(true);
        PanelFlag flag = popup.GetComponent<PanelFlag>();
        if (flag != null)
            flag.SetFlag(true);
    }

    public void OnPopupClose(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready || !Clicked(eventType) || popup == null)
            return;
        PanelFlag flag = popup.GetComponent<PanelFlag>();
        if (flag != null)
            flag.SetFlag(false);
        popup.SetActiveRecursively(false);
    }

    public void OnQuit(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready || !Clicked(eventType))
            return;
        PlakardPlugin.Hide();
        MatchExit.End("the player quit the match");
        Application.LoadLevel(ScreenLevels.MainMenu);
    }

    public void OnMovePad(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready)
            return;
        CharacterStatus status = character.GetStatus();
        if (Clicked(eventType))
        {
            ScreenHelper.SetFrame(movePad, HudTexts.MovePadIdle);
            if (InPlay)
                status.PrimaryStateCode = 1;
            return;
        }
        int code = status.PrimaryStateCode;
        if (!InPlay || code == 8 || code == 9)
            return;
        ScreenHelper.SetFrame(movePad, HudTexts.MovePadPressed);
        status.PrimaryStateCode = 1;
        float a = OnGround(lparam);
        var d = new Vector3(Mathf.Cos(a), 0.0f, Mathf.Sin(a));
        status.PrimaryStateCode = MoveCode(character.GetView().modelTransform.forward, d, up);
        status.moveDirection = d;
    }

    // The state code of moving along d while aiming along f: forward within 45 degrees, backward
    // from 135, otherwise the side d lies on.
    public static int MoveCode(Vector3 f, Vector3 d, Vector3 up)
    {
        bool side = Vector3.Dot(Vector3.Cross(f, d), up) < 0.0f;
        float g = Vector3.Angle(f, d);
        if (g <= 45.0f)
            return 4;
        if (g >= 135.0f)
            return 5;
        return side ? 2 : 3;
    }

    public void OnFirePad(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready)
            return;
        if (Clicked(eventType))
        {
            ScreenHelper.SetFrame(firePad, HudTexts.FirePadIdle);
            firing = false;
            fireHeld = false;
            ActionRouter.Instance.Send(ActionKind.Fire, ActionPhase.Release);
            return;
        }
        CharacterStatus status = character.GetStatus();
        if (!MayAim(status))
            return;
        fireHeld = true;
        ScreenHelper.SetFrame(firePad, HudTexts.FirePadPressed);
        GunBehaviourBase weapon = character.GetProfile().currentWeapon;
        if (weapon != null && weapon.CanFire())
        {
            firing = true;
            ActionRouter.Instance.Send(ActionKind.Fire, ActionPhase.Press);
        }
        character.GetView().modelTransform.localRotation = Quaternion.AngleAxis(90.0f - OnGround(lparam) * 180.0f / 3.1415927f, up);
    }

    // The soldier may aim and fire: in play, neither rolling, dashing nor throwing.
    bool MayAim(CharacterStatus status)
    {
        int code = status.PrimaryStateCode;
        return InPlay && code != 8 && code != 9 && status.SecondaryStateCode != 4;
    }

    // A pad's angle on the screen as the way on the ground that the match camera draws leaving
    // the character along it: a drag that points at a soldier on the screen points the character
    // at him, at every angle (the camera's tilt draws the ground's depth shorter than its width).
    float OnGround(float screenAngle)
    {
        MatchContext context = MatchContext.Current();
        FollowCameraBase follow = context != null ? context.followCamera : null;
        Camera view = follow != null ? follow.mainCamera : null;
        if (view == null)
            view = Camera.main;
        return FollowCamera.GroundAngle(view, character.GetView().modelTransform.position, screenAngle);
    }

    public void OnReload(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready || !Clicked(eventType))
            return;
        CharacterStatus status = character.GetStatus();
        int code = status.PrimaryStateCode;
        GunBehaviourBase weapon = character.GetProfile().currentWeapon;
        if (InPlay && code != 8 && code != 9 && status.SecondaryStateCode != 4 && weapon != null && weapon.IsNotFull())
            status.SecondaryStateCode = 2;
    }

    public void OnSkillA(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready || !Clicked(eventType) || !InPlay || skillA == null)
            return;
        UseSkill(skillA, skillAIcon, skillACount, skillAButton, ref skillAUsedAt);
    }

    public void OnSkillB(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready || !Clicked(eventType) || !InPlay || skillB == null)
            return;
        UseSkill(skillB, skillBIcon, skillBCount, skillBButton, ref skillBUsedAt);
    }

    // Starts the skill's state (or the throw action), spends a use and stamps the use; a heal at
    // full health, or a skill with no use left, spends nothing.
    void UseSkill(SkillParameters skill, QUISprite icon, QUIBitmapText count, QUIButtonBase button, ref float usedAt)
    {
        if (skill.valueA <= 0)
            return;
        CharacterStatus status = character.GetStatus();
        int state = GetSkillState((int)skill.kind);
        if (state == 11)
        {
            status.SecondaryStateCode = 4;
        }
        else
        {
            CharacterProfile profile = character.GetProfile();
            if ((int)skill.kind == 2 && profile.health == profile.maxHealth)
                return;
            status.PrimaryStateCode = state;
        }
        skill.valueA -= 1;
        Debug.Log(string.Format(CultureInfo.InvariantCulture, HudTexts.SkillLogFormat, skill.textA, skill.valueA));
        if (skill.valueA <= 0)
        {
            ScreenHelper.SetFrame(icon, "");
            ScreenHelper.SetText(count, "");
            if (button != null)
                button.SetDisabled(true);
            // Used up, the skill leaves its loadout slot too: the slot would show a skill that
            // the next match does not give (a skill bought again waits in the shop to be
            // equipped).
            skill.equipped = 0;
            if (SkillParameters.headerA == skill.key)
                SkillParameters.headerA = "";
            if (SkillParameters.headerB == skill.key)
                SkillParameters.headerB = "";
            usedAt = float.MaxValue;
        }
        else
        {
            usedAt = Time.time;
        }
    }

    public void OnThirdAction(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready || !Clicked(eventType) || !InPlay)
            return;
        character.GetStatus().PrimaryStateCode = 9;
        thirdActionUsedAt = Time.time;
    }

    // Writes the names of every loaded material into the Documents folder.
    public void OnDebugEvent(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (!Ready || !Clicked(eventType))
            return;
        Object[] materials = Resources.FindObjectsOfTypeAll(typeof(Material));
        Debug.Log(HudTexts.MaterialLogText + materials.Length);
        var document = new XmlDocument();
        document.AppendChild(document.CreateXmlDeclaration(GameDataNames.XmlVersion, GameDataNames.XmlEncoding, null));
        XmlElement root = document.CreateElement(HudTexts.MaterialRoot);
        root.SetAttribute(HudTexts.MaterialCount, materials.Length.ToString(CultureInfo.InvariantCulture));
        document.AppendChild(root);
        foreach (Object material in materials)
        {
            XmlElement element = document.CreateElement(HudTexts.MaterialElement);
            element.SetAttribute(HudTexts.MaterialName, material.name);
            root.AppendChild(element);
        }
        DocumentsStore.WriteTextFile(HudTexts.MaterialFile, document.OuterXml);
    }
}

// A message banner shown for three seconds.
public class NoticePopup : MonoBehaviour
{
    public const float ShownSeconds = 3.0f;
    public const float NotShown = 100000.0f;

    public QUIBitmapText messageText;
    public QUISprite icon;
    public GameObject iconObject;
    public float shownAt = NotShown;
    public bool visible;

    public void Show(HudNotice notice)
    {
        shownAt = Time.time;
        visible = true;
        ScreenHelper.SetFrame(icon, notice.iconName);
        ScreenHelper.SetActive(iconObject, true);
        ScreenHelper.SetText(messageText, notice.text);
        notice.shown = true;
    }

    void Update()
    {
        if (!visible || Time.time - shownAt <= ShownSeconds)
            return;
        gameObject.SetActiveRecursively(false);
        shownAt = NotShown;
        visible = false;
    }

    void OnQUIReset()
    {
    }
}

// What a notice banner shows, and whether it was shown.
public class HudNotice
{
    public string iconName = "";
    public string text = "";
    public bool shown;
}
