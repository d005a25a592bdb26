using System;
using System.Collections.Generic;
using System.Globalization;
using ZentroEngine;

// Fixed settings of the sprite kit.
public static class UISpriteKitSettings
{
    // A font named N is the material at resource path N + FontMaterialSuffix (its main texture the
    // atlas) and the description text asset at N + FontDescriptionSuffix.
    public const string FontMaterialSuffix = "_material";
    public const string FontDescriptionSuffix = "_metrics";
}

// A fixed-grid bitmap font: every character from code 32 on is one cell of the atlas, in rows of
// AtlasWidth / CellWidth cells; its advance is its width plus twice the glyph margin.
public class UIBitmapFont
{
    Material material;
    readonly List<float> widths = new List<float>();

    public Material Material { get { return material; } set { material = value; } }
    public List<float> Widths { get { return widths; } }
    public int AtlasWidth { get; set; }
    public int Reserved1 { get; set; }
    public int CellWidth { get; set; }
    public int CellHeight { get; set; }
    public int GlyphMargin { get; set; }
    public int Reserved2 { get; set; }

    // Characters below code 32 (tabs, carriage returns) or past the width list have no glyph: the
    // layout and the measures skip them.
    public bool HasGlyph(char c) { return c >= 32 && c - 32 < widths.Count; }

    public float GetCharWidth(char c) { return HasGlyph(c) ? widths[c - 32] + 2 * GlyphMargin : 0.0f; }

    public float MeasureText(string s) { return MeasureText(s, 0.0f); }

    // The advances of the glyphs with the spacing between them (none after the last).
    public float MeasureText(string s, float spacing)
    {
        float total = 0.0f;
        int glyphs = 0;
        foreach (char c in s)
        {
            if (!HasGlyph(c))
                continue;
            total += GetCharWidth(c);
            ++glyphs;
        }
        return glyphs == 0 ? 0.0f : total + spacing * (glyphs - 1);
    }

    // Reads a description: line 1 atlas width, a reserved integer, cell width, cell height, glyph
    // margin, a reserved integer (more fields are ignored); line 2 the widths from code 32 on,
    // single spaces between them. Numbers are read the same under every culture. A bad description
    // raises a FormatException naming the source, the line and the field.
    public void ReadDescription(string text, string source)
    {
        string[] lines = text.Split('\n');
        string[] header = lines[0].Split(' ');
        if (header.Length < 6)
            throw new FormatException(source + ": line 1 has " + header.Length + " fields, the font needs 6");
        var numbers = new int[6];
        for (int i = 0; i < 6; ++i)
        {
            if (!int.TryParse(header[i], NumberStyles.Integer, CultureInfo.InvariantCulture, out numbers[i]))
                throw new FormatException(source + ": line 1, field " + (i + 1) + " is no integer: '" + header[i] + "'");
        }
        if (lines.Length < 2)
            throw new FormatException(source + ": no line 2 with the character widths");
        AtlasWidth = numbers[0];
        Reserved1 = numbers[1];
        CellWidth = numbers[2];
        CellHeight = numbers[3];
        GlyphMargin = numbers[4];
        Reserved2 = numbers[5];
        if (CellWidth <= 0 || CellHeight <= 0 || AtlasWidth < CellWidth)
            throw new FormatException(source + ": line 1 gives cells of " + CellWidth + " x " + CellHeight +
                                      " in an atlas " + AtlasWidth + " wide");
        string[] fields = lines[1].Split(' ');
        widths.Clear();
        for (int i = 0; i < fields.Length; ++i)
        {
            float width;
            if (!float.TryParse(fields[i], NumberStyles.Float | NumberStyles.AllowThousands, CultureInfo.InvariantCulture,
                                out width))
                throw new FormatException(source + ": line 2, width " + (i + 1) + " is no number: '" + fields[i] + "'");
            widths.Add(width);
        }
    }
}

// Loads each font once, by name, from the game's resources; fonts are kept for the program's life.
public class UIBitmapFontManager
{
    static UIBitmapFontManager instance;
    Dictionary<string, UIBitmapFont> fonts;

    public static UIBitmapFontManager Instance
    {
        get
        {
            if (instance == null)
                instance = new UIBitmapFontManager();
            return instance;
        }
    }

    // Null when the material or the description is missing (nothing is kept, so a later request
    // tries again); a bad description raises its FormatException.
    public UIBitmapFont GetFont(string name)
    {
        if (fonts == null)
            fonts = new Dictionary<string, UIBitmapFont>(StringComparer.Ordinal);
        UIBitmapFont font;
        if (fonts.TryGetValue(name, out font))
            return font;
        var material = Resources.Load(name + UISpriteKitSettings.FontMaterialSuffix) as Material;
        if (material == null)
            return null;
        string path = name + UISpriteKitSettings.FontDescriptionSuffix;
        var description = Resources.Load(path) as TextAsset;
        if (description == null || string.IsNullOrEmpty(description.text))
            return null;
        font = new UIBitmapFont();
        font.Material = material;
        font.ReadDescription(description.text, "font description '" + path + "'");
        fonts[name] = font;
        return font;
    }
}

