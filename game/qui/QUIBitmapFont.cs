using System.Collections.Generic;
using System.Text;
using ZentroEngine;

// One kerning pair, kept on the second character's glyph: the amount added to the advance when
// `first` precedes it.
public struct Kerning
{
    public int first;
    public int amount;
}

// One glyph of a bitmap font: its image in the atlas (pixels, y from the top), the offset from the
// pen to the image and the pen's advance, and the kerning pairs that end in it.
public class BMGlyph
{
    public List<Kerning> kerning;
    public int x;
    public int y;
    public int width;
    public int height;
    public int xoffset;
    public int yoffset;
    public int xadvance;

    public int GetKerning(int previous)
    {
        if (kerning == null)
            return 0;
        for (int i = 0; i < kerning.Count; ++i)
        {
            if (kerning[i].first == previous)
                return kerning[i].amount;
        }
        return 0;
    }

    public void SetKerning(int previous, int amount)
    {
        if (kerning == null)
            kerning = new List<Kerning>();
        for (int i = 0; i < kerning.Count; ++i)
        {
            if (kerning[i].first == previous)
            {
                Kerning pair = kerning[i];
                pair.amount = amount;
                kerning[i] = pair;
                return;
            }
        }
        Kerning added = new Kerning();
        added.first = previous;
        added.amount = amount;
        kerning.Add(added);
    }

    // Clips the glyph's image to an atlas rectangle, moving its offsets with a cut top or left edge.
    public void Trim(int xMin, int yMin, int xMax, int yMax)
    {
        int right = x + width;
        int bottom = y + height;
        if (x < xMin)
        {
            int d = xMin - x;
            x += d;
            width -= d;
            xoffset += d;
        }
        if (y < yMin)
        {
            int d = yMin - y;
            y += d;
            height -= d;
            yoffset += d;
        }
        if (right > xMax)
            width -= right - xMax;
        if (bottom > yMax)
            height -= bottom - yMax;
    }
}

// Reads a description's bytes line by line: control bytes (line ends, tabs, blank lines) before a
// line are skipped, a line ends at a carriage return or a line feed, and is decoded as UTF-8.
public class QUILineReader
{
    byte[] bytes;
    int offset;

    public QUILineReader(byte[] bytes)
    {
        this.bytes = bytes;
    }

    public QUILineReader(TextAsset asset)
    {
        bytes = asset.bytes;
    }

    public bool canRead
    {
        get { return bytes != null && offset < bytes.Length; }
    }

    public string ReadLine()
    {
        int length = bytes.Length;
        int start = offset;
        while (start < length && bytes[start] < 32)
            ++start;
        if (start >= length)
        {
            offset = length;
            return null;
        }
        int end = start;
        while (end < length && bytes[end] != 10 && bytes[end] != 13)
            ++end;
        offset = end < length ? end + 1 : length;
        return Encoding.UTF8.GetString(bytes, start, end - start);
    }

    // key = value lines; a repeated key keeps its last value.
    public Dictionary<string, string> ReadDictionary()
    {
        Dictionary<string, string> result = new Dictionary<string, string>();
        char[] separator = new char[] { '=' };
        while (canRead)
        {
            string line = ReadLine();
            if (line == null)
                break;
            string[] parts = line.Split(separator, System.StringSplitOptions.RemoveEmptyEntries);
            if (parts.Length == 2)
                result[parts[0].Trim()] = parts[1].Trim();
        }
        return result;
    }
}

// A bitmap font's description in the text form of the BMFont format: glyphs in a flat table
// indexed by character code (256, 65536 or 262144 slots), the common metrics and the page name.
public class QUIFontData
{
    BMGlyph[] glyphs;
    public string pageName;
    public int lineHeight;
    public int @base;
    public int scaleW;
    public int scaleH;

    // The error texts of the three line kinds and the separators of the error message.
    const string GlyphLineError = "QUI: a char line with too few words in the font ";
    const string KerningLineError = "QUI: a kerning line with too few words in the font ";
    const string CommonLineError = "QUI: a common line with too few words in the font ";
    const string PagesError = "QUI: only fonts of one page are read; the font ";
    const string CountSeparator = ": ";
    const string LineSeparator = " | ";
    // The image-file endings the font tool writes after a page's name.
    static readonly string[] PageExtensions = { ".png", ".tga" };

