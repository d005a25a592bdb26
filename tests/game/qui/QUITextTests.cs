using System;
using System.Collections.Generic;
using System.IO;
using System.Text;
using ZentroEngine;

namespace ZentroTests
{
    // Bitmap fonts, their text layout, text tables and text labels.
    public static class QUITextTests
    {
        // A font of ' ' and 'a'-'z', every glyph 8 x 12 at offset (1, 2) with an advance of 10, lines
        // of 16, on a 128 x 128 page; "av" kerns by -3.
        static string GridDescription(params string[] extra)
        {
            StringBuilder text = new StringBuilder();
            text.Append("info face=\"grid\" size=16\n");
            text.Append("common lineHeight=16 base=12 scaleW=128 scaleH=128 pages=1 packed=0\n");
            text.Append("page id=0 file=\"grid.png\"\n");
            string characters = " abcdefghijklmnopqrstuvwxyz";
            for (int i = 0; i < characters.Length; ++i)
                text.AppendFormat("char id={0} x={1} y={2} width=8 height=12 xoffset=1 yoffset=2 xadvance=10 page=0 chnl=15\n",
                                  (int)characters[i], (i % 12) * 10, (i / 12) * 16);
            text.Append("kerning first=97 second=118 amount=-3\n");
            foreach (string line in extra)
                text.Append(line).Append('\n');
            return text.ToString();
        }

        static QUIBitmapFont Font(string description)
        {
            QUIBitmapFont font = new GameObject("grid font").AddComponent<QUIBitmapFont>();
            font.description = QUINative.MakeTextAsset("grid", description);
            font.reload = true;
            font.Reload();
            return font;
        }

        static QUIFontData Data(string description)
        {
            QUIFontData data = new QUIFontData();
            data.Load("test font", Encoding.UTF8.GetBytes(description));
            return data;
        }

        static string Glyph(BMGlyph g)
        {
            return g == null ? "none" : g.x + " " + g.y + " " + g.width + " " + g.height + " " + g.xoffset + " " + g.yoffset + " " + g.xadvance;
        }

        [Test]
        public static void TheSampleFontReadsAsAnIndependentReaderOfTheFormatReadsIt()
        {
            byte[] bytes = File.ReadAllBytes(QUITestPaths.Font + "/kitfont.fnt");
            QUIFontData data = new QUIFontData();
            QUINative.TakeLog();
            data.Load("kitfont", bytes);
            Assert.AreEqual("", QUINative.TakeLog());
            Assert.AreEqual("kitfont", data.pageName);
            int glyphs = 0, kernings = 0;
            foreach (string line in File.ReadAllLines(QUITestPaths.Font + "/kitfont.table"))
            {
                string[] w = line.Split(' ');
                if (w[0] == "common")
                {
                    Assert.AreEqual(w[1] + " " + w[2] + " " + w[3] + " " + w[4],
                                    data.lineHeight + " " + data.@base + " " + data.scaleW + " " + data.scaleH, "common");
                }
                else if (w[0] == "glyph")
                {
                    string expected = string.Join(" ", w, 2, 7);
                    Assert.AreEqual(expected, Glyph(data.GetGlyph(int.Parse(w[1]))), "glyph " + w[1]);
                    ++glyphs;
                }
                else if (w[0] == "kerning")
                {
                    BMGlyph second = data.GetGlyph(int.Parse(w[2]));
                    Assert.AreEqual(int.Parse(w[3]), second.GetKerning(int.Parse(w[1])), "kerning " + line);
                    ++kernings;
                }
            }
            Assert.AreEqual(95, glyphs, "glyphs in the sample");
            Assert.IsTrue(kernings > 0, "the sample has kerning pairs");
            Assert.AreEqual(256, data.glyphCount);

            // CRLF line ends, blank lines and indented lines read the same.
            string text = Encoding.UTF8.GetString(bytes);
            string messy = "\r\n\r\n" + text.Replace("\nchar ", "\r\n\r\n   char ").Replace("\nkerning ", "\r\n\t kerning ");
            QUIFontData again = new QUIFontData();
            again.Load("kitfont", Encoding.UTF8.GetBytes(messy));
            Assert.AreEqual("", QUINative.TakeLog());
            for (int code = 32; code < 127; ++code)
            {
                Assert.AreEqual(Glyph(data.GetGlyph(code)), Glyph(again.GetGlyph(code)), "messy glyph " + code);
                Assert.AreEqual(data.GetGlyph(code).GetKerning('A'), again.GetGlyph(code).GetKerning('A'), "messy kerning " + code);
            }
        }

