using System.Collections.Generic;
using System.IO;
using ZentroEngine;

// A development tool: moves the files of basePath + folderName whose names end in ".bytes" into
// basePath + folderName + "_out/", replacing that ending by newEnding. The base path is a setting of
// the machine it runs on; empty (the default) moves nothing.
public class FolderFileRenamer : MonoBehaviour
{
    const string Ending = ".bytes";
    const string TargetSuffix = "_out/";

    public string basePath = "";
    public string folderName;
    public string newEnding;
    public string targetFolder;

    public void Run()
    {
        if (string.IsNullOrEmpty(basePath))
        {
            Debug.LogWarning("FolderFileRenamer: no base path is set; nothing moved");
            return;
        }
        targetFolder = basePath + folderName + TargetSuffix;
        var files = new List<string>(Directory.GetFiles(basePath + folderName));
        foreach (string file in files)
        {
            string name = Path.GetFileName(file);
            if (name.EndsWith(Ending))
                File.Move(file, targetFolder + name.Replace(Ending, newEnding));
        }
    }

    public void Idle()
    {
    }
}