    public bool isValid
    {
        get { return glyphs != null && glyphs.Length > 0; }
    }

    public int glyphCount
    {
        get { return glyphs == null ? 0 : glyphs.Length; }
    }

    public string PageName { get { return pageName; } set { pageName = value; } }
    public int LineHeight { get { return lineHeight; } set { lineHeight = value; } }
    public int Base { get { return @base; } set { @base = value; } }
    public int ScaleW { get { return scaleW; } set { scaleW = value; } }
    public int ScaleH { get { return scaleH; } set { scaleH = value; } }

    public void Clear()
    {
        glyphs = null;
    }

    static int TableSize(int code)
    {
        if (code < 0)
            return 0;
        if (code < 256)
            return 256;
        if (code < 65536)
            return 65536;
        if (code < 262144)
            return 262144;
        return 0;
    }

    public BMGlyph GetGlyph(int code)
    {
        return GetGlyph(code, false);
    }

    public BMGlyph GetGlyph(int code, bool create)
    {
        if (code < 0)
            return null;
        if (glyphs == null || code >= glyphs.Length)
        {
            if (!create)
                return null;
            int size = TableSize(code);
            if (size == 0)
                return null;
            BMGlyph[] grown = new BMGlyph[size];
            if (glyphs != null)
                System.Array.Copy(glyphs, grown, glyphs.Length);
            glyphs = grown;
        }
        BMGlyph glyph = glyphs[code];
        if (glyph == null && create)
        {
            glyph = new BMGlyph();
            glyphs[code] = glyph;
        }
        return glyph;
    }

    static int IntValue(string word)
    {
        int value;
        return int.TryParse(ValueText(word), out value) ? value : 0;
    }

    static string ValueText(string word)
    {
        int equals = word.IndexOf('=');
        return equals < 0 ? "" : word.Substring(equals + 1);
    }

    static void LogLineError(string error, string name, int words, string line)
    {
        Debug.LogError(error + name + CountSeparator + words + LineSeparator + line);
    }

    public void Load(string name, byte[] bytes)
    {
        glyphs = null;
        if (bytes == null)
            return;
        QUILineReader reader = new QUILineReader(bytes);
        char[] space = new char[] { ' ' };
        while (reader.canRead)
        {
            string line = reader.ReadLine();
            if (string.IsNullOrEmpty(line))
                return;
            string[] words = line.Split(space, System.StringSplitOptions.RemoveEmptyEntries);
            // A line of spaces (trailing blanks after the last line end are one) has no tag: skip it.
            if (words.Length == 0)
                continue;
            switch (words[0])
            {
            case "char":
                if (words.Length < 9)
                {
                    LogLineError(GlyphLineError, name, words.Length, line);
                    return;
                }
                BMGlyph glyph = GetGlyph(IntValue(words[1]), true);
                if (glyph == null)
                    break;
                glyph.x = IntValue(words[2]);
                glyph.y = IntValue(words[3]);
                glyph.width = IntValue(words[4]);
                glyph.height = IntValue(words[5]);
                glyph.xoffset = IntValue(words[6]);
                glyph.yoffset = IntValue(words[7]);
                glyph.xadvance = IntValue(words[8]);
                break;
            case "kerning":
                if (words.Length < 4)
                {
                    LogLineError(KerningLineError, name, words.Length, line);
                    return;
                }
                BMGlyph second = GetGlyph(IntValue(words[2]), true);
                if (second != null)
                    second.SetKerning(IntValue(words[1]), IntValue(words[3]));
                break;
            case "common":
                if (words.Length < 6)
                {
                    LogLineError(CommonLineError, name, words.Length, line);
                    return;
                }
                lineHeight = IntValue(words[1]);
                @base = IntValue(words[2]);
                scaleW = IntValue(words[3]);
                scaleH = IntValue(words[4]);
                int pages = IntValue(words[5]);
                if (pages != 1)
                {
                    // Glyphs on other pages would be drawn from the wrong texture: stop, and say so.
                    Debug.LogError(PagesError + name + " has " + pages + " pages");
                    return;
                }
                break;
            case "page":
                if (words.Length < 3)
                    break;
                string page = ValueText(words[2]).Replace("\"", "");
                foreach (string extension in PageExtensions)
                    page = page.Replace(extension, "");
                pageName = page;
                break;
            }
        }
    }
}

