using System.Collections.Generic;

namespace ZentroTests
{
    public static class IniDocumentTests
    {
        static IniDocument Parsed(string text)
        {
            var document = new IniDocument();
            Assert.IsTrue(document.Parse(text), "parses: " + text);
            return document;
        }

        static string Items(List<string> items)
        {
            return string.Join("|", items.ToArray());
        }

        [Test]
        public static void LinesReadAsTheirSectionsEntriesAndComments()
        {
            // text, section, key, expected value (null: no value entry)
            var cases = new[] {
                new { text = "a=1\n[s]\nb=2", section = "s", key = "a", value = (string)null },
                new { text = "a=1\n[s]\na=2", section = "s", key = "a", value = "2" },
                new { text = "  [ s ]  \nk=v", section = " s ", key = "k", value = "v" },
                new { text = "[s]\nk = x # note", section = "s", key = "k", value = "x" },
                new { text = "[s]\nk = a=b", section = "s", key = "k", value = "a=b" },
                new { text = "[s]\nk = ()", section = "s", key = "k", value = "()" },
                new { text = "[s]\r\nk=first\rk=second", section = "s", key = "k", value = "first" },
                new { text = "[s]\nA=1\na=2", section = "s", key = "a", value = "2" },
                new { text = "[]\nk=1", section = "", key = "k", value = (string)null },
            };
            foreach (var c in cases)
                Assert.AreEqual(c.value, Parsed(c.text).GetValue(c.section, c.key), c.text);

            IniDocument comments = Parsed("# one\n# two\n[s] # header\n\n#three\nk = x # note\n# trailing");
            IniEntry entry = comments.FindEntry("s", "k");
            Assert.AreEqual("note", entry.inlineComment);
            Assert.AreEqual("three", entry.comment, "only the last comment line before an entry");
            Assert.AreEqual("two", comments.FindSection("s").comment);
            Assert.AreEqual("header", comments.FindSection("s").inlineComment);
            Assert.AreEqual("1", Parsed("[s]\nA=1\na=2").GetValue("s", "A"), "keys differ by case");
        }

        [Test]
        public static void ListsAndTablesSplitTheirItems()
        {
            IniDocument document = Parsed("[s]\nlist = (a  b\tc)\ntable = (\n(1 2)\n(3)\n)\nafter = 1\nend = (\n(x  y)");
            Assert.AreEqual(3, document.GetListCount("s", "list"));
            Assert.AreEqual("c", document.GetListItem("s", "list", 2));
            Assert.IsNull(document.GetListItem("s", "list", 3));
            Assert.AreEqual(2, document.GetTableRowCount("s", "table"));
            Assert.AreEqual(2, document.GetTableRowLength("s", "table", 0));
            Assert.AreEqual("3", document.GetTableItem("s", "table", 1, 0));
            Assert.AreEqual("1", document.GetValue("s", "after"), "the closing line ends the table");
            Assert.AreEqual("y", document.GetTableItem("s", "end", 0, 1), "a table cut off by the end keeps its rows");
            // Wrong kinds and missing entries.
            Assert.AreEqual(-1, document.GetListCount("s", "table"));
            Assert.IsNull(document.GetValue("s", "list"));
            Assert.AreEqual(-1, document.GetTableRowLength("s", "table", 2));
            Assert.IsNull(document.GetTableItem("missing", "table", 0, 0));
            Assert.IsFalse(document.SetValue("s", "list", "x"));
            Assert.IsTrue(document.SetList("s", "list", new List<string> { "z" }));
            Assert.AreEqual("z", document.GetListItem("s", "list", 0));

            var broken = new IniDocument();
            Assert.IsFalse(broken.Parse("[s]\nbefore = 1\nt = (\n()\n)\nafter = 2"), "an empty row");
            Assert.AreEqual("1", broken.GetValue("s", "before"), "what came before stays");
            Assert.IsNull(broken.GetValue("s", "after"), "the rest is not read");
        }

        [Test]
        public static void AWrittenDocumentReadsBackSaveTheDocumentedCases()
        {
            var document = new IniDocument();
            Assert.IsTrue(document.AddSection("main", "the main part", "hd"));
            Assert.IsFalse(document.AddSection("main", "", ""), "a repeated section");
            Assert.IsTrue(document.AddValue("main", "name", "Ember line", "who", "x"));
            Assert.IsFalse(document.AddValue("main", "name", "again", "", ""), "a repeated key");
            Assert.IsFalse(document.AddValue("missing", "name", "v", "", ""), "a missing section");
            Assert.IsTrue(document.AddList("main", "colours", " red\tgreen  blue ", "", "three"));
            Assert.IsTrue(document.AddList("main", "nothing", "   ", "", ""));
            Assert.IsTrue(document.AddTable("main", "grid", new List<string> { "1 2", "3" }, "rows", ""));
            Assert.IsTrue(document.AddSection("second", "", ""));
            Assert.IsTrue(document.AddValue("second", "k", "v", "", ""));

            IniDocument back = Parsed(document.ToText());
            Assert.AreEqual("Ember line", back.GetValue("main", "name"));
            Assert.AreEqual("who", back.FindEntry("main", "name").comment);
            Assert.AreEqual("", back.FindEntry("main", "name").inlineComment, "a one-character inline comment is not written");
            Assert.AreEqual("hd", back.FindSection("main").inlineComment);
            Assert.AreEqual("the main part", back.FindSection("main").comment);
            Assert.AreEqual("red|green|blue", Items(back.FindEntry("main", "colours").list));
            Assert.AreEqual("three", back.FindEntry("main", "colours").inlineComment);
            Assert.AreEqual("()", back.GetValue("main", "nothing"), "a list without items reads back as a value");
            Assert.AreEqual("1|2", Items(back.FindEntry("main", "grid").table[0]));
            Assert.AreEqual("rows", back.FindEntry("main", "grid").comment);
            Assert.AreEqual("v", back.GetValue("second", "k"));

            document.FindEntry("main", "grid").table.Add(new List<string>());
            Assert.IsFalse(new IniDocument().Parse(document.ToText()), "a table row without items fails to read back");
        }
    }
}
