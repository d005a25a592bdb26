using ZentroEngine;

// Covers the screen with one sprite and fades it by colour: in when the screen starts, out on
// request (then, with a level named, loads it). While a fade runs it swallows the touches inside
// its rectangle.
public class QUIScreenFader : QUIRectControl
{
    public enum FadeState
    {
        Idle = 0,
        FadingIn = 1,
        FadingOut = 2,
    }

    // The longest step one frame advances a fade: a long frame (a level load) does not skip it.
    const float MaxStep = 0.05f;

    public System.Action fadeInDone;
    public System.Action fadeOutDone;
    public QUISprite sprite;
    public string levelToLoad = "";
    public Color fadeInFrom = new Color(0, 0, 0, 1);
    public Color fadeInTo = new Color(0, 0, 0, 0);
    public float fadeInTime = 3.0f;
    public Color fadeOutFrom = new Color(0, 0, 0, 0);
    public Color fadeOutTo = new Color(0, 0, 0, 1);
    public float fadeOutTime = 3.0f;
    public FadeState state = FadeState.Idle;
    public float timer;

    public void FadeIn()
    {
        state = FadeState.FadingIn;
        timer = 0;
        if (sprite != null)
            sprite.Color = fadeInFrom;
    }

    public void FadeOut()
    {
        FadeOut("");
    }

    public void FadeOut(string level)
    {
        state = FadeState.FadingOut;
        timer = 0;
        levelToLoad = level;
        if (sprite != null)
            sprite.Color = fadeOutFrom;
    }

    void Awake()
    {
        transform.localScale = new Vector3(size.x, size.y, 1);
        sprite = GetComponent<QUISprite>();
    }

    void Start()
    {
        FadeIn();
    }

    void Update()
    {
        Advance(Time.deltaTime);
    }

    // One frame of the running fade, `delta` seconds long.
    public void Advance(float delta)
    {
        if (state == FadeState.Idle)
            return;
        float step = Mathf.Clamp(delta, 0, MaxStep);
        timer += step;
        bool fadingIn = state == FadeState.FadingIn;
        float length = fadingIn ? fadeInTime : fadeOutTime;
        if (sprite != null)
            sprite.Color = fadingIn ? Color.Lerp(fadeInFrom, fadeInTo, Mathf.Clamp(timer / length, 0, 1))
                                    : Color.Lerp(fadeOutFrom, fadeOutTo, Mathf.Clamp(timer / length, 0, 1));
        if (timer <= length)
            return;
        state = FadeState.Idle;
        if (fadingIn)
        {
            if (fadeInDone != null)
                fadeInDone();
            return;
        }
        if (string.IsNullOrEmpty(levelToLoad))
            return;
        if (fadeOutDone != null)
            fadeOutDone();
        Application.LoadLevel(levelToLoad);
    }

    public override bool HandleInput(QUIInput input)
    {
        return state != FadeState.Idle && HitTest(input.position);
    }
}