        [Test]
        public static void BrokenLinesLogTheFontAndEndTheLoad()
        {
            // description lines → the glyph 'b', whether 'c' came after, the logged error (a part of it)
            object[,] cases = {
                { "char id=98 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6\nchar id=99 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1",
                  "none", "none", "char line with too few words in the font test font: 8 | char id=98" },
                { "char id=98 x=1\ty=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7",
                  "none", "none", "test font: 8 | char id=98 x=1\ty=2" },
                { "char id=98   x=1  y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7",
                  "1 2 3 4 5 6 7", "none", "" },
                { "char id=98 a=1 b=2 c=3 d=4 e=5 f=6 g=7", "1 2 3 4 5 6 7", "none", "" },
                { "char id=98 x y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=seven", "0 2 3 4 5 6 0", "none", "" },
                { "kerning first=1 second=98\nchar id=99 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1",
                  "none", "none", "kerning line with too few words in the font test font: 3 | kerning first=1" },
                { "common lineHeight=9 base=8 scaleW=64 scaleH=64 pages=2\nchar id=98 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7",
                  "none", "none", "the font test font has 2 pages" },
                // Lines of spaces are skipped, between lines and after the last line end.
                { "   \nchar id=98 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\r\n  ",
                  "1 2 3 4 5 6 7", "none", "" },
                { "char id=98 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\r\n \r\nchar id=99 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1",
                  "1 2 3 4 5 6 7", "0 0 1 1 0 0 1", "" },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                QUINative.TakeLog();
                QUIFontData data = Data("char id=97 x=9 y=9 width=9 height=9 xoffset=9 yoffset=9 xadvance=9\n" + (string)cases[i, 0]);
                string log = QUINative.TakeLog();
                Assert.AreEqual("9 9 9 9 9 9 9", Glyph(data.GetGlyph('a')), "case " + i + ": the glyph before");
                Assert.AreEqual((string)cases[i, 1], Glyph(data.GetGlyph('b')), "case " + i + ": b");
                Assert.AreEqual((string)cases[i, 2], Glyph(data.GetGlyph('c')), "case " + i + ": c");
                string expected = (string)cases[i, 3];
                if (expected.Length == 0)
                    Assert.AreEqual("", log, "case " + i + ": no error");
                else
                    Assert.IsTrue(log.Contains(expected), "case " + i + ": " + log);
            }
        }

        [Test]
        public static void TheGlyphTableGrowsInThreeStepsAndPagesLoseQuotesAndEndings()
        {
            QUIFontData data = Data("char id=300 x=1 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=0\n" +
                                    "page id=0 file=\"my font.png\"");
            Assert.AreEqual(65536, data.glyphCount);
            Assert.AreEqual("my", data.pageName, "a page name with a space keeps the part before it");
            data = Data("char id=65 x=1 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=0\n" +
                        "char id=70000 x=2 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=0\n" +
                        "char id=262144 x=3 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=0\n" +
                        "kerning first=65 second=70000 amount=4\nkerning first=65 second=70000 amount=-2\n" +
                        "page id=0 file=\"atlas.tga\"");
            Assert.AreEqual(262144, data.glyphCount);
            Assert.AreEqual(1, data.GetGlyph(65).x, "kept through the growth");
            Assert.AreEqual(-2, data.GetGlyph(70000).GetKerning(65));
            Assert.AreEqual(1, data.GetGlyph(70000).kerning.Count, "one entry per pair");
            Assert.IsNull(data.GetGlyph(262144, true));
            Assert.AreEqual("atlas", data.pageName);
            data = Data("common lineHeight=9 base=8 scaleW=64 scaleH=64 pages=2");
            QUINative.TakeLog();
            Assert.IsFalse(data.isValid);
            Assert.AreEqual(64, data.scaleW, "the metrics before the stop stay");

            QUIBitmapFont font = new GameObject("unloaded").AddComponent<QUIBitmapFont>();
            Assert.AreEqual(0, font.texWidth, "never loaded: the unset metrics");
            Kit.Destroy(font);
        }

