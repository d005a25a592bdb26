using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZentroEngine;
using Object = ZentroEngine.Object;

// The fixed texts of the soldier screens: the four soldiers in screen order, the weapon models'
// resources and where a weapon hangs in a soldier, the sounds and the stats table's texts.
public static class SoldierTexts
{
    public static readonly string[] Names = {
        GameDataNames.CharacterA, GameDataNames.CharacterB, GameDataNames.CharacterC, GameDataNames.CharacterD,
    };
    // Two pistols share the model of another: their weapons mount that one's resource.
    public static readonly string[,] SharedWeapons = { { "gun07", "gun01" }, { "gun19", "gun13" } };
    public const string WeaponPrefix = "showcase/weapon";
    public const string WeaponRemoved = "gun";
    public const string WeaponSuffix = "_model";
    public const string WeaponObject = "ShowcaseWeapon";
    public const string MountPath = "Root/Spine/RightHand";
    public const string MountedWeaponPath = MountPath + "/" + WeaponObject;
    public const string SwapSound = "Sounds/Swap";
    public const string TurnSound = "Sounds/Turn";
    public const string NoRatio = "-";
    public const string RatioFormat = "0.00";
    // The sixth column counts the matches the soldier won (the record's win counter).
    public static readonly string[] StatHeaders = { "Kills", "Deaths", "Ratio", "Experience", "To next level", "Wins" };

    // The index of a soldier name, 0 for any other name.
    static Dictionary<string, int> s_Indices;

    public static int IndexOf(string name)
    {
        if (s_Indices == null)
        {
            s_Indices = new Dictionary<string, int>();
            for (int i = 0; i < Names.Length; ++i)
                s_Indices.Add(Names[i], i);
        }
        int index;
        return name != null && s_Indices.TryGetValue(name, out index) ? index : 0;
    }

    // The resource of a weapon's showcase model.
    public static string WeaponResource(string weapon)
    {
        for (int i = 0; i < SharedWeapons.GetLength(0); ++i)
            if (weapon == SharedWeapons[i, 0])
                weapon = SharedWeapons[i, 1];
        return WeaponPrefix + weapon.Replace(WeaponRemoved, "") + WeaponSuffix;
    }
}

// One row of the soldier statistics: a title and eight texts.
public class StatRow
{
    public string title = "";
    public string[] texts = { "", "", "", "", "", "", "", "" };
}

// The rows of the soldier statistics table from the player records.
public class StatsLogic : MonoBehaviour
{
    static GameSettings Settings { get { return GameDataHub.Instance.Settings.GetSettings(); } }

    public string GetCharacterName() { return Settings.soldierName; }
    public string GetWeaponId() { return Settings.selectedGun; }

    public List<StatRow> BuildRows(List<string> names)
    {
        PlayerDataTable table = GameDataHub.Instance.PlayerData;
        var rows = new List<StatRow>();
        foreach (string name in names)
        {
            PlayerData record = table.GetRecord(name);
            var row = new StatRow();
            row.title = PlayerDataTable.MapName(record.name);
            row.texts[0] = record.groupInt1.ToString(CultureInfo.InvariantCulture);
            row.texts[1] = record.groupInt2.ToString(CultureInfo.InvariantCulture);
            row.texts[2] = record.groupInt2 == 0 ? SoldierTexts.NoRatio
                : ((float)record.groupInt1 / record.groupInt2).ToString(SoldierTexts.RatioFormat, CultureInfo.InvariantCulture);
            // The experience is the seconds played, kept with their fraction: a player reads the
            // whole seconds played and the whole seconds still to play (a part of one is one more).
            row.texts[3] = WholeSeconds(Mathf.Floor(record.experience));
            int next = Mathf.Min(record.level + 1, MenuTexts.TopLevel);
            float left = table.GetNested2(record.name, next).experienceThreshold - record.experience;
            row.texts[4] = left > 0 ? WholeSeconds(Mathf.Ceil(left)) : "0";
            row.texts[5] = record.groupInt3.ToString(CultureInfo.InvariantCulture);
            rows.Add(row);
        }
        return rows;
    }

    static string WholeSeconds(float seconds)
    {
        return ((long)seconds).ToString(CultureInfo.InvariantCulture);
    }

    public StatRow BuildHeader()
    {
        var header = new StatRow();
        for (int i = 0; i < SoldierTexts.StatHeaders.Length; ++i)
            header.texts[i] = SoldierTexts.StatHeaders[i];
        return header;
    }
}

// The soldiers as 3-D models that slide in from the right one at a time: the current one slides
// in (after the previous one slid out), gets its animation set up, the drag rotator and the
// selected weapon in its hand.
public class SoldierCarousel : MonoBehaviour
{
    public const float LoweredBy = 0.14f;
    public const float RotatorSpeed = -5.0f;
    public const float OutRate = 3.0f;
    public const float InRate = 1.75f;

