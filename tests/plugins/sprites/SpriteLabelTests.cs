using System;
using System.Globalization;
using System.Text;
using System.Threading;
using ZentroEngine;
using H = ZentroTests.SpriteHost;

namespace ZentroTests
{
    public static class SpriteLabelTests
    {
        // Atlas 256 wide, 16 x 16 cells, margin 1; every width 4 but "A" 10 and "B" 12.
        static string Description(string header = "256 256 16 16 1 0", string aWidth = "10")
        {
            var widths = new StringBuilder();
            for (int code = 32; code < 127; ++code)
                widths.Append(code == 32 ? "" : " ").Append(code == 'A' ? aWidth : code == 'B' ? "12" : "4");
            return header + "\r\n" + widths + "\r\n";
        }

        static UIBitmapFont Font(string description = null)
        {
            var font = new UIBitmapFont { Material = H.Atlas(256, 256) };
            font.ReadDescription(description ?? Description(), "test font");
            return font;
        }

        static UILabel Label(UIBitmapFont font, Rect rect, string text, bool wrap = true,
                             UILabel.Alignment alignment = UILabel.Alignment.Left)
        {
            var label = new UILabel { Rect = rect, WordWrap = wrap, TextAlignment = alignment, Font = font };
            label.Text = text;
            return label;
        }

        [Test]
        public static void GlyphsSitInTheirCellsAndMeasureWithMarginsAndSpacing()
        {
            UIBitmapFont font = Font();
            Assert.AreEqual(256, font.AtlasWidth);
            Assert.AreEqual(1, font.GlyphMargin);
            Assert.AreEqual(12.0f, font.GetCharWidth('A'));
            Assert.AreEqual(14.0f, font.GetCharWidth('B'));
            Assert.AreEqual(27.0f, font.MeasureText("AB", 1.0f));
            Assert.AreEqual(26.0f, font.MeasureText("AB"));
            Assert.AreEqual(0.0f, font.MeasureText("", 1.0f));

            UILabel label = Label(font, new Rect(0, 0, 100, 40), "A\nB", false);
            UIClipSprite[] glyphs = label.Sprites;
            Assert.AreEqual(2, glyphs.Length);
            Assert.AreEqual(new Rect(16, 32, 16, 16), glyphs[0].UVRect, "A: column 1, row 2");
            Assert.AreEqual(new Vector2(8, 31), glyphs[0].Position, "line 1's centres at 40 - 17 + 8");
            Assert.AreEqual(new Vector2(8, 14), glyphs[1].Position, "line 2's one line height lower");
            Assert.IsTrue(glyphs[0].ClipEnabled, "clipped to the label");
            Assert.AreEqual(new Rect(0, 0, 100, 40), glyphs[0].ClipRect);

            // Tabs and carriage returns have no glyph: skipped, in the layout and the measure.
            UILabel skipped = Label(font, new Rect(0, 0, 100, 40), "A\tB\r");
            Assert.AreEqual(2, skipped.Sprites.Length);
            Assert.AreEqual(8.0f + 12 + 1, skipped.Sprites[1].Position.x, "B follows A's advance and the spacing");
            Assert.AreEqual(27.0f, font.MeasureText("A\tB\r", 1.0f));
            label.Text = "";
            Assert.IsNull(label.Sprites, "no text, no glyphs");
        }