        static QUIMeshBuffers Printed(QUIBitmapFont font, string text, Color color, float scale, bool encoding, int alignment, int lineWidth)
        {
            QUIMeshBuffers b = new QUIMeshBuffers();
            font.Print(text, color, b.vertices, b.indices, b.uvs, b.colors, scale, encoding, alignment, lineWidth);
            return b;
        }

        [Test]
        public static void PrintLaysGlyphQuadsOutByLinesKerningAndMarkup()
        {
            QUIBitmapFont font = Font(GridDescription());
            try
            {
                QUIMeshBuffers b = Printed(font, "av\nb", Color.white, 1, false, 0, 0);
                Assert.AreEqual(12, b.vertices.Count);
                Assert.AreEqual(18, b.indices.Count);
                // 'a' at x 0: left 1, top -2; 'v' after the kerning of -3: left 1 + 10 - 3.
                Assert.AreEqual(new Vector3(9, -2, 0), b.vertices[0], "a's top right");
                Assert.AreEqual(new Vector3(8, -2, 0), b.vertices[7], "v's top left");
                Assert.AreEqual(new Vector3(1, -18, 0), b.vertices[11], "b on the second line");
                // 'a' is the second glyph of the page: x 10, y 0.
                Assert.AreEqual(new Vector2(10f / 128, 1), b.uvs[3], "a's top-left uv");
                Assert.AreEqual(new Vector2(18f / 128, 1 - 12f / 128), b.uvs[1], "a's bottom-right uv");

                // Markup: the colour of the code with the current alpha, popped by the end code; the
                // base colour is never popped; encoding off prints the code's characters.
                Color baseColor = new Color(1, 1, 1, 0.5f);
                b = Printed(font, "a{#FF000080}b{/}c{/}d", baseColor, 1, true, 0, 0);
                Assert.AreEqual(16, b.vertices.Count, "four glyphs");
                Assert.AreEqual(baseColor, b.colors[0]);
                Assert.AreEqual(new Color(1, 0, 0, 0.5f), b.colors[4]);
                Assert.AreEqual(baseColor, b.colors[8]);
                Assert.AreEqual(baseColor, b.colors[12]);
                Assert.AreEqual(new Vector3(31, -2, 0), b.vertices[15], "markup takes no width");
                b = Printed(font, "a{#FF000080}b", baseColor, 1, false, 0, 0);
                Assert.AreEqual(8, b.vertices.Count, "a and b: the code's characters have no glyphs");

                // Alignment in a line width of 100 at scale 1: a 40 wide line moves 30, right 60.
                b = Printed(font, "bcde", Color.white, 1, false, 1, 100);
                Assert.AreEqual(31f, b.vertices[3].x);
                b = Printed(font, "bcde", Color.white, 1, false, 2, 100);
                Assert.AreEqual(61f, b.vertices[3].x);
                b = Printed(font, "bcdefghijklm", Color.white, 1, false, 2, 100);
                Assert.AreEqual(1f, b.vertices[3].x, "wider than the line: no move");

                Assert.AreEqual(new Vector2(20, 32), font.CalculatePrintedSize("ab\nb", 1, false));
                Assert.AreEqual(new Vector2(37, 16), font.CalculatePrintedSize("a{#FF0000FF}vbc", 1, true));
            }
            finally
            {
                Kit.Destroy(font);
            }
        }