    public string weaponName = "";
    public GameObject[] modelPrefabs;
    public DragRotator rotator;
    public GameObject[] models;
    public bool[] setUp;
    public float slideDuration = 0.8f;
    public float offstageOffset = 1.5f;
    public bool animationVariant;
    public bool lowered;
    public bool fitToScreen = true;
    public int currentIndex;
    public int previousIndex;
    public float slideSpeed;

    void Awake()
    {
        PlaceForScreen();
    }

    public void PlaceForScreen()
    {
        if (!fitToScreen)
            return;
        int screenClass = ScreenHelper.GetScreenClass();
        if (screenClass == (int)ScreenHelper.ScreenClass.Retina || screenClass == (int)ScreenHelper.ScreenClass.Tall)
            transform.position = new Vector3(-0.7191553f, 1.0668091f, 4.527522f);
        else if (screenClass == (int)ScreenHelper.ScreenClass.Tablet || screenClass == (int)ScreenHelper.ScreenClass.RetinaTablet)
            transform.position = new Vector3(-0.5716228f, 1.0668091f, 5.326854f);
    }

    void Start()
    {
        if (modelPrefabs == null || currentIndex < 0 || currentIndex >= modelPrefabs.Length)
            return;
        models = new GameObject[modelPrefabs.Length];
        slideSpeed = offstageOffset / slideDuration;
        for (int i = 0; i < modelPrefabs.Length; ++i)
        {
            GameObject model = modelPrefabs[i] != null ? Object.Instantiate(modelPrefabs[i]) as GameObject : null;
            models[i] = model;
            if (model == null)
                continue;
            Vector3 position = model.transform.position;
            if (lowered)
                position.y -= LoweredBy;
            position.x += offstageOffset;
            model.transform.position = position;
        }
        setUp = new bool[modelPrefabs.Length];
        if (Current != null)
            StartCoroutine(Slide(false));
    }

    GameObject ModelAt(int index)
    {
        return models != null && index >= 0 && index < models.Length ? models[index] : null;
    }

    public GameObject Current { get { return ModelAt(currentIndex); } }

    public void ParkCurrent()
    {
        GameObject current = Current;
        if (current != null)
            ScreenHelper.SetPositionAxis(current, offstageOffset, 0);
    }

    public void ShowCurrent()
    {
        if (Current != null)
            StartCoroutine(Slide(false));
    }

    public void SwitchTo(int current, int previous)
    {
        currentIndex = current;
        previousIndex = previous;
        if (current >= 0 && previous >= 0 && Current != null && ModelAt(previous) != null)
            StartCoroutine(Slide(true));
    }

    // One step a frame: the leaving model out to the right at three times the slide speed, then the
    // current one in, as fast when switching and at 1.75 times the speed otherwise.
    public IEnumerator Slide(bool switching)
    {
        GameObject current = Current;
        float x = current.transform.position.x;
        if (switching)
        {
            GameObject previous = ModelAt(previousIndex);
            x = 0;
            while (true)
            {
                x += OutRate * slideSpeed * Time.deltaTime;
                if (x > offstageOffset)
                    break;
                ScreenHelper.SetPositionAxis(previous, x, 0);
                yield return true;
            }
            ScreenHelper.SetPositionAxis(previous, offstageOffset, 0);
        }
        float rate = switching ? OutRate : InRate;
        while (true)
        {
            x -= rate * slideSpeed * Time.deltaTime;
            if (x < 0)
                break;
            ScreenHelper.SetPositionAxis(current, x, 0);
            yield return true;
        }
        ScreenHelper.SetPositionAxis(current, 0, 0);
        if (!setUp[currentIndex])
            SetUpCharacter();
        PointRotator();
        setUp[currentIndex] = true;
        ShopPage.IsSliding = false;
        MountWeapon();
    }

    // The weapon's showcase model into the current soldier's hand, in place of one mounted before;
    // a weapon without a model leaves the hand as it was.
    public void MountWeapon()
    {
        if (string.IsNullOrEmpty(weaponName))
            return;
        Object resource = Resources.Load(SoldierTexts.WeaponResource(weaponName));
        GameObject weapon = resource != null ? Object.Instantiate(resource) as GameObject : null;
        if (weapon == null)
            return;
        weapon.name = SoldierTexts.WeaponObject;
        weapon.transform.localScale = new Vector3(0.8f, 0.8f, 0.8f);
        GameObject current = Current;
        Transform previous = current != null ? current.transform.Find(SoldierTexts.MountedWeaponPath) : null;
        if (previous != null)
            Object.Destroy(previous.gameObject);
        Transform mount = current != null ? current.transform.Find(SoldierTexts.MountPath) : null;
        if (mount == null)
        {
            Object.Destroy(weapon);
            return;
        }
        ScreenHelper.AttachChild(mount.gameObject, weapon, Vector3.zero);
    }

