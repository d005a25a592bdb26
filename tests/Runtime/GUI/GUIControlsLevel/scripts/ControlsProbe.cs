using System.Collections.Generic;
using ZentroEngine;

// Every immediate-mode control on the built-in skin: two text fields (the first of maximum length
// 3), a text area, a password field, a horizontal and a vertical slider, a scroll view over tall
// content, a toolbar, a selection grid and two overlapping windows, the first draggable. Each
// repaint whose results differ from the last logs them in one line of name=value fields; the
// keyboards of the two fields are read through their editors.
public class ControlsProbe : MonoBehaviour
{
    static readonly Rect kField1 = new Rect(10, 10, 140, 24);
    static readonly Rect kField2 = new Rect(10, 40, 140, 24);
    static readonly Rect kArea = new Rect(10, 70, 140, 50);
    static readonly Rect kPassword = new Rect(10, 130, 140, 24);

    string field1 = "abcdef";
    string field2 = "hello";
    string area = "line one\nline two";
    string password = "pw";
    float horizontal;
    float vertical = 5;
    Vector2 scroll;
    int toolbar;
    int grid;
    Rect dragged = new Rect(20, 330, 120, 80);
    Rect behind = new Rect(140, 400, 120, 70);
    int field1ID, field2ID;
    string last = "";
    readonly List<string> changes = new List<string>();

    void OnGUI()
    {
        Event e = Event.current;
        EventType type = e.type;
        Vector2 pressedAt = e.mousePosition;

        string f1 = GUI.TextField(kField1, field1, 3);
        Changed("field1");
        field1 = f1;
        field2 = GUI.TextField(kField2, field2);
        Changed("field2");
        area = GUI.TextArea(kArea, area);
        Changed("area");
        password = GUI.PasswordField(kPassword, password, '*');
        Changed("password");
        if (type == EventType.MouseDown)
        {
            if (kField1.Contains(pressedAt))
                field1ID = GUIUtility.keyboardControl;
            if (kField2.Contains(pressedAt))
                field2ID = GUIUtility.keyboardControl;
        }

        horizontal = GUI.HorizontalSlider(new Rect(170, 10, 110, 12), horizontal, 0, 100);
        vertical = GUI.VerticalSlider(new Rect(295, 10, 12, 100), vertical, 0, 10);

        scroll = GUI.BeginScrollView(new Rect(170, 120, 140, 100), scroll, new Rect(0, 0, 110, 300));
        for (int i = 0; i < 10; ++i)
            GUI.Label(new Rect(0, i * 30, 110, 24), "Row " + (i + 1));
        GUI.EndScrollView();

        toolbar = GUI.Toolbar(new Rect(170, 230, 140, 24), toolbar, new[] { "One", "Two", "Three" });
        grid = GUI.SelectionGrid(new Rect(170, 262, 140, 50), grid, new[] { "N", "E", "S", "W" }, 2);

        dragged = GUI.Window(1, dragged, id => {
            GUI.Label(new Rect(10, 45, 100, 24), "Drag me");
            GUI.DragWindow();
        }, "Drag");
        behind = GUI.Window(2, behind, id => GUI.Label(new Rect(10, 40, 100, 24), "Behind"), "Back");

        if (type != EventType.Repaint)
            return;
        string state = "f1=" + field1 + "|f2=" + field2 + "|area=" + area.Replace("\n", "/") + "|pw=" + password +
                       "|hs=" + horizontal.ToString("0.00") + "|tb=" + toolbar + "|grid=" + grid +
                       "|win=" + dragged.x + "," + dragged.y + "|hot=" + GUIUtility.hotControl +
                       "|kb1=" + Keyboard(field1ID) + "|kb2=" + Keyboard(field2ID) + "|changed=" + string.Join(",", changes.ToArray());
        changes.Clear();
        if (state == last)
            return;
        last = state;
        Debug.Log("[ctl] frame=" + Time.frameCount + "|" + state);
    }

    // Notes a control that reported a change in a repaint (the text fields change when their
    // keyboard is done).
    void Changed(string name)
    {
        if (GUI.changed && Event.current.type == EventType.Repaint)
            changes.Add(name);
        GUI.changed = false;
    }

    static string Keyboard(int id)
    {
        if (id == 0)
            return "-";
        TextEditor editor = GUIUtility.QueryStateObject(typeof(TextEditor), id) as TextEditor;
        if (editor == null || editor.keyboardOnScreen == null)
            return "none";
        return "open:" + editor.keyboardOnScreen.text;
    }
}
