using System.Collections.Generic;
using ZentroEngine;
using Object = ZentroEngine.Object;

// Fills a page frame with pages made from a prefab, cellsPerPage cells each, the last page with
// what is left; a subclass fills the cells.
public class GridListPage : MonoBehaviour
{
    public QUIPageFrame pageFrame;
    public Object pagePrefab;
    public int cellsPerPage = 5;

    public virtual void FillCell(ChildAttacher page, int pageIndex, int cellIndex)
    {
    }

    public void Clear()
    {
        pageFrame.CurrentIndex = 0;
        for (int i = pageFrame.PageCount; i > 0; --i)
            pageFrame.RemovePageAt(0, true);
    }

    public void Build(int count)
    {
        pageFrame.CurrentIndex = 0;
        int k = cellsPerPage;
        for (int p = 0; p < count / k; ++p)
            AddPage(p, k, p == 0);
        int rest = count % k;
        if (rest == 0)
            return;
        if (count < k)
            AddPage(0, rest, true);
        else
            AddPage(count / k, rest, false);
    }

    public void AddPage(int pageIndex, int cellCount, bool first)
    {
        ChildAttacher page = ScreenHelper.InstantiateAs<ChildAttacher>(pagePrefab);
        if (page == null)
            return;
        page.transform.parent = pageFrame.transform;
        pageFrame.AddPage(page.page);
        for (int i = 0; i < cellCount; ++i)
            FillCell(page, pageIndex, i);
        if (first)
            page.transform.localPosition = Vector3.zero;
    }
}

// One row of a list: an icon, a label shown or hidden, and its button.
public class ListRow : MonoBehaviour
{
    public QUISprite icon;
    public Component label;
    public QUIToggleButton button;

    public void SetIcon(string frame) { ScreenHelper.SetFrame(icon, frame); }
    public void ShowLabel(bool show) { ScreenHelper.SetActiveTree(label != null ? label.gameObject : null, show); }
}

// Three images and three texts.
public class ItemView : MonoBehaviour
{
    public QUISprite image1;
    public QUISprite image2;
    public QUISprite image3;
    public QUIBitmapText text1;
    public QUIBitmapText text2;
    public QUIBitmapText text3;

    public void SetImage1Frame(string frame) { ScreenHelper.SetFrame(image1, frame); }
    public void SetImage2Frame(string frame) { ScreenHelper.SetFrame(image2, frame); }
    public void SetImage3Frame(string frame) { ScreenHelper.SetFrame(image3, frame); }
    public void ShowImage2(bool show) { ScreenHelper.SetActiveTree(image2 != null ? image2.gameObject : null, show); }
    public void SetText1(string text) { ScreenHelper.SetText(text1, text); }
    public void SetText2(string text) { ScreenHelper.SetText(text2, text); }
    public void SetText2(bool flag, string text) { ScreenHelper.SetText(text2, text); }
    public void SetText3(bool flag, string text) { ScreenHelper.SetText(text3, text); }
}

// A row of dots, one a page of a page frame, the current page's pressed; laid out from the left
// (mode 0), centred (1) or from the right (2).
public class PageDots : QUIControl
{
    public const string ContainerName = "Dots";

    public QUIPageFrame frame;
    public GameObject dotPrefab;
    public List<QUIToggleButton> dots = new List<QUIToggleButton>();
    public GameObject container;
    public int layoutMode = 1;
    public float spacing = 10;
    public int visibleCount;
    public float dotWidth;

    void Start()
    {
        if (frame != null)
            frame.AddPagesChangedListener(OnPagesChanged);
        if (container == null)
        {
            container = new GameObject(ContainerName);
            container.transform.parent = transform;
            container.transform.localPosition = Vector3.zero;
            container.transform.localRotation = Quaternion.identity;
            container.transform.localScale = Vector3.one;
        }
        QUIRectControl rect = dotPrefab != null ? dotPrefab.GetComponent<QUIRectControl>() : null;
        dotWidth = rect != null ? rect.size.x : 0;
    }

    void OnDestroy()
    {
        if (frame != null)
            frame.RemovePagesChangedListener(OnPagesChanged);
    }

    public void OnPagesChanged(QUIPageFrame changed)
    {
        int n = changed.PageCount;
        int c = changed.CurrentIndex;
        while (dots.Count < n)
        {
            var dot = Object.Instantiate(dotPrefab) as GameObject;
            if (dot == null)
                break;
            dot.transform.parent = container.transform;
            dots.Add(dot.GetComponent<QUIToggleButton>());
        }
        for (int i = visibleCount; i < n && i < dots.Count; ++i)
            dots[i].gameObject.SetActiveRecursively(true);
        for (int i = n; i < visibleCount && i < dots.Count; ++i)
            dots[i].gameObject.SetActiveRecursively(false);
        visibleCount = Mathf.Min(n, dots.Count);
        Layout();
        if (visibleCount > 0 && c >= 0 && c < visibleCount)
        {
            // Every other dot is released, not only the neighbours: a frame that lost pages or
            // jumped would otherwise leave an earlier page's dot pressed too.
            for (int i = 0; i < visibleCount; ++i)
                SetPressed(i, i == c);
            dots[c].PostEvent(dots[c], 1, 0, 0, null);
        }
    }

