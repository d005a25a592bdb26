using System.Collections.Generic;
using System.IO;
using System.Xml.Serialization;
using ZentroEngine;

// An atlas description as the XML serializer writes it: a standard and a high-resolution set of
// pages, each with its texture name and its named pixel rectangles (y from the top edge).
public class OutputParam
{
    public PageInfo[] pages;
    public PageInfo[] highResPages;
}

public class PageInfo
{
    public string textureName;
    public FrameInfo[] frames;
}

public class FrameInfo
{
    public string name;
    public int x;
    public int y;
    public int width;
    public int height;
}

// The page object's material (null when the resource was missing or no material).
public class QUIAtlasPage : MonoBehaviour
{
    public Material material;
}

// A named pixel rectangle of its parent page's texture.
public class QUIAtlasFrame : MonoBehaviour
{
    public Rect rect;

    public Material GetMaterial()
    {
        Transform parent = transform.parent;
        if (parent == null)
            return null;
        QUIAtlasPage page = parent.GetComponent<QUIAtlasPage>();
        return page == null ? null : page.material;
    }
}

// Turns atlas descriptions into page objects (with their materials from the resources) and frame
// objects under this object, and finds frames by name in the standard or high-resolution set.
public class QUITextureManager : MonoBehaviour
{
    public TextAsset description;
    public string resourceFolder;
    public Dictionary<string, QUIAtlasFrame> frames;
    public Dictionary<string, QUIAtlasFrame> highResFrames;
    public bool loadOnStart;

    static XmlSerializer serializer;

    public QUITextureManager()
    {
        frames = new Dictionary<string, QUIAtlasFrame>();
        highResFrames = new Dictionary<string, QUIAtlasFrame>();
    }

    void Start()
    {
        AutoLoad();
    }

    public void AutoLoad()
    {
        if (description == null)
            return;
        int width = Screen.width;
        int height = Screen.height;
        bool referenceScreen = (width == 960 && height == 640) || (width == 640 && height == 960);
        if (description.name == QUIConstants.ReferenceDescriptionName && referenceScreen)
            return;
        if (loadOnStart)
            Load(description);
    }

    public void Load(TextAsset asset)
    {
        if (asset == null)
        {
            if (description != null)
                Parse(description.text);
            return;
        }
        Parse(asset.text);
    }

    // A text that is no description raises the serializer's error before anything changed.
    public void Parse(string text)
    {
        if (string.IsNullOrEmpty(text))
            return;
        if (serializer == null)
            serializer = new XmlSerializer(typeof(OutputParam));
        OutputParam param;
        using (StringReader reader = new StringReader(text))
            param = (OutputParam)serializer.Deserialize(reader);
        string fault = FindNamelessRecord(param.pages, "pages") ?? FindNamelessRecord(param.highResPages, "highResPages");
        if (fault != null)
        {
            Debug.LogError("The atlas description of " + name + " has " + fault + ": its frames stay as they were");
            return;
        }
        frames.Clear();
        highResFrames.Clear();
        AddPages(param.pages, frames);
        AddPages(param.highResPages, highResFrames);
    }

    // A page without a texture name or a frame without a name cannot be placed: found before
    // anything is cleared, so that a bad description leaves the previous frames whole.
    static string FindNamelessRecord(PageInfo[] pages, string kind)
    {
        if (pages == null)
            return null;
        for (int p = 0; p < pages.Length; ++p)
        {
            if (pages[p] == null)
                continue;
            if (string.IsNullOrEmpty(pages[p].textureName))
                return "a page without a texture name (" + kind + " " + p + ")";
            if (pages[p].frames == null)
                continue;
            for (int f = 0; f < pages[p].frames.Length; ++f)
                if (pages[p].frames[f] != null && string.IsNullOrEmpty(pages[p].frames[f].name))
                    return "a frame without a name (" + kind + " " + p + " (" + pages[p].textureName + "), frame " + f + ")";
        }
        return null;
    }

    void AddPages(PageInfo[] pages, Dictionary<string, QUIAtlasFrame> into)
    {
        if (pages == null)
            return;
        foreach (PageInfo info in pages)
        {
            if (info == null)
                continue;
            GameObject page = EnsureChild<QUIAtlasPage>(info.textureName);
            page.GetComponent<QUIAtlasPage>().material =
                Resources.Load(resourceFolder + QUIConstants.ResourceSeparator + info.textureName) as Material;
            if (info.frames == null)
                continue;
            foreach (FrameInfo f in info.frames)
            {
                if (f == null)
                    continue;
                QUIAtlasFrame frame = EnsureChildComponent<QUIAtlasFrame>(page, f.name);
                frame.rect = new Rect(f.x, f.y, f.width, f.height);
                into[f.name] = frame;
            }
        }
    }

    public QUIAtlasFrame Lookup(string name, bool highRes)
    {
        QUIAtlasFrame frame;
        if (name != null && (highRes ? highResFrames : frames).TryGetValue(name, out frame))
            return frame;
        return null;
    }

    public QUIAtlasFrame Lookup(string name)
    {
        return Lookup(name, QUIScreenRoot.IsHighResScreen());
    }

    public GameObject EnsureChild<T>(string name) where T : Component
    {
        return EnsureChildComponent<T>(gameObject, name).gameObject;
    }

    public T EnsureChildComponent<T>(GameObject parent, string name) where T : Component
    {
        Transform found = parent.transform.Find(name);
        GameObject child;
        if (found != null)
            child = found.gameObject;
        else
        {
            child = new GameObject(name);
            child.transform.parent = parent.transform;
        }
        T component = child.GetComponent<T>();
        if (component == null)
            component = child.AddComponent<T>();
        return component;
    }
}
