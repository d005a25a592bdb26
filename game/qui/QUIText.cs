using System.Collections.Generic;
using System.Xml;
using ZentroEngine;

// The one table of the kit's keyed texts: a default-language table and an alternate (Chinese) one,
// each read from an XML text asset whose document element holds one child element per key.
public class QUITextTable
{
    // The attribute of an entry element that holds its text.
    public const string TextAttribute = "text";
    // The engine's language index of Chinese.
    const int ChineseLanguage = 6;

    static QUITextTable instance;

    public Dictionary<string, string> defaultTable = new Dictionary<string, string>();
    public Dictionary<string, string> alternateTable = new Dictionary<string, string>();

    public static QUITextTable Instance
    {
        get
        {
            if (instance == null)
                instance = new QUITextTable();
            return instance;
        }
    }

    public void Load(string defaultPath, string alternatePath)
    {
        LoadInto(defaultPath, defaultTable);
        LoadInto(alternatePath, alternateTable);
    }

    static void LoadInto(string path, Dictionary<string, string> target)
    {
        TextAsset asset = Resources.Load(path) as TextAsset;
        if (asset != null)
            Parse(asset.text, target);
    }

    public string Get(string key)
    {
        string text;
        return CurrentTable().TryGetValue(key, out text) ? text : "";
    }

    public Dictionary<string, string> CurrentTable()
    {
        if (Application.systemLanguage == ChineseLanguage && alternateTable.Count > 0)
            return alternateTable;
        return defaultTable;
    }

    // A key that occurs twice keeps its last text.
    public static void Parse(string xml, Dictionary<string, string> target)
    {
        if (string.IsNullOrEmpty(xml))
            return;
        XmlDocument document = new XmlDocument();
        document.LoadXml(xml);
        foreach (XmlNode node in document.DocumentElement.ChildNodes)
        {
            XmlElement entry = node as XmlElement;
            if (entry != null)
                target[entry.Name] = entry.GetAttribute(TextAttribute).Trim();
        }
    }
}

// The kit's text label: a text or a text-table key laid out with a bitmap font into the dynamic
// mesh on its object, rebuilt once in a frame in which one of its layout inputs changed.
public class QUIBitmapText : MonoBehaviour
{
    // Texts from other players are cut to this many characters (after their markup is removed).
    public static int peerTextLimit = 64;

    public QUIBitmapFont font;
    public string key = "";
    public string text = "";
    string processedText;
    string lastKey = "";
    string lastText = "";
    public QUIDynamicMesh meshHolder;
    Material fontMaterial;
    QUIMeshBuffers buffers = new QUIMeshBuffers();
    QUIMeshBuffers measureBuffers = new QUIMeshBuffers();
    public float scale = 1;
    public int alignment;
    public int pivot;
    public int maxWidth;
    public bool encoding = true;
    public bool multiline = true;
    public bool plainOption;
    public bool extraOption;
    public int lineWidth;
    public Color color = Color.white;
    public Color effectColor = Color.black;
    bool dirty = true;
    int lastMaxWidth;
    bool lastEncoding = true;
    bool lastMultiline = true;
    bool lastPlainOption;
    bool lastExtraOption;
    int lastPivot;
    int lastAlignment;
    Color lastColor = Color.white;
    Color lastEffectColor = Color.black;
    float lastScale = 1;

    public float Scale
    {
        get { return scale; }
        set { if (scale != value) scale = value; }
    }

    public int Pivot
    {
        get { return pivot; }
        set { pivot = value; MarkDirty(true); }
    }

    public string Key
    {
        get { return key; }
        set
        {
            key = value;
            Text = QUITextTable.Instance.Get(value);
        }
    }

    public string Text
    {
        get { return text; }
        set
        {
            if (value == null || value == text)
                return;
            text = value;
            MarkDirty(true);
        }
    }

    // A text that another player sent (a name, a message): its markup removed and cut to
    // peerTextLimit characters, so that it can neither colour the screen nor grow the label's mesh
    // past what a mesh holds.
    public void SetPeerText(string value)
    {
        Text = CleanPeerText(value);
    }

    public static string CleanPeerText(string value)
    {
        if (value == null)
            return null;
        string clean = TextMarkup.Process(value, true);
        return clean.Length > peerTextLimit ? clean.Substring(0, peerTextLimit) : clean;
    }

    public bool Encoding
    {
        get { return encoding; }
        set
        {
            if (encoding == value)
                return;
            encoding = value;
            if (value)
                plainOption = false;
            MarkDirty(true);
        }
    }

    public bool Multiline
    {
        get { return multiline; }
        set
        {
            if (multiline == value)
                return;
            multiline = value;
            if (value)
                plainOption = false;
            MarkDirty(true);
        }
    }

    public int MaxWidth
    {
        get { return maxWidth; }
        set
        {
            if (maxWidth == value)
                return;
            maxWidth = value;
            MarkDirty(true);
        }
    }

    public bool PlainOption
    {
        get { return plainOption; }
        set
        {
            if (plainOption == value)
                return;
            plainOption = value;
            multiline = false;
            encoding = false;
            MarkDirty(true);
        }
    }

