using System.Collections.Generic;
using ZentroEngine;

// A component that takes touch records; true when it consumed the record.
public abstract class QUIInputReceiver : MonoBehaviour
{
    public abstract bool HandleInput(QUIInput record);
}

// The root object of a screen: makes its interface camera, control root and texture manager
// children, finds atlas frames for the sprites below it, and hands touch records, converted to
// its camera's world units, to its control tree.
public class QUIScreenRoot : QUIInputReceiver
{
    public TextAsset description;
    public QUICamera uiCamera;
    public QUIControlRoot controlRoot;
    public QUITextureManager[] textureManagers;
    public bool showOutline = true;
    public int layer = 8;
    public int cameraDepth;

    public QUICamera Camera
    {
        get
        {
            if (uiCamera == null)
                uiCamera = GetOrCreateChild<QUICamera>(QUIConstants.CameraChild);
            return uiCamera;
        }
    }

    public QUIControlRoot ControlRoot
    {
        get
        {
            if (controlRoot == null)
                controlRoot = GetOrCreateChild<QUIControlRoot>(QUIConstants.ControlRootChild);
            return controlRoot;
        }
    }

    // The managers under the root, gathered at the first search that finds one and kept; a
    // search that finds none keeps nothing, so that a manager made later (the root's own, at its
    // set-up) is still found.
    public QUITextureManager[] TextureManagers
    {
        get
        {
            if ((object)textureManagers == null || textureManagers.Length == 0)
            {
                QUITextureManager[] found = GetComponentsInChildren<QUITextureManager>(true);
                textureManagers = found.Length == 0 ? null : found;
            }
            return textureManagers;
        }
    }

    public T GetOrCreateChild<T>(string name) where T : Component
    {
        Transform found = transform.Find(name);
        GameObject child;
        if (found != null)
            child = found.gameObject;
        else
        {
            child = new GameObject(name);
            child.transform.parent = transform;
        }
        T component = child.GetComponent<T>();
        if (component == null)
            component = child.AddComponent<T>();
        return component;
    }

    // Before any Start of the level: the sprites below look their frames up when they start, and
    // find the root's texture manager loaded.
    void Awake()
    {
        Setup();
    }

    public void Setup()
    {
        Transform own = transform;
        own.position = Vector3.zero;
        own.rotation = Quaternion.identity;
        own.localScale = Vector3.one;
        Camera.Setup(layer, cameraDepth);
        ControlRoot.SetupRoot(layer);
        GetOrCreateChild<QUITextureManager>(QUIConstants.TextureManagerChild).Load(description);
    }

    public QUIAtlasFrame FindFrame(string name, bool highRes)
    {
        QUITextureManager[] managers = TextureManagers;
        if (managers == null)
            return null;
        foreach (QUITextureManager manager in managers)
        {
            if (manager == null || manager.transform.childCount == 0)
                continue;
            QUIAtlasFrame frame = manager.Lookup(name, highRes);
            if (frame != null)
                return frame;
        }
        return null;
    }

    public QUIAtlasFrame FindFrame(string name)
    {
        return FindFrame(name, IsHighResScreen());
    }

    public void SetListener(QUIEventListener listener)
    {
        ControlRoot.listener = listener;
    }

    public override bool HandleInput(QUIInput record)
    {
        ZentroEngine.Camera view = Camera.camera;
        Vector3 world = view.ScreenToWorldPoint(new Vector3(record.position.x, record.position.y, view.nearClipPlane));
        record.position = new Vector2(world.x, world.y);
        return ControlRoot.HandleInput(record);
    }

    public static bool IsHighResScreen()
    {
        return AtLeast(960, 640);
    }

    public static bool IsVeryHighResScreen()
    {
        return AtLeast(1920, 1280);
    }

    static bool AtLeast(int longSide, int shortSide)
    {
        int width = Screen.width;
        int height = Screen.height;
        return (width >= longSide && height >= shortSide) || (width >= shortSide && height >= longSide);
    }

    void OnDrawGizmos()
    {
        if (!showOutline)
            return;
        QUIRectControl.DrawOutline(transform, 240, 160);
    }
}

// Offers every touch record of the frame to its receivers by descending priority, until one
// consumes it (unless that handle passes records through).
public class QUIInputHandler : MonoBehaviour
{
    [System.Serializable]
    public class QUIInputHandle
    {
        public QUIInputReceiver receiver;
        public int priority;
        public bool passThrough;
    }

    public QUIInputHandle[] handles;
    public List<QUIInputHandle> handleList;

    static System.Comparison<QUIInputHandle> byPriority;
    static System.Predicate<QUIInputHandle> receiverGone;

    public QUIInputHandler()
    {
        handleList = new List<QUIInputHandle>();
    }

    void Start()
    {
        Setup();
    }

    public void Setup()
    {
        if (handles != null)
            handleList.AddRange(handles);
        SortHandles();
    }

    public void Add(QUIInputHandle handle)
    {
        int count = handles == null ? 0 : handles.Length;
        QUIInputHandle[] grown = new QUIInputHandle[count + 1];
        if (count > 0)
            System.Array.Copy(handles, grown, count);
        grown[count] = handle;
        handles = grown;
        handleList.Add(handle);
        SortHandles();
    }

    public void SortHandles()
    {
        if (byPriority == null)
            byPriority = ComparePriority;
        if (receiverGone == null)
            receiverGone = IsReceiverGone;
        handleList.Sort(byPriority);
        handleList.RemoveAll(receiverGone);
    }

    public static int ComparePriority(QUIInputHandle a, QUIInputHandle b)
    {
        if (a.priority < b.priority)
            return 1;
        return a.priority == b.priority ? 0 : -1;
    }

    public static bool IsReceiverGone(QUIInputHandle handle)
    {
        return handle.receiver == null;
    }

    void Update()
    {
        Refresh();
    }

    public void Refresh()
    {
        QUIInput[] records = QUIInputSource.GetInputs();
        for (int r = 0; r < records.Length; ++r)
        {
            for (int h = 0; h < handleList.Count; ++h)
            {
                QUIInputHandle handle = handleList[h];
                if (handle.receiver == null)
                    continue;
                if (handle.receiver.HandleInput(records[r]) && !handle.passThrough)
                    break;
            }
        }
    }
}