        [Test]
        public static void WrappingKeepsExactFitsAndAlignsTheVisibleCharacters()
        {
            UIBitmapFont font = Font();
            // "AB" measures 27; the space adds its advance 6 and the spacing: 27 + 7 + 27 = 61.
            UILabel fits = Label(font, new Rect(0, 0, 61, 40), "AB AB", true, UILabel.Alignment.Center);
            Assert.AreEqual(5, fits.Sprites.Length, "one line, no trailing space");
            Assert.AreEqual(fits.Sprites[0].Position.y, fits.Sprites[4].Position.y);
            float lw = font.MeasureText("AB AB", 1.0f);
            Assert.AreNear(8 + (61 - lw) / 2, fits.Sprites[0].Position.x, 1e-4, "centred on the visible characters");
            UILabel wraps = Label(font, new Rect(0, 0, 60, 40), "AB AB");
            Assert.AreEqual(4, wraps.Sprites.Length, "two lines without the space");
            Assert.AreEqual(wraps.Sprites[0].Position.x, wraps.Sprites[2].Position.x);
            Assert.AreEqual(17.0f, wraps.Sprites[0].Position.y - wraps.Sprites[2].Position.y);
            UILabel right = Label(font, new Rect(0, 0, 100, 40), "AB", false, UILabel.Alignment.Right);
            Assert.AreEqual(8.0f + 100 - 27, right.Sprites[0].Position.x);

            Assert.AreEqual(0, Label(font, new Rect(0, 0, 60, 40), "   ").Sprites.Length, "only spaces: no line when wrapping");
            Assert.AreEqual(3, Label(font, new Rect(0, 0, 60, 40), "   ", false).Sprites.Length);
            right.TextAlignment = UILabel.Alignment.Left;
            Assert.AreEqual(8.0f + 100 - 27, right.Sprites[0].Position.x, "the alignment waits for the next layout");
        }

        [Test]
        public static void DescriptionsReadTheSameUnderEveryCultureAndBadOnesNameTheField()
        {
            CultureInfo before = Thread.CurrentThread.CurrentCulture;
            try
            {
                Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
                Assert.AreEqual("1,5", 1.5.ToString(), "a culture with a decimal comma");
                UIBitmapFont font = Font(Description(aWidth: "10.5"));
                Assert.AreEqual(12.5f, font.GetCharWidth('A'));
            }
            finally
            {
                Thread.CurrentThread.CurrentCulture = before;
            }
            var cases = new[] {
                new { text = Description("256 256 16 16 1"), names = "line 1 has 5 fields" },
                new { text = Description("256 256 sixteen 16 1 0"), names = "line 1, field 3" },
                new { text = Description("256  256 16 16 1 0"), names = "line 1, field 2" },
                new { text = "256 256 16 16 1 0", names = "no line 2" },
                new { text = Description().Replace(" 12 ", " 12  "), names = "line 2, width" },
                new { text = Description("256 256 0 16 1 0"), names = "cells of 0 x 16" },
            };
            foreach (var c in cases)
            {
                var error = Assert.Throws<FormatException>(() => Font(c.text));
                Assert.IsTrue(error.Message.StartsWith("test font: ") && error.Message.Contains(c.names), error.Message);
            }
        }

        [Test]
        public static void AMissingFontIsNullAndLeavesTheLabelEmpty()
        {
            Assert.IsNull(UIBitmapFontManager.Instance.GetFont("fonts/nowhere"));
            Assert.AreSame(UIBitmapFontManager.Instance, UIBitmapFontManager.Instance);
            var label = new UILabel { Rect = new Rect(0, 0, 50, 20) };
            label.Set("fonts/nowhere", "text", Color.white);
            Assert.IsNull(label.Font);
            Assert.IsNull(label.Sprites);
            label.Draw();

            // A font built by hand without cells: the label shows nothing and says why.
            foreach (int cellWidth in new[] { 0, 512 })
            {
                PluginHost.TakeLog();
                var handMade = new UIBitmapFont { Material = H.Atlas(256, 256), AtlasWidth = 256, CellWidth = cellWidth, CellHeight = 16 };
                UILabel empty = Label(handMade, new Rect(0, 0, 50, 20), "cells");
                Assert.IsNull(empty.Sprites, "cell width " + cellWidth);
                string log = PluginHost.TakeLog();
                Assert.IsTrue(log.Contains("UILabel \"cells\": its font has cells of " + cellWidth + " x 16 in an atlas 256 wide; " +
                                           "the label shows nothing"), "warned: " + log);
            }
        }
    }
}