    public void SetUpCharacter()
    {
        AnimatedCharacter character = Current != null ? Current.GetComponent<AnimatedCharacter>() : null;
        if (character == null)
            return;
        character.variant = animationVariant;
        character.ChangeState(character.stateA);
    }

    public void PointRotator()
    {
        if (rotator != null)
            rotator.SetTarget(Current, RotatorSpeed);
    }
}

// The stats screen: arrows step through the soldiers while two panels swing out and back and the
// texts change at the turn; eight labelled values describe the current soldier.
public class SoldierStatsPage : MonoBehaviour
{
    public const float SwingTime = 0.6f;
    public const float SwingA = -160f;
    public const float SwingB = 330f;

    public GameObject logicObject;
    public TopBar topBar;
    public GameObject panelA;
    public GameObject panelB;
    public SoldierCarousel carousel;
    public QUIControl leftArrow;
    public QUIControl rightArrow;
    // The screen's fade-in: the arrows come back once the screen has faded in.
    public QUIScreenFader arrowReappearSource;
    public QUIBitmapText titleText;
    public QUIBitmapText[] valueTexts;
    public QUIBitmapText[] labelTexts;
    public List<StatRow> rows;
    public StatRow header;
    public List<string> names;
    public int currentIndex;
    public int soldierCount;

    StatsLogic Logic { get { return ScreenHelper.GetComponentSafe<StatsLogic>(logicObject); } }

    void Awake()
    {
        if (topBar != null)
            topBar.Event1 += OnBack;
        ShowArrows(false);
        soldierCount = carousel != null && carousel.modelPrefabs != null ? carousel.modelPrefabs.Length : 0;
        StatsLogic logic = Logic;
        currentIndex = SoldierTexts.IndexOf(logic != null ? logic.GetCharacterName() : null);
        if (carousel != null)
        {
            carousel.currentIndex = currentIndex;
            carousel.lowered = true;
        }
        BuildRows();
    }

    void Start()
    {
        ShowCurrent();
        if (arrowReappearSource != null)
            arrowReappearSource.fadeInDone = ShowArrowsAgain;
    }

    public void BuildRows()
    {
        names = new List<string>(SoldierTexts.Names);
        StatsLogic logic = Logic;
        if (logic == null)
            return;
        rows = logic.BuildRows(names);
        header = logic.BuildHeader();
    }

    static void SetTexts(QUIBitmapText[] texts, string[] values)
    {
        if (texts == null)
            return;
        for (int i = 0; i < texts.Length && i < values.Length; ++i)
            ScreenHelper.SetText(texts[i], values[i]);
    }

    public void ShowCurrent()
    {
        if (rows == null || currentIndex < 0 || currentIndex >= rows.Count)
            return;
        ScreenHelper.SetText(titleText, rows[currentIndex].title);
        SetTexts(valueTexts, rows[currentIndex].texts);
        SetTexts(labelTexts, header.texts);
    }

    public void OnBack()
    {
        LevelDisplay display = ScreenHelper.GetComponentSafe<LevelDisplay>(logicObject);
        if (display != null)
            display.GoBack();
    }

    public void OnNext(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked || soldierCount <= 0)
            return;
        int old = currentIndex;
        currentIndex = currentIndex + 1 >= soldierCount ? 0 : currentIndex + 1;
        SwitchSoldier(old);
    }

    public void OnPrevious(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIButton.Clicked || soldierCount <= 0)
            return;
        int old = currentIndex;
        currentIndex = currentIndex - 1 < 0 ? soldierCount - 1 : currentIndex - 1;
        SwitchSoldier(old);
    }

    public void SwitchSoldier(int old)
    {
        ScreenHelper.PlaySound(SoldierTexts.SwapSound);
        Animate(old);
    }

    public void Animate(int old)
    {
        TweenMover.SwingPanel(this, panelA, SwingTime, SwingA, 0, OnPanelATurn, null);
        TweenMover.SwingPanel(this, panelB, SwingTime, SwingB, 1, null, OnPanelBDone);
        if (carousel != null)
            carousel.SwitchTo(currentIndex, old);
        ShowArrows(false);
    }

    public void OnPanelATurn()
    {
        ShowCurrent();
        ScreenHelper.PlaySound(SoldierTexts.TurnSound);
        TweenMover mover = ScreenHelper.GetComponentSafe<TweenMover>(panelA);
        if (mover != null)
            mover.ClearTurnCallback();
    }

    public void OnPanelBDone()
    {
        ShowArrows(true);
        TweenMover mover = ScreenHelper.GetComponentSafe<TweenMover>(panelB);
        if (mover != null)
            mover.ClearDoneCallback();
    }

    public void ShowArrows(bool show)
    {
        foreach (QUIControl arrow in new[] { leftArrow, rightArrow })
        {
            if (arrow == null)
                continue;
            ScreenHelper.SetActiveTree(arrow.gameObject, show);
            if (show)
                arrow.ResetState();
        }
    }

    public void ShowArrowsAgain() { ShowArrows(true); }
}