    public bool ExtraOption
    {
        get { return extraOption; }
        set
        {
            if (extraOption == value)
                return;
            extraOption = value;
            MarkDirty(true);
        }
    }

    public string ProcessedText
    {
        get
        {
            if (dirty)
            {
                if (!string.IsNullOrEmpty(key))
                    Key = key;
                processedText = font == null ? text : font.WrapText(text, (2f * maxWidth) / scale, multiline, encoding);
                dirty = false;
            }
            return processedText;
        }
    }

    public Bounds bounds
    {
        get { return buffers.bounds; }
    }

    public QUIMeshBuffers Buffers
    {
        get { return buffers; }
    }

    public bool HasChanged()
    {
        return dirty
            || (text != lastText && string.IsNullOrEmpty(key))
            || maxWidth != lastMaxWidth || encoding != lastEncoding || multiline != lastMultiline
            || plainOption != lastPlainOption || extraOption != lastExtraOption
            || pivot != lastPivot || alignment != lastAlignment
            || color != lastColor || effectColor != lastEffectColor
            || key != lastKey
            || scale != lastScale;
    }

    public void MarkDirty(bool value)
    {
        if (value)
        {
            dirty = true;
            return;
        }
        dirty = false;
        lastKey = key;
        lastText = text;
        lastMaxWidth = maxWidth;
        lastEncoding = encoding;
        lastMultiline = multiline;
        lastPlainOption = plainOption;
        lastExtraOption = extraOption;
        lastPivot = pivot;
        lastAlignment = alignment;
        lastColor = color;
        lastEffectColor = effectColor;
        lastScale = scale;
    }

    public void SetTextFormatted(string textKey, object[] values)
    {
        string entry = QUITextTable.Instance.Get(textKey);
        Text = values == null ? entry : TextMarkup.FormatIndexed(entry, values);
    }

    // Moves the pivot's point of the mesh's bounds to the origin.
    public void ApplyPivot(QUIMeshBuffers b)
    {
        b.RecalculateBounds();
        Bounds box = b.bounds;
        Vector3 min = box.min, max = box.max, center = box.center;
        float x, y;
        switch (pivot)
        {
        case 0: x = -min.x; y = -max.y; break;
        case 1: x = -center.x; y = -max.y; break;
        case 2: x = -max.x; y = -max.y; break;
        case 3: x = -min.x; y = -center.y; break;
        case 4: x = -center.x; y = -center.y; break;
        case 5: x = -max.x; y = -center.y; break;
        case 6: x = -min.x; y = -min.y; break;
        case 7: x = -center.x; y = -min.y; break;
        case 8: x = -max.x; y = -min.y; break;
        default: x = 0; y = 0; break;
        }
        b.TransformVertices(Matrix4x4.TRS(new Vector3(x, y, 0), Quaternion.identity, Vector3.one));
    }

    // Puts the label on whole units, by half a unit where an odd size is centred on an axis.
    public void PixelSnap()
    {
        Vector3 p = transform.position;
        p.x = Mathf.RoundToInt(p.x);
        p.y = Mathf.RoundToInt(p.y);
        Vector3 s = buffers.bounds.size;
        if (Mathf.RoundToInt(s.x) % 2 != 0 && (pivot == 1 || pivot == 4 || pivot == 7))
            p.x += 0.5f;
        if (Mathf.RoundToInt(s.y) % 2 != 0 && (pivot == 3 || pivot == 4 || pivot == 5))
            p.y -= 0.5f;
        transform.position = p;
    }

    public void BuildMesh()
    {
        buffers.Clear();
        string shown = ProcessedText;
        if (font != null)
            font.Print(shown, color, buffers.vertices, buffers.indices, buffers.uvs, buffers.colors, 0.5f * scale,
                       encoding, alignment, lineWidth);
        ApplyPivot(buffers);
        if (meshHolder != null)
        {
            meshHolder.SetMesh(buffers.vertices, buffers.indices, buffers.uvs, buffers.colors);
            meshHolder.SetColor(effectColor);
        }
    }

    void Awake()
    {
        Wake();
    }

    public void Wake()
    {
        meshHolder = GetComponent<QUIDynamicMesh>();
        fontMaterial = font != null ? font.material : null;
        if (meshHolder != null)
            meshHolder.material = fontMaterial;
    }

    public Bounds CalculateBounds(string s)
    {
        measureBuffers.Clear();
        if (font != null)
            font.Print(font.WrapText(s, (2f * maxWidth) / scale, multiline, encoding), color, measureBuffers.vertices,
                       measureBuffers.indices, measureBuffers.uvs, measureBuffers.colors, 0.5f * scale, encoding,
                       alignment, lineWidth);
        ApplyPivot(measureBuffers);
        measureBuffers.RecalculateBounds();
        return measureBuffers.bounds;
    }

    void LateUpdate()
    {
        Refresh();
    }

    public void Refresh()
    {
        if (!HasChanged())
            return;
        dirty = true;
        BuildMesh();
        MarkDirty(false);
    }

    void OnDrawGizmos()
    {
        Bounds box = buffers.bounds;
        QUIRectControl.DrawOutline(transform, box.min.x, box.max.y, box.max.x, box.min.y, Color.white);
    }
}