        [Test]
        public static void WrapTextBreaksAfterWordsAndInsideLongWords()
        {
            QUIBitmapFont font = Font(GridDescription());
            try
            {
                // text, width, multiline, encoding → wrapped
                object[,] cases = {
                    { "abc def", 0.4f, true, false, "abc def" },
                    { "abc def", 55f, true, false, "abc\ndef" },
                    // The character that overflowed counts on the next line: no line is wider than 35.
                    { "abcdefgh", 35f, true, false, "abc\ndef\ngh" },
                    { "aaaaaaaa", 35f, true, false, "aaa\naaa\naa" },
                    { "ab cdefghij", 35f, true, false, "ab\ncde\nfgh\nij" },
                    { "ab  cd", 45f, true, false, "ab\n cd" },
                    { "ab cd\nef gh", 55f, true, false, "ab cd\nef gh" },
                    { "abc def", 55f, false, false, "abc d" },
                    { "ab\ncd", 100f, false, false, "ab" },
                    { "ab{#FF0000FF}cd{/} ef", 45f, true, true, "ab{#FF0000FF}cd{/}\nef" },
                    { "ab\\ncd", 100f, true, true, "ab\ncd" },
                };
                for (int i = 0; i < cases.GetLength(0); ++i)
                    Assert.AreEqual((string)cases[i, 4], font.WrapText((string)cases[i, 0], (float)cases[i, 1], (bool)cases[i, 2], (bool)cases[i, 3]),
                                    "case " + i);
            }
            finally
            {
                Kit.Destroy(font);
            }
        }

        static QUIBitmapText Label(QUIBitmapFont font)
        {
            GameObject holder = new GameObject("label");
            holder.AddComponent<MeshFilter>();
            holder.AddComponent<MeshRenderer>();
            holder.AddComponent<QUIDynamicMesh>();
            QUIBitmapText label = holder.AddComponent<QUIBitmapText>();
            label.font = font;
            label.Wake();
            return label;
        }

        static Mesh MeshOf(QUIBitmapText label)
        {
            return label.GetComponent<MeshFilter>().sharedMesh;
        }

        // Labels of one font draw with one shared material of the tint shader (white), whatever their
        // colours: the effect colour multiplies the vertex colours instead, also when it changes
        // after the mesh was built; a clipping label has a copy of its own for its rectangle.
        [Test]
        public static void LabelsOfOneFontShareOneMaterialTheirEffectColourInTheirVertices()
        {
            Kit.LoadShaders();
            QUIBitmapFont font = Font(GridDescription());
            font.material = new Material(Shader.Find(QUIConstants.TintShader));
            font.material.mainTexture = new Texture2D(64, 64);
            QUIBitmapText[] labels = { Label(font), Label(font), Label(font) };
            try
            {
                // colour, effect colour, the vertices' colour
                object[,] cases = {
                    { Color.white, Color.white, Color.white },
                    { new Color(1, 0, 0, 1), new Color(1, 1, 1, 0.5f), new Color(1, 0, 0, 0.5f) },
                    { new Color(0.5f, 1, 1, 1), new Color(1, 0.5f, 0, 1), new Color(0.5f, 0.5f, 0, 1) },
                };
                Material shared = null;
                for (int i = 0; i < labels.Length; ++i)
                {
                    QUIBitmapText label = labels[i];
                    label.Wake();
                    label.color = (Color)cases[i, 0];
                    label.effectColor = (Color)cases[i, 1];
                    label.Text = "ab";
                    label.Refresh();
                    Material drawn = label.GetComponent<Renderer>().sharedMaterial;
                    Assert.AreEqual(QUIConstants.TintShader, drawn.shader.name, "case " + i);
                    Kit.NearColor(Color.white, drawn.GetColor(QUIConstants.TintProperty), "case " + i + ": a white tint");
                    if (shared == null)
                        shared = drawn;
                    Assert.AreEqual(shared.GetInstanceID(), drawn.GetInstanceID(), "case " + i + ": one material");
                    Kit.NearColor((Color)cases[i, 2], MeshOf(label).colors[0], "case " + i);
                }
                // A fade after the build: the vertices change, the material does not.
                labels[0].GetComponent<QUIDynamicMesh>().SetColor(new Color(1, 1, 1, 0.25f));
                Kit.NearColor(new Color(1, 1, 1, 0.25f), MeshOf(labels[0]).colors[3], "faded");
                Assert.AreEqual(shared.GetInstanceID(), labels[0].GetComponent<Renderer>().sharedMaterial.GetInstanceID());
                Kit.NearColor(Color.white, shared.GetColor(QUIConstants.TintProperty), "the shared tint");

                QUIDynamicMesh clipped = labels[2].GetComponent<QUIDynamicMesh>();
                clipped.clipMode = 1;
                clipped.UpdateShader();
                Material copy = labels[2].GetComponent<Renderer>().sharedMaterial;
                Assert.AreEqual(QUIConstants.ClipShader, copy.shader.name);
                Assert.IsTrue(copy.GetInstanceID() != shared.GetInstanceID(), "a clipping label draws with its own copy");
                clipped.clipMode = 0;
                clipped.UpdateShader();
                Assert.AreEqual(shared.GetInstanceID(), labels[2].GetComponent<Renderer>().sharedMaterial.GetInstanceID(),
                                "and back on the shared one without its clip");
            }
            finally
            {
                foreach (QUIBitmapText label in labels)
                    ZentroEngine.Object.DestroyImmediate(label.gameObject);
                Kit.Destroy(font);
            }
        }