// A text label: lays its text out inside its rectangle (lines split at line feeds, words wrapped
// at its width, lines aligned) as one clipped sprite per character, and draws them through its
// host.
public class UILabel : UISpriteControl
{
    public enum Alignment
    {
        Left = 0,
        Center = 1,
        Right = 2,
    }

    string text;
    UIBitmapFont font;
    float lineSpacing = 1.0f;
    float charSpacing = 1.0f;
    Color color = Color.black;
    bool wordWrap = true;
    Alignment alignment = Alignment.Left;

    public void Set(string fontName, string value, Color colour)
    {
        font = UIBitmapFontManager.Instance.GetFont(fontName);
        color = colour;
        text = value;
        Layout();
    }

    public void SetFont(string fontName)
    {
        font = UIBitmapFontManager.Instance.GetFont(fontName);
        Layout();
    }

    public string Text { get { return text; } set { text = value; Layout(); } }
    public Color Color { get { return color; } set { color = value; Layout(); } }
    // Stored; the next layout uses it.
    public UIBitmapFont Font { get { return font; } set { font = value; } }
    public float LineSpacing { get { return lineSpacing; } set { lineSpacing = value; } }
    public float CharSpacing { get { return charSpacing; } set { charSpacing = value; } }
    public bool WordWrap { get { return wordWrap; } set { wordWrap = value; } }
    public Alignment TextAlignment { get { return alignment; } set { alignment = value; } }

    // Lays the text out again and clips the glyphs to the label.
    public override Rect Rect
    {
        get { return rect; }
        set
        {
            rect = value;
            Layout();
            SetClipRect(value);
        }
    }

    List<string> Lines()
    {
        var lines = new List<string>();
        foreach (string paragraph in text.Split('\n'))
        {
            if (!wordWrap)
            {
                lines.Add(paragraph);
                continue;
            }
            string line = "";
            float w = 0.0f;
            float space = charSpacing + font.MeasureText(" ");
            foreach (string word in paragraph.Split(' '))
            {
                float ww = font.MeasureText(word, charSpacing);
                if (rect.width < w + ww)
                {
                    AddTrimmed(lines, line);
                    line = word;
                    w = ww;
                }
                else
                {
                    line += word;
                    w += ww;
                }
                line += " ";
                w += space;
            }
            AddTrimmed(lines, line);
        }
        return lines;
    }

    static void AddTrimmed(List<string> lines, string line)
    {
        string trimmed = line.Trim(' ');
        if (trimmed.Length > 0)
            lines.Add(trimmed);
    }

    public void Layout()
    {
        sprites = null;
        if (font == null || string.IsNullOrEmpty(text))
            return;
        // Fonts read from descriptions are checked there; one built by hand may have no cells.
        if (font.CellWidth <= 0 || font.CellHeight <= 0 || font.AtlasWidth < font.CellWidth)
        {
            Debug.LogWarning("UILabel \"" + text + "\": its font has cells of " + font.CellWidth + " x " + font.CellHeight +
                             " in an atlas " + font.AtlasWidth + " wide; the label shows nothing");
            return;
        }
        List<string> lines = Lines();
        float h = font.CellHeight + lineSpacing;
        int columns = font.AtlasWidth / font.CellWidth;
        int halfWidth = font.CellWidth / 2, halfHeight = font.CellHeight / 2;
        var glyphs = new List<UIClipSprite>();
        for (int m = 0; m < lines.Count; ++m)
        {
            string line = lines[m];
            int first = glyphs.Count;
            float x = 0.0f;
            float y = rect.y + rect.height - (m + 1) * h + halfHeight;
            foreach (char c in line)
            {
                if (!font.HasGlyph(c))
                    continue;
                int k = c - 32;
                var glyph = new UIClipSprite();
                glyph.Position = new Vector2(rect.x + x + halfWidth, y);
                glyph.Size = new Vector2(font.CellWidth, font.CellHeight);
                glyph.Material = font.Material;
                glyph.UVRect = new Rect(font.CellWidth * (k % columns), font.CellHeight * (k / columns), font.CellWidth,
                                        font.CellHeight);
                glyph.Color = color;
                if (clipping)
                    glyph.SetClipRect(clipRect);
                glyphs.Add(glyph);
                x += font.GetCharWidth(c) + charSpacing;
            }
            float shift = 0.0f;
            float lw = font.MeasureText(line, charSpacing);
            if (alignment == Alignment.Center)
                shift = (rect.width - lw) / 2.0f;
            else if (alignment == Alignment.Right)
                shift = rect.width - lw;
            if (shift != 0.0f)
                for (int i = first; i < glyphs.Count; ++i)
                    glyphs[i].Position = new Vector2(glyphs[i].Position.x + shift, glyphs[i].Position.y);
        }
        sprites = glyphs.ToArray();
    }

    public override void Draw()
    {
        if (sprites == null)
            return;
        foreach (UIClipSprite glyph in sprites)
            host.DrawSprite(glyph);
    }
}