// Four parallel lists of a printed mesh (vertices, triangle indices, texture coordinates, colours)
// and the bounds of its vertices.
public class QUIMeshBuffers
{
    List<Vector3> vertexList = new List<Vector3>();
    List<int> indexList = new List<int>();
    List<Vector2> uvList = new List<Vector2>();
    List<Color> colorList = new List<Color>();
    Bounds box;

    public List<Vector3> vertices { get { return vertexList; } }
    public List<int> indices { get { return indexList; } }
    public List<Vector2> uvs { get { return uvList; } }
    public List<Color> colors { get { return colorList; } }
    public Bounds bounds { get { return box; } }

    public void RecalculateBounds()
    {
        if (vertexList.Count == 0)
        {
            box = new Bounds(Vector3.zero, Vector3.zero);
            return;
        }
        Vector3 min = vertexList[0], max = vertexList[0];
        for (int i = 1; i < vertexList.Count; ++i)
        {
            Vector3 v = vertexList[i];
            min = Vector3.Min(min, v);
            max = Vector3.Max(max, v);
        }
        box = new Bounds();
        box.SetMinMax(min, max);
    }

    public void Append(List<Vector3> v, List<int> i, List<Vector2> u, List<Color> c)
    {
        vertexList.AddRange(v);
        indexList.AddRange(i);
        uvList.AddRange(u);
        colorList.AddRange(c);
    }

    public void Assign(List<Vector3> v, List<int> i, List<Vector2> u, List<Color> c)
    {
        Clear();
        Append(v, i, u, c);
    }

    public void CopyTo(List<Vector3> v, List<int> i, List<Vector2> u, List<Color> c)
    {
        v.AddRange(vertexList);
        i.AddRange(indexList);
        u.AddRange(uvList);
        c.AddRange(colorList);
    }

    public void TransformVertices(Matrix4x4 m)
    {
        if (!m.isIdentity)
        {
            for (int i = 0; i < vertexList.Count; ++i)
                vertexList[i] = m.MultiplyPoint3x4(vertexList[i]);
        }
        RecalculateBounds();
    }

    public void Clear()
    {
        vertexList.Clear();
        indexList.Clear();
        uvList.Clear();
        colorList.Clear();
    }
}

// A bitmap font of the kit: its description (a text asset), the material whose main texture is the
// atlas, the parsed data, and the layout of texts into glyph quads.
public class QUIBitmapFont : MonoBehaviour
{
    public TextAsset description;
    public Material material;
    QUIFontData data = new QUIFontData();
    // The layout's colour stack.
    List<Color> colorStack = new List<Color>();
    public int horizontalSpacing;
    public int verticalSpacing;
    public bool reload;
    public Rect uvRect = new Rect(0, 0, 1, 1);

    public QUIFontData Data { get { return data; } }
    public int size { get { return data == null ? 0 : data.lineHeight; } }
    public int texWidth { get { return data == null ? 1 : data.scaleW; } }
    public int texHeight { get { return data == null ? 1 : data.scaleH; } }

    public Texture2D texture
    {
        get { return material == null ? null : material.mainTexture as Texture2D; }
    }

    public int HorizontalSpacing
    {
        get { return horizontalSpacing; }
        set { if (horizontalSpacing != value) horizontalSpacing = value; }
    }

    public int VerticalSpacing
    {
        get { return verticalSpacing; }
        set { if (verticalSpacing != value) verticalSpacing = value; }
    }

    // Before any label's wake-up reads the font.
    void Awake()
    {
        Reload();
    }

    public void LoadDescription()
    {
        if (description != null)
            data.Load(name, description.bytes);
    }

    public void Reload()
    {
        if (!reload)
            return;
        LoadDescription();
        reload = false;
    }

    bool HasText(string text)
    {
        return data != null && text != null && data.isValid;
    }

    int LineAdvance()
    {
        return data.lineHeight + verticalSpacing;
    }