        [Test]
        public static void LabelsRebuildOncePerChangeAndPlaceTheirBoundsByPivot()
        {
            QUIBitmapFont font = Font(GridDescription());
            QUIBitmapText label = Label(font);
            try
            {
                label.Text = "ab cd";
                Assert.IsTrue(label.HasChanged(), "a new label builds");
                label.Refresh();
                Assert.IsFalse(label.HasChanged());
                Assert.AreEqual(20, MeshOf(label).vertices.Length, "five glyphs");
                Bounds b = label.bounds;
                Assert.AreEqual(0f, b.min.x, "pivot 0: left at the origin");
                Assert.AreEqual(0f, b.max.y, "pivot 0: top at the origin");
                Assert.AreEqual(new Vector3(24, 6, 0), b.size, "half an atlas pixel a unit at scale 1");

                label.Text = "ab cd";
                Assert.IsFalse(label.HasChanged(), "the same text changes nothing");
                label.Text = null;
                Assert.AreEqual("ab cd", label.Text);

                label.Scale = 2;
                Assert.IsTrue(label.HasChanged());
                label.Refresh();
                Assert.IsFalse(label.HasChanged(), "rebuilt once");
                Assert.AreEqual(48f, label.bounds.size.x);

                label.Pivot = 4;
                label.Refresh();
                Assert.AreEqual(Vector3.zero, label.bounds.center, "pivot 4 centres the bounds");

                // maxWidth is in world units, two atlas pixels each at scale 1: 0 does not wrap, 12
                // (24 pixels) breaks after the first word.
                label.Scale = 1;
                label.MaxWidth = 0;
                label.Refresh();
                Assert.AreEqual("ab cd", label.ProcessedText);
                label.MaxWidth = 12;
                label.Refresh();
                Assert.AreEqual("ab\ncd", label.ProcessedText);

                label.PlainOption = false;
                Assert.IsFalse(label.PlainOption);
                label.plainOption = true;
                label.PlainOption = false;
                Assert.IsFalse(label.encoding, "setting plainOption clears encoding whatever the value");
                Assert.IsFalse(label.multiline);
            }
            finally
            {
                Kit.Destroy(label, font);
            }
        }

