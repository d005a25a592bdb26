using System;
using System.IO;
using System.Runtime.InteropServices;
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

        static string Folder { get { return DocumentsStore.GetDocumentsPath(); } }
        static string Journal { get { return Folder + "/" + DocumentsStore.JournalName; } }

        static string Text(string name)
        {
            return File.ReadAllText(Folder + "/" + name);
        }

        // A folder in the temporary file's place stops a file's writes (for the superuser too);
        // the start's clean-up removes only temporary files, never a folder.
        static void Block(string name, bool blocked)
        {
            string path = Folder + "/" + name + ".saving";
            if (blocked)
                Directory.CreateDirectory(path);
            else if (Directory.Exists(path))
                Directory.Delete(path);
        }

        // Two files changed together: a1 -> a2 and b1 -> b2, with the files BLOCKED stopped.
        static bool ChangeTogether(params string[] blocked)
        {
            DocumentsStore.WriteTextFile("a.txt", "a1");
            DocumentsStore.WriteTextFile("b.txt", "b1");
            foreach (string name in blocked)
                Block(name, true);
            bool written = DocumentsStore.WriteTogether(() => {
                DocumentsStore.WriteTextFile("a.txt", "a2");
                DocumentsStore.WriteTextFile("b.txt", "b2");
            });
            PluginHost.TakeLog();
            return written;
        }

        // A change that could not be written whole is completed at the next start only over the
        // state it was written against: a file saved again since keeps the later save, a file
        // still as before the change gets the change's text, and the journal then goes.
        [Test]
        public static void AChangeCutShortIsCompletedWithoutUndoingLaterSaves()
        {
            Assert.IsFalse(ChangeTogether("b.txt"), "b cannot be written");
            Assert.AreEqual("a2|b1", Text("a.txt") + "|" + Text("b.txt"));
            Assert.IsTrue(File.Exists(Journal), "kept for b");
            // A later save of a (a purchase): it must stand.
            Assert.IsTrue(DocumentsStore.WriteTextFile("a.txt", "a3"));
            Block("b.txt", false);
            DocumentsStore.CompletePendingChange();
            Assert.AreEqual("a3|b2", Text("a.txt") + "|" + Text("b.txt"));
            Assert.IsFalse(File.Exists(Journal), "removed once replayed");
            string log = PluginHost.TakeLog();
            Assert.IsTrue(log.Contains("a change cut short is completed: b.txt"), log);
            DocumentsStore.CompletePendingChange();
            Assert.AreEqual("a3|b2", Text("a.txt") + "|" + Text("b.txt"), "nothing left to replay");

            // The journal goes as soon as a newer save of every file it holds has landed.
            Assert.IsFalse(ChangeTogether("a.txt", "b.txt"));
            Block("a.txt", false);
            Block("b.txt", false);
            Assert.IsTrue(DocumentsStore.WriteTextFile("b.txt", "b4"));
            Assert.IsTrue(File.Exists(Journal), "a is still pending");
            Assert.IsTrue(DocumentsStore.WriteTextFile("a.txt", "a4"));
            Assert.IsFalse(File.Exists(Journal), "both saved since");
            DocumentsStore.CompletePendingChange();
            Assert.AreEqual("a4|b4", Text("a.txt") + "|" + Text("b.txt"));
        }

        // Even a journal that still holds a file saved since (its rewrite failed, the disk full) does
        // not write that file back: the file is no longer in the state the change was made over.
        [Test]
        public static void AStaleJournalKeepsTheLaterSaves()
        {
            Assert.IsFalse(ChangeTogether("a.txt", "b.txt"));
            byte[] stale = File.ReadAllBytes(Journal);
            Block("a.txt", false);
            Assert.IsTrue(DocumentsStore.WriteTextFile("a.txt", "a3"));
            File.WriteAllBytes(Journal, stale);
            Block("b.txt", false);
            DocumentsStore.CompletePendingChange();
            Assert.AreEqual("a3|b2", Text("a.txt") + "|" + Text("b.txt"));
            Assert.IsFalse(File.Exists(Journal));
            string log = PluginHost.TakeLog();
            Assert.IsTrue(log.Contains("saved after a change that was cut short, and kept as saved: a.txt"), log);
        }

        // A file that cannot be written at the start either is named; the others are written, and
        // only the file that failed stays in the journal, so the others' old texts never come back.
        [Test]
        public static void AFileThatCannotBeWrittenAtTheStartIsNamedAndAloneKept()
        {
            Assert.IsFalse(ChangeTogether("a.txt", "b.txt"));
            Block("a.txt", false);
            DocumentsStore.CompletePendingChange();
            string log = PluginHost.TakeLog();
            Assert.IsTrue(log.Contains("a change cut short is not completed: '" + Folder + "/b.txt' cannot be written"), log);
            Assert.IsFalse(log.Contains("is completed"), log);
            Assert.AreEqual("a2|b1", Text("a.txt") + "|" + Text("b.txt"));
            Assert.IsTrue(DocumentsStore.WriteTextFile("a.txt", "a3"));
            DocumentsStore.CompletePendingChange();
            Assert.AreEqual("a3|b1", Text("a.txt") + "|" + Text("b.txt"), "a's later save stands at every start");
            Assert.IsTrue(File.ReadAllText(Journal).StartsWith("b.txt\n"), "b alone");
            Block("b.txt", false);
            DocumentsStore.CompletePendingChange();
            Assert.AreEqual("a3|b2", Text("a.txt") + "|" + Text("b.txt"));
            Assert.IsFalse(File.Exists(Journal));

            // What stood in b's place was not a file (here a link to nothing): the save set it
            // aside before its write failed, and the start writes b where nothing is now.
            File.Delete(Folder + "/b.txt");
            Assert.AreEqual(0, SymbolicLink(Folder + "/nowhere", Folder + "/b.txt"));
            Block("b.txt", true);
            Assert.IsFalse(DocumentsStore.WriteTogether(() => {
                DocumentsStore.WriteTextFile("a.txt", "a5");
                DocumentsStore.WriteTextFile("b.txt", "b5");
            }));
            Block("b.txt", false);
            DocumentsStore.CompletePendingChange();
            Assert.AreEqual("a5|b5", Text("a.txt") + "|" + Text("b.txt"));
            Assert.IsFalse(File.Exists(Journal));
            PluginHost.TakeLog();
        }

        // A journal that is not whole (cut, or of another layout) is set aside and writes nothing.
        [Test]
        public static void AJournalThatIsNotWholeIsSetAside()
        {
            string[] journals = { "a.txt\n2\nzz\nend\n", "a.txt\nabsent\n2\nzz\n", "a.txt\nsha256:12\n2\nzz\nend\n" };
            foreach (string journal in journals)
            {
                DocumentsStore.WriteTextFile("a.txt", "a1");
                File.WriteAllText(Journal, journal);
                DocumentsStore.CompletePendingChange();
                Assert.AreEqual("a1", Text("a.txt"), journal);
                Assert.AreEqual(journal, File.ReadAllText(Journal + DocumentsStore.RejectedSuffix), journal);
                Assert.IsTrue(PluginHost.TakeLog().Contains("it is not a whole journal of a change"), journal);
            }
        }

        [DllImport("libc", EntryPoint = "symlink")] static extern int SymbolicLink(string target, string path);

        // A link to nothing in a file's place is named when read, and a save sets it aside and goes
        // in its place.
        [Test]
        public static void ALinkToNothingIsNamedAndASaveGoesInItsPlace()
        {
            string path = Folder + "/linked.txt";
            Assert.AreEqual(0, SymbolicLink(Folder + "/nowhere", path));
            Assert.IsTrue(DocumentsStore.IsPresent(path));
            string text = "kept";
            Assert.IsFalse(DocumentsStore.ReadTextFile("linked.txt", ref text));
            Assert.AreEqual("kept", text);
            string log = PluginHost.TakeLog();
            Assert.IsTrue(log.Contains("'" + path + "' is a link to a missing file and is not read"), log);
            Assert.IsTrue(DocumentsStore.WriteTextFile("linked.txt", "saved"));
            Assert.AreEqual("saved", File.ReadAllText(path));
            Assert.IsTrue(PluginHost.TakeLog().Contains("is set aside as '" + path + DocumentsStore.RejectedSuffix + "'"));
            Assert.IsFalse(DocumentsStore.IsPresent(Folder + "/nowhere"), "the link's target is not made");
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