    public void Print(string text, Color color, List<Vector3> vertices, List<int> indices, List<Vector2> uvs,
                      List<Color> colors, bool encoding, int alignment, int lineWidth)
    {
        Print(text, color, vertices, indices, uvs, colors, 1f, encoding, alignment, lineWidth);
    }

    public void Print(string text, Color color, List<Vector3> vertices, List<int> indices, List<Vector2> uvs,
                      List<Color> colors, float scale, bool encoding, int alignment, int lineWidth)
    {
        int targetWidth = 0;
        if (alignment != 0)
            targetWidth = lineWidth > 0 ? Mathf.RoundToInt(lineWidth / scale)
                                        : Mathf.RoundToInt(CalculatePrintedSize(text, scale, encoding).x);
        if (!HasText(text))
            return;
        colorStack.Clear();
        colorStack.Add(color);
        Color current = color;
        int lineStart = vertices.Count;
        int x = 0, y = 0, previous = 0;
        int lineAdvance = LineAdvance();
        float uScale = uvRect.width / data.scaleW;
        float vScale = uvRect.height / data.scaleH;
        for (int i = 0; i < text.Length; ++i)
        {
            char c = text[i];
            if (c == '\n')
            {
                if (alignment != 0)
                {
                    Align(vertices, lineStart, alignment, (int)(x * scale), targetWidth);
                    lineStart = vertices.Count;
                }
                x = 0;
                y += lineAdvance;
                previous = 0;
                continue;
            }
            if (c < ' ')
            {
                previous = 0;
                continue;
            }
            if (c == '{' && encoding)
            {
                int symbol = TextMarkup.ParseSymbol(text, i, colorStack);
                if (symbol > 0)
                {
                    current = colorStack[colorStack.Count - 1];
                    i += symbol - 1;
                    continue;
                }
            }
            BMGlyph g = data.GetGlyph(c);
            if (g == null)
                continue;
            if (previous != 0)
                x += g.GetKerning(previous);
            float left = scale * (g.xoffset + x);
            float top = -scale * (g.yoffset + y);
            float right = left + scale * g.width;
            float bottom = top - scale * g.height;
            float uLeft = uvRect.x + uScale * g.x;
            float vTop = (uvRect.y + uvRect.height) - vScale * g.y;
            float uRight = uLeft + uScale * g.width;
            float vBottom = vTop - vScale * g.height;
            int n = vertices.Count;
            indices.Add(n);
            indices.Add(n + 1);
            indices.Add(n + 2);
            indices.Add(n + 2);
            indices.Add(n + 3);
            indices.Add(n);
            vertices.Add(new Vector3(right, top, 0));
            vertices.Add(new Vector3(right, bottom, 0));
            vertices.Add(new Vector3(left, bottom, 0));
            vertices.Add(new Vector3(left, top, 0));
            uvs.Add(new Vector2(uRight, vTop));
            uvs.Add(new Vector2(uRight, vBottom));
            uvs.Add(new Vector2(uLeft, vBottom));
            uvs.Add(new Vector2(uLeft, vTop));
            colors.Add(current);
            colors.Add(current);
            colors.Add(current);
            colors.Add(current);
            x += horizontalSpacing + g.xadvance;
            previous = c;
        }
        if (alignment != 0 && vertices.Count > lineStart)
            Align(vertices, lineStart, alignment, (int)(x * scale), targetWidth);
    }

    // Shifts the vertices of one line right: by the whole spare width for alignment 2, by half of
    // it otherwise; a line wider than the target does not move.
    public void Align(List<Vector3> vertices, int firstIndex, int alignment, int printedWidth, int lineWidth)
    {
        if (alignment == 0 || data.lineHeight < 1)
            return;
        float offset = lineWidth - printedWidth;
        if (alignment != 2)
            offset *= 0.5f;
        if (offset < 0)
            offset = 0;
        for (int i = firstIndex; i < vertices.Count; ++i)
        {
            Vector3 v = vertices[i];
            v.x += offset;
            vertices[i] = v;
        }
    }