        [Test]
        public static void CentredLinesKeepTheLayoutsShiftWhichThePivotRemoves()
        {
            QUIBitmapFont font = Font(GridDescription());
            QUIBitmapText label = Label(font);
            try
            {
                label.alignment = 1;
                label.Text = "bc\nbcde";
                label.Refresh();
                // Scale 1 prints at 0.5: the target width is the widest line over 0.5 (80), the lines
                // printed 10 and 20 wide move 35 and 30; the pivot puts the block's left at 0.
                Vector3[] v = MeshOf(label).vertices;
                Assert.AreEqual(5f, v[3].x, "the short line centred on the long one");
                Assert.AreEqual(0f, v[11].x, "the long line at the block's left");

                // At scale 3 (printed at 1.5) the target width rounds to 27, narrower than both
                // printed lines: neither moves.
                label.Scale = 3;
                label.Refresh();
                v = MeshOf(label).vertices;
                Assert.AreEqual(0f, v[3].x);
                Assert.AreEqual(0f, v[11].x);
            }
            finally
            {
                Kit.Destroy(label, font);
            }
        }

        [Test]
        public static void TextTablesTrimTheirTextsAndFallBackFromAnEmptyChineseTable()
        {
            QUITextTable table = QUITextTable.Instance;
            Assert.AreEqual("", table.Get("title"), "empty before any load");
            Assert.AreSame(table, QUITextTable.Instance);
            QUITextTable.Parse("<texts><title text=\"  Emberline \n\" other=\"x\"><inner text=\"no\"/></title>" +
                               "<!-- a note --><missing/><twice text=\"first\"/><twice text=\"second\"/></texts>",
                               table.defaultTable);
            try
            {
                Assert.AreEqual("Emberline", table.Get("title"));
                Assert.AreEqual("", table.Get("missing"), "no attribute: an empty text");
                Assert.AreEqual("second", table.Get("twice"));
                Assert.IsFalse(table.defaultTable.ContainsKey("inner"));

                QUINative.SetPreferredLanguage("zh-Hans");
                Assert.AreEqual(6, Application.systemLanguage);
                Assert.AreEqual("Emberline", table.Get("title"), "an empty Chinese table falls back");
                QUITextTable.Parse("<texts><title text=\"余烬线\"/></texts>", table.alternateTable);
                Assert.AreEqual("余烬线", table.Get("title"));
                Assert.AreEqual("", table.Get("twice"), "the Chinese table alone answers");
                QUINative.SetPreferredLanguage("en");
                Assert.AreEqual("Emberline", table.Get("title"));

                // A keyed label fetches its text, and again when it rebuilds.
                QUIBitmapFont font = Font(GridDescription());
                QUIBitmapText label = Label(font);
                label.Key = "title";
                Assert.AreEqual("Emberline", label.Text);
                QUINative.SetPreferredLanguage("zh-TW");
                label.MarkDirty(true);
                Assert.AreEqual("余烬线", label.ProcessedText);
                label.SetTextFormatted("twice", null);
                Assert.AreEqual("", label.Text);
                Kit.Destroy(label, font);
            }
            finally
            {
                QUINative.SetPreferredLanguage("");
                table.defaultTable.Clear();
                table.alternateTable.Clear();
            }
        }

        [Test]
        public static void PeerTextLosesItsMarkupAndIsCappedBeforeALabelLaysItOut()
        {
            QUIBitmapFont font = Font(GridDescription());
            QUIBitmapText label = Label(font);
            // White: the effect colour tints the vertex colours, which are the text's own.
            label.effectColor = Color.white;
            try
            {
                StringBuilder name = new StringBuilder();
                while (name.Length < 10000)
                    name.Append("{#FF0000FF}ab{/}c");
                label.SetPeerText(name.ToString());
                Assert.AreEqual(QUIBitmapText.peerTextLimit, label.Text.Length);
                Assert.IsFalse(label.Text.Contains("{"), label.Text);
                label.Refresh();
                Mesh mesh = MeshOf(label);
                Assert.AreEqual(QUIBitmapText.peerTextLimit * 4, mesh.vertices.Length);
                foreach (Color c in mesh.colors)
                    Assert.AreEqual(Color.white, c, "no colour from the peer");
                label.SetPeerText(null);
                Assert.AreEqual(QUIBitmapText.peerTextLimit, label.Text.Length, "null is ignored");
            }
            finally
            {
                Kit.Destroy(label, font);
            }
        }
    }
}
