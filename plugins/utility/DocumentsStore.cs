using System;
using System.IO;
using System.Text;
using ZentroEngine;

// The application's one writable folder, the Documents folder, and whole text files in it. The
// game's tables keep their saved copies here by file name.
public class DocumentsStore
{
    // Joins the folder path and a file or subfolder name.
    public const string Separator = "/";

    // Written beside the file during a save and renamed over it once complete.
    const string SavingSuffix = ".saving";

    // Computed once, before the first use of any member. The folder is the home's Documents folder
    // (Application.persistentDataPath), made here when missing; without one the class is unusable.
    static readonly string s_DocumentsPath = FindDocumentsPath();

    public DocumentsStore()
    {
    }

    static string FindDocumentsPath()
    {
        string path = Application.persistentDataPath;
        if (string.IsNullOrEmpty(path))
            throw new IOException("the Documents folder is missing and cannot be created");
        path = path.TrimEnd('/');
        if (!Directory.Exists(path))
            Directory.CreateDirectory(path);
        return path;
    }

    static string FullPath(string name)
    {
        return s_DocumentsPath + Separator + name;
    }

    public static string GetDocumentsPath()
    {
        return s_DocumentsPath;
    }

    // True when the folder was made (with any missing parents); false when it was there already.
    public static bool CreateSubfolder(string folderName)
    {
        string path = FullPath(folderName);
        if (Directory.Exists(path))
            return false;
        Directory.CreateDirectory(path);
        return true;
    }

    public static void DeleteSubfolder(string folderName)
    {
        string path = FullPath(folderName);
        if (Directory.Exists(path))
            Directory.Delete(path, true);
    }

    // Writes the whole text as UTF-8 without a byte-order mark. The text goes to a file beside the
    // target, which then replaces the target, so a save that fails part-way leaves the previous
    // copy in place; the failure is logged with the file's name.
    public static void WriteTextFile(string fileName, string content)
    {
        string path = FullPath(fileName);
        string saving = path + SavingSuffix;
        try
        {
            using (var file = new FileStream(saving, FileMode.Create, FileAccess.Write))
            using (var writer = new StreamWriter(file, new UTF8Encoding(false)))
                writer.Write(content);
            if (File.Exists(path))
                File.Replace(saving, path, null);
            else
                File.Move(saving, path);
        }
        catch (Exception failure)
        {
            Debug.LogError("DocumentsStore: cannot write '" + path + "': " + failure.Message);
            try
            {
                if (File.Exists(saving))
                    File.Delete(saving);
            }
            catch (Exception)
            {
                // The error above already names the file; what is left beside it is harmless.
            }
        }
    }

    // Replaces the caller's text with the whole file (UTF-8; a byte-order mark is skipped) and
    // answers true. A missing file leaves the text as it was and answers false; so does a file that
    // cannot be read, with a warning naming it.
    public static bool ReadTextFile(string fileName, ref string content)
    {
        string path = FullPath(fileName);
        if (!File.Exists(path))
            return false;
        try
        {
            using (var file = new FileStream(path, FileMode.Open, FileAccess.Read))
            using (var reader = new StreamReader(file, Encoding.UTF8, true))
                content = reader.ReadToEnd();
            return true;
        }
        catch (Exception failure)
        {
            Debug.LogWarning("DocumentsStore: cannot read '" + path + "': " + failure.Message);
            return false;
        }
    }

    // The text of the text asset at the resource path; the empty text when there is none.
    public static string LoadTextAsset(string resourcePath)
    {
        var asset = Resources.Load(resourcePath) as TextAsset;
        if (asset == null)
            return "";
        return asset.text ?? "";
    }

    // A window as wide as the probability, placed at random in 0..1, holds a second random value.
    public static bool RandomChance(float probability)
    {
        float r = ZentroEngine.Random.Range(0.0f, 1.0f);
        float h = probability / 2.0f;
        float c = ZentroEngine.Random.Range(h, 1.0f - h);
        return (double)c - h < r && r < (double)c + h;
    }

    public static bool HasNonAsciiChar(string text)
    {
        foreach (char unit in text)
            if (unit >= 128)
                return true;
        return false;
    }
}