    public Vector2 CalculatePrintedSize(string text, float scale, bool encoding)
    {
        if (data == null || !data.isValid || string.IsNullOrEmpty(text))
            return Vector2.zero;
        if (encoding)
            text = TextMarkup.Process(text, true);
        int lineAdvance = LineAdvance();
        int x = 0, widest = 0, lines = 0, previous = 0;
        for (int i = 0; i < text.Length; ++i)
        {
            char c = text[i];
            if (c == '\n')
            {
                widest = Mathf.Max(widest, x);
                x = 0;
                lines += lineAdvance;
                previous = 0;
                continue;
            }
            if (c < ' ')
            {
                previous = 0;
                continue;
            }
            BMGlyph g = data.GetGlyph(c);
            if (g == null)
                continue;
            x += horizontalSpacing + g.xadvance;
            if (previous != 0)
                x += g.GetKerning(previous);
            previous = c;
        }
        return new Vector2(Mathf.Max(widest, x) / scale, (lines + lineAdvance) / scale);
    }

    // The markup symbol at i that wrapping skips (it takes no width), 0 for none.
    static int SkippedMarkup(string text, int i)
    {
        string end = QUIMarkup.ColorEnd;
        if (i + end.Length > text.Length)
            return 0;
        if (string.CompareOrdinal(text, i, end, 0, end.Length) == 0)
            return end.Length;
        string open = QUIMarkup.ColorOpen;
        int brace = i + open.Length + 8;
        if (brace < text.Length && string.CompareOrdinal(text, i, open, 0, open.Length) == 0 && text[brace] == '}')
            return open.Length + 9;
        return 0;
    }

    // Breaks the text into lines of at most maxWidth atlas pixels at the spaces after words, a word
    // alone on a line inside the word; with multiline false, cut at the first line end or overflow.
    public string WrapText(string text, float maxWidth, bool multiline, bool encoding)
    {
        if (encoding)
            text = TextMarkup.Process(text, false);
        int width = Mathf.RoundToInt(maxWidth);
        if (width < 1 || text == null || data == null)
            return text;
        StringBuilder result = new StringBuilder();
        int remaining = width;
        int previous = 0;
        int start = 0;
        bool lineEmpty = true;
        int i = 0;
        for (; i < text.Length; ++i)
        {
            char c = text[i];
            if (c == '\n')
            {
                if (!multiline)
                    break;
                remaining = width;
                if (start < i)
                    result.Append(text, start, i - start + 1);
                else
                    result.Append(c);
                lineEmpty = true;
                start = i + 1;
                previous = 0;
                continue;
            }
            if (c == ' ' && previous != ' ' && start < i)
            {
                result.Append(text, start, i - start + 1);
                lineEmpty = false;
                start = i + 1;
                previous = c;
            }
            if (encoding && c == '{')
            {
                int skip = SkippedMarkup(text, i);
                if (skip > 0)
                {
                    i += skip - 1;
                    continue;
                }
            }
            BMGlyph g = data.GetGlyph(c);
            if (g == null)
                continue;
            int w = horizontalSpacing + g.xadvance;
            if (previous != 0)
                w += g.GetKerning(previous);
            remaining -= w;
            if (remaining >= 0)
            {
                previous = c;
                continue;
            }
            if (lineEmpty || !multiline)
            {
                if (i > start)
                    result.Append(text, start, i - start);
                if (!multiline)
                {
                    start = i;
                    break;
                }
                EndLine(result);
                lineEmpty = true;
                // The character that overflowed starts the new line and its width counts there, so
                // that no line is wider than the wrap width; a space that overflowed is dropped.
                if (c == ' ')
                {
                    start = i + 1;
                    remaining = width;
                    previous = 0;
                }
                else
                {
                    start = i;
                    remaining = width - (horizontalSpacing + g.xadvance);
                    previous = c;
                }
            }
            else
            {
                lineEmpty = true;
                i = start - 1;
                remaining = width;
                previous = 0;
                EndLine(result);
            }
        }
        if (start < i)
            result.Append(text, start, i - start);
        return result.ToString();
    }

    public void EndLine(StringBuilder s)
    {
        int last = s.Length - 1;
        if (s.Length >= 2 && s[last] == ' ')
            s[last] = '\n';
        else
            s.Append('\n');
    }
}
