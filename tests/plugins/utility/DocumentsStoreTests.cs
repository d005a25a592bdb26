using System.IO;
using System.Text;
using ZentroEngine;

namespace ZentroTests
{
    public static class DocumentsStoreTests
    {
        [Test]
        public static void TheFolderIsTheHomesDocumentsAndSubfoldersAreMadeOnce()
        {
            string documents = PluginHost.HomeFolder() + "/Documents";
            Assert.AreEqual(documents, DocumentsStore.GetDocumentsPath());
            Assert.AreEqual(documents, Application.persistentDataPath);
            Assert.IsTrue(DocumentsStore.CreateSubfolder("saves/old"), "made");
            Assert.IsFalse(DocumentsStore.CreateSubfolder("saves/old"), "already there");
            File.WriteAllText(documents + "/saves/old/x.txt", "x");
            DocumentsStore.DeleteSubfolder("saves");
            Assert.IsFalse(Directory.Exists(documents + "/saves"), "deleted with its contents");
            DocumentsStore.DeleteSubfolder("saves");
        }

        [Test]
        public static void TextFilesAreWrittenWholeAndReadBack()
        {
            string path = DocumentsStore.GetDocumentsPath() + "/table.txt";
            DocumentsStore.WriteTextFile("table.txt", "a long first text \u00e9\U0001F600");
            DocumentsStore.WriteTextFile("table.txt", "short");
            Assert.AreEqual("short", Encoding.UTF8.GetString(File.ReadAllBytes(path)), "exactly the shorter text, no mark");
            string text = "";
            Assert.IsTrue(DocumentsStore.ReadTextFile("table.txt", ref text));
            Assert.AreEqual("short", text);

            string kept = "the caller's";
            Assert.IsFalse(DocumentsStore.ReadTextFile("missing.txt", ref kept));
            Assert.AreEqual("the caller's", kept, "a missing file leaves the text");

            File.WriteAllBytes(path, new byte[] { 0xef, 0xbb, 0xbf, (byte)'b', (byte)'o', (byte)'m' });
            Assert.IsTrue(DocumentsStore.ReadTextFile("table.txt", ref text));
            Assert.AreEqual("bom", text, "a byte-order mark is skipped");
            Assert.AreEqual(0, Directory.GetFiles(DocumentsStore.GetDocumentsPath(), "*.saving").Length, "nothing left beside");
        }

        [Test]
        public static void AFailedWriteKeepsThePreviousFileAndIsLogged()
        {
            string folder = DocumentsStore.GetDocumentsPath();
            DocumentsStore.WriteTextFile("kept.txt", "previous");
            PluginHost.TakeLog();
            // Read-only for an ordinary user; the folder in the temporary file's place stops the
            // write for the superuser too.
            Directory.CreateDirectory(folder + "/kept.txt.saving");
            ToolRunner.Run("/bin/chmod", "a-w " + folder);
            try
            {
                DocumentsStore.WriteTextFile("kept.txt", "new");
            }
            finally
            {
                ToolRunner.Run("/bin/chmod", "u+w " + folder);
                Directory.Delete(folder + "/kept.txt.saving");
            }
            Assert.AreEqual("previous", File.ReadAllText(folder + "/kept.txt"));
            string log = PluginHost.TakeLog();
            Assert.IsTrue(log.Contains("cannot write '" + folder + "/kept.txt'"), "logged: " + log);

            DocumentsStore.WriteTextFile("missing/deeper.txt", "x");
            Assert.IsTrue(PluginHost.TakeLog().Contains("missing/deeper.txt"), "a missing folder is a logged failure");
        }

        [Test]
        public static void TheSmallHelpersAnswerAsDocumented()
        {
            Assert.IsFalse(DocumentsStore.HasNonAsciiChar(""));
            Assert.IsFalse(DocumentsStore.HasNonAsciiChar("plain ~\u007f"));
            Assert.IsTrue(DocumentsStore.HasNonAsciiChar("last is \u0080"));
            Assert.AreEqual("", DocumentsStore.LoadTextAsset("no/such/resource"));
            PluginHost.SeedRandom(5);
            int hits = 0;
            for (int i = 0; i < 2000; ++i)
            {
                Assert.IsFalse(DocumentsStore.RandomChance(0.0f), "0 never");
                if (DocumentsStore.RandomChance(0.25f))
                    ++hits;
            }
            Assert.AreNear(500, hits, 80, "about a quarter");
        }
    }
}