    void SetPressed(int index, bool value)
    {
        dots[index].pressed = value;
        dots[index].RefreshLook();
    }

    void Place(int index, float x)
    {
        dots[index].transform.localPosition = new Vector3(x, 0, 0);
    }

    public void Layout()
    {
        int n = visibleCount;
        float d = dotWidth, s = spacing;
        switch (layoutMode)
        {
            case 0:
                for (int i = 0; i < n; ++i)
                    Place(i, d / 2 + i * (s + d));
                break;
            case 2:
                for (int i = n - 1; i >= 0; --i)
                    Place(i, -d / 2 - (n - 1 - i) * (s + d));
                break;
            case 1:
                if (n == 0)
                    break;
                float x = (s + d) / 2;
                int start = n / 2;
                if (n % 2 == 1)
                {
                    Place(n / 2, 0);
                    x *= 2;
                    start = n / 2 + 1;
                }
                for (int i = start; i < n; ++i)
                {
                    Place(i, x);
                    Place(n - 1 - i, -x);
                    x += s + d;
                }
                break;
        }
    }
}

// A list of records as rows with an icon; pressing a row shows its record in the side panel.
public class ItemListPage : GridListPage
{
    public const string PressMethod = "OnCellPress";

    public GameObject logicObject;
    public Object rowPrefab;
    public TopBar topBar;
    public QUIBitmapText detailText1;
    public QUIBitmapText detailText2;
    public QUIBitmapText detailText3;
    public QUIBitmapText detailText4;
    public QUIBitmapText detailText5;
    public QUIBitmapText detailText6;
    public QUIBitmapText detailText7;
    public QUISprite detailImage;
    public List<ItemListRecord> records = new List<ItemListRecord>();

    void Awake()
    {
        if (topBar != null)
            topBar.Event1 += OnBack;
        ItemListSource source = logicObject != null ? logicObject.GetComponent<ItemListSource>() : null;
        if (source != null)
            records = source.GetRecords();
    }

    void Start()
    {
        Build(records.Count);
        if (records.Count == 0)
            return;
        ShowRecord(0);
        ListRow first = pageFrame.GetComponentInChildren<ListRow>();
        if (first != null && first.button != null)
        {
            first.button.pressed = true;
            first.button.RefreshLook();
        }
    }

    void ShowRecord(int index)
    {
        ItemListRecord r = records[index];
        ShowDetails(r.iconFrame, r.texts[0], r.texts[1], r.texts[2], r.texts[3], r.texts[4], r.texts[5], r.texts[6]);
    }

    public override void FillCell(ChildAttacher page, int pageIndex, int cellIndex)
    {
        ListRow row = ScreenHelper.InstantiateAs<ListRow>(rowPrefab);
        if (row == null)
            return;
        int index = cellsPerPage * pageIndex + cellIndex;
        if (index < records.Count)
        {
            row.SetIcon(records[index].iconFrame);
            row.ShowLabel(records[index].label);
        }
        if (row.button != null)
            ScreenHelper.BindControl(row.button, gameObject, GetType().Name, PressMethod, index);
        page.Attach(row.gameObject);
    }

    public void OnCellPress(QUIControl control, int eventType, float wparam, float lparam, object data)
    {
        if (eventType != QUIToggleButton.TurnedOn)
            return;
        int index = (int)ScreenHelper.GetBoundArgument(control);
        ShowRecord(index);
        ScreenHelper.PlaySound(ScreenTexts.ClickSound);
        ScreenHelper.ReleaseOtherButtons(pageFrame.gameObject, index, false);
    }

    public void ShowDetails(string frame, string t1, string t2, string t3, string t4, string t5, string t6, string t7)
    {
        ScreenHelper.SetFrame(detailImage, frame);
        ScreenHelper.SetText(detailText1, t1);
        ScreenHelper.SetText(detailText2, t2);
        ScreenHelper.SetText(detailText3, t3);
        ScreenHelper.SetText(detailText4, t4);
        ScreenHelper.SetText(detailText5, t5);
        ScreenHelper.SetText(detailText6, t6);
        ScreenHelper.SetText(detailText7, t7);
    }

    public void OnBack()
    {
        LevelDisplay display = logicObject != null ? logicObject.GetComponent<LevelDisplay>() : null;
        if (display != null)
            display.GoBack();
    }
}
