using ZentroEngine;

// Drives one screen: its root's listener, fed every touch record of the frame.
public class QUIScreenController : MonoBehaviour, QUIEventListener
{
    public QUIScreenRoot root;

    void Start()
    {
        Setup();
    }

    public void Setup()
    {
        if (root != null)
            root.SetListener(this);
    }

    void Update()
    {
        Refresh();
    }

    public void Refresh()
    {
        if (root == null)
            return;
        QUIInput[] records = QUIInputSource.GetInputs();
        for (int i = 0; i < records.Length; ++i)
            root.HandleInput(records[i]);
    }

    public virtual void OnControlEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
    {
    }
}

// The listener of several roots: each event of a control with sendEvents set calls the method
// that the control names (receiverMethod of component receiverComponent on eventReceiver) with
// (sender, eventCode, value1, value2, data).
public class QUIEventRelay : MonoBehaviour, QUIEventListener
{
    public QUIScreenRoot[] roots;

    void Start()
    {
        Setup();
    }

    public void Setup()
    {
        if (roots == null)
            return;
        foreach (QUIScreenRoot entry in roots)
        {
            if (entry != null)
                entry.SetListener(this);
        }
    }

    public void OnControlEvent(QUIControl sender, int eventCode, float value1, float value2, object data)
    {
        if (sender == null || !sender.sendEvents)
            return;
        object[] args = new object[] { sender, eventCode, value1, value2, data };
        TextMarkup.InvokeBinding(sender, args);
    }
}
