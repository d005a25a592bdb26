using System.IO;
using ZentroEngine;

namespace ZentroTests
{
    public static class FolderFileRenamerTests
    {
        [Test]
        public static void FilesWithTheEndingMoveRenamedAndAnUnsetBasePathMovesNothing()
        {
            string basePath = PluginHost.HomeFolder() + "/renamer/";
            Directory.CreateDirectory(basePath + "clips");
            Directory.CreateDirectory(basePath + "clips_out");
            foreach (string name in new[] { "a.bytes", "b.bytes.bytes", "c.txt", "d.bytesx" })
                File.WriteAllText(basePath + "clips/" + name, name);

            var renamer = new GameObject("renamer").AddComponent<FolderFileRenamer>();
            renamer.folderName = "clips";
            renamer.newEnding = ".ogg";
            PluginHost.TakeLog();
            renamer.Run();
            Assert.IsTrue(PluginHost.TakeLog().Contains("no base path is set"), "the default moves nothing and says so");
            Assert.AreEqual(4, Directory.GetFiles(basePath + "clips").Length);

            renamer.basePath = basePath;
            renamer.Run();
            Assert.AreEqual(basePath + "clips_out/", renamer.targetFolder);
            Assert.AreEqual("a.bytes", File.ReadAllText(basePath + "clips_out/a.ogg"));
            Assert.AreEqual("b.bytes.bytes", File.ReadAllText(basePath + "clips_out/b.ogg.ogg"), "every occurrence replaced");
            Assert.AreEqual(2, Directory.GetFiles(basePath + "clips").Length, "the others stay");
            Assert.IsTrue(File.Exists(basePath + "clips/d.bytesx"));
            ZentroEngine.Object.DestroyImmediate(renamer.gameObject);
        }
    }
}
