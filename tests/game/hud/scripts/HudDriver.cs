using System.Globalization;
using ZentroEngine;

// The HUD harness's driver: it does what the online controller's start does without a client (the
// match state made and set up at the origin, the current actor set, the room's start 120 s before
// now, the state ticked each frame) and logs each change of what the HUD shows or sets
// ("hud: ..." with the frame's time), for the scripted touches to be checked against. With
// HUD_FIGURES set ("<match kind> <points> <coins>") it plays that match kind with those figures
// already earned, and with HUD_RELOADING set the soldier's gun stays reloading: the counter's and
// the reloading sign's screenshots.
public class HudDriver : MonoBehaviour
{
    MatchHud hud;
    PausePanel panel;
    PlayerCharacter player;
    string last = "";
    string lastTexts = "";
    bool reloading;

    void Start()
    {
        GameDataHub hub = GameDataHub.Instance;
        string[] figures = (System.Environment.GetEnvironmentVariable("HUD_FIGURES") ?? "").Split(' ');
        hub.Mode = figures.Length == 3 ? int.Parse(figures[0], CultureInfo.InvariantCulture) : 0;
        hub.Settings.GetSettings().mode = 0;
        var state = (MatchState)hub.CreateNetState();
        state.Setup(null, Vector3.zero, Quaternion.identity);
        player = (PlayerCharacter)state.Context.character;
        NetGameController.instance.currentActor = player;
        NetGameController.instance.localStartTime = NetGameController.Now() - 120000.0;
        if (figures.Length == 3)
        {
            hub.Settings.GetSettings().matchPoints = int.Parse(figures[1], CultureInfo.InvariantCulture);
            player.GetStatus().matchEarnings = float.Parse(figures[2], CultureInfo.InvariantCulture);
        }
        reloading = !string.IsNullOrEmpty(System.Environment.GetEnvironmentVariable("HUD_RELOADING"));
        GameObject named = GameObject.Find("MatchHud");
        hud = named.GetComponent<MatchHud>();
        panel = named.GetComponent<PausePanel>();
        Debug.Log("hud: match " + player.GetProfile().name + " weapon " +
                  (player.GetProfile().currentWeapon != null ? player.GetProfile().currentWeapon.GetState().name : "none"));
    }

    void Update()
    {
        if (player == null)
            return;
        GameDataHub.Instance.TickNetState();
        CharacterStatus status = player.GetStatus();
        if (reloading)
            status.SecondaryStateCode = 2;
        string now = "code " + status.PrimaryStateCode + " firing " + hud.firing + " move " + hud.movePad.FrameName +
                     " fire " + hud.firePad.FrameName + " panel " + panel.slidingPanel.transform.position.y.ToString("0.0", CultureInfo.InvariantCulture) +
                     " blocking " + panel.blocker.GetComponent<BeganTouchBlocker>().blocking + " popup " + hud.popup.active +
                     " rows " + panel.resultList.items.Count + " time " + hud.timeText.Text +
                     " started " + (hud.character != null);
        string texts = "hud: standings heads " + Texts(panel.headings != null ? panel.headings.transform : null) +
                       " first row " + Texts(panel.resultList.items.Count > 0 ? panel.rows[0].transform : null);
        if (texts != lastTexts)
            Debug.Log(texts);
        lastTexts = texts;
        if (now == last)
            return;
        last = now;
        Debug.Log("hud: " + Time.frameCount + " " + now + " at " + Time.time.ToString("0.000", CultureInfo.InvariantCulture));
    }

    // The texts a standings row (or the headings) shows, column by column, "|" between.
    static string Texts(Transform row)
    {
        if (row == null)
            return "none";
        var texts = new string[PausePanel.TextChildren.Length];
        for (int t = 0; t < texts.Length; ++t)
        {
            Transform child = row.Find(PausePanel.TextChildren[t]);
            texts[t] = child != null ? child.GetComponent<QUIBitmapText>().Text : "?";
        }
        return string.Join("|", texts);
    }
}
