using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZentroEngine;

// The pause panel of an online match: it slides in from the screen's lower edge over a touch
// blocker and shows the standings, one pooled row per player, the local player's highlighted.
public class PausePanel : MonoBehaviour
{
    public const int RowCount = 8;
    public const float SlideDistance = 380.0f;
    public const float SlideSeconds = 0.5f;
    public static readonly Vector3 Parked = new Vector3(2000.0f, 2000.0f, 2000.0f);
    // The children of a row.
    public const string OwnerChild = "Owner";
    public const string HighlightChild = "Highlight";
    public static readonly string[] TextChildren = { "Rank", "Earnings", "Name", "First", "Second" };
    // The columns' headings, one a text child of the headings object named as the row's text it
    // heads: the basic match counts kills and kills less deaths, the flag match its score alone
    // (its list leaves the second count at 0, so that column stays empty).
    public static readonly string[] BasicHeadings = { "#", "Coins", "Soldier", "Kills", "+/-" };
    public static readonly string[] FlagHeadings = { "#", "Coins", "Soldier", "Score", "" };
    // Only the local player's coins of the match are known here: no message carries another's.
    public const string UnknownEarnings = "-";

    public GameObject blocker;
    public GameObject slidingPanel;
    public QUIScrollList resultList;
    public Object rowTemplate;
    public GameObject touchTarget;
    public GameObject headings;
    public List<QUIScrollListObject> rows;
    bool open;
    // The texts of the standings shown, row after row.
    string shownTexts = "";

    void Start()
    {
        SetBlocker(blocker, false);
        rows = new List<QUIScrollListObject>(RowCount);
        for (int i = 0; i < RowCount; ++i)
        {
            var row = (GameObject)Object.Instantiate(rowTemplate);
            QUIScrollListObject item = row.GetComponent<QUIScrollListObject>();
            if (item == null)
                item = row.AddComponent<QUIScrollListObject>();
            row.transform.position = Parked;
            rows.Add(item);
        }
    }

    public void Open()
    {
        open = true;
        SetBlocker(blocker, true);
        StartCoroutine(Slide(slidingPanel, SlideSeconds, SlideDistance, 1));
        FillStandings();
    }

    public void Close()
    {
        open = false;
        SetBlocker(blocker, false);
        StartCoroutine(Slide(slidingPanel, SlideSeconds, -SlideDistance, 1));
    }

    // Moves the target by the distance along the axis (0 x, else y) at a speed that covers it in
    // half the duration, ending exactly at the start plus the distance.
    public static IEnumerator Slide(GameObject target, float duration, float distance, int axis)
    {
        float speed = 2.0f * distance / duration;
        float travelled = 0.0f;
        Vector3 at = target.transform.position;
        float start = axis == 0 ? at.x : at.y;
        while (true)
        {
            travelled += speed * Time.deltaTime;
            if (Mathf.Abs(travelled) > Mathf.Abs(distance))
            {
                SetAxisPosition(target, start + distance, axis);
                yield break;
            }
            SetAxisPosition(target, start + travelled, axis);
            yield return true;
        }
    }

    // A missing blocker has no flag to change.
    public static void SetBlocker(GameObject blocker, bool on)
    {
        if (blocker != null)
            ScreenHelper.SetBlocking(blocker, on);
    }

    public static void SetAxisPosition(GameObject target, float value, int axis)
    {
        ScreenHelper.SetPositionAxis(target, value, axis);
    }

    public void FillStandings()
    {
        ShowStandings(MatchHud.FetchStandings());
    }

    // The match goes on under the open panel: a kill's reward, a defeat or a flag point changes the
    // standings, which the rows then show.
    void Update()
    {
        if (!open)
            return;
        List<ListedData> entries = MatchHud.FetchStandings();
        if (Texts(entries) != shownTexts)
            ShowStandings(entries);
    }

    // The flag match (game mode 1) heads and fills its columns apart from the basic match.
    static bool FlagMatch()
    {
        return GameDataHub.Instance.Mode == 1;
    }

    public static string[] Headings(bool flagMatch)
    {
        return flagMatch ? FlagHeadings : BasicHeadings;
    }

    static string[] RowValues(ListedData entry, int rank, Player local, bool flagMatch)
    {
        var character = entry.character as CharacterActor;
        bool own = character != null && entry.character == local;
        return new[] {
            rank.ToString(CultureInfo.InvariantCulture),
            own ? character.GetStatus().matchEarnings.ToString(CultureInfo.InvariantCulture) : UnknownEarnings,
            character != null ? character.GetProfile().displayText : entry.name,
            entry.first.ToString(CultureInfo.InvariantCulture),
            flagMatch ? "" : entry.second.ToString(CultureInfo.InvariantCulture),
        };
    }

    static Player LocalCharacter()
    {
        MatchContext context = MatchContext.Current();
        return context != null ? context.character : null;
    }

    string Texts(List<ListedData> entries)
    {
        if (entries == null)
            return "";
        Player local = LocalCharacter();
        bool flagMatch = FlagMatch();
        var texts = new System.Text.StringBuilder();
        for (int i = 0; i < Mathf.Min(entries.Count, rows.Count); ++i)
            texts.Append(string.Join("\n", RowValues(entries[i], i + 1, local, flagMatch))).Append('\n');
        return texts.ToString();
    }

    static void SetTexts(Transform parent, string[] values, QUIQuad owner)
    {
        for (int t = 0; t < TextChildren.Length; ++t)
        {
            Transform child = parent.Find(TextChildren[t]);
            QUIBitmapText text = child != null ? child.GetComponent<QUIBitmapText>() : null;
            if (text == null)
                continue;
            if (text.meshHolder != null)
                text.meshHolder.clipQuad = owner;
            text.Text = values[t];
        }
    }

    // One row per entry in list order; the pool has eight rows, so a longer list shows its first
    // eight. The rows left over keep their content but leave the list.
    public void ShowStandings(List<ListedData> entries)
    {
        if (resultList != null)
            resultList.Clear(false);
        shownTexts = Texts(entries);
        bool flagMatch = FlagMatch();
        if (headings != null)
            SetTexts(headings.transform, Headings(flagMatch), null);
        if (entries == null)
            return;
        Player local = LocalCharacter();
        int shown = Mathf.Min(entries.Count, rows.Count);
        for (int i = 0; i < shown; ++i)
        {
            ListedData entry = entries[i];
            QUIScrollListObject row = rows[i];
            Transform own = row.transform;
            Transform ownerChild = own.Find(OwnerChild);
            QUIQuad owner = ownerChild != null ? ownerChild.GetComponent<QUIQuad>() : null;
            Transform highlight = own.Find(HighlightChild);
            if (highlight != null)
                highlight.gameObject.SetActiveRecursively(entry.character != null && entry.character == local);
            SetTexts(own, RowValues(entry, i + 1, local, flagMatch), owner);
            if (resultList != null)
                resultList.AddItem(row);
            QUITargetControl touch = row.GetComponent<QUITargetControl>();
            if (touch != null && touchTarget != null)
                touch.SetTarget(touchTarget.GetComponent<QUIQuad>());
        }
    }
}

// Raises and lowers the touch blocker's flag for the HUD's pop-up.
public class PanelFlag : MonoBehaviour
{
    public GameObject blocker;

    public void SetFlag(bool on)
    {
        PausePanel.SetBlocker(blocker, on);
    }
}
