using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Runtime.InteropServices;
using System.Security.Cryptography;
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

    // The journal of a change written together (WriteTogether): each file of the change with the
    // state of the file that the change was written against, kept until every one is in place.
    public const string JournalName = "pending-change.journal";
    const string JournalEnd = "end";
    // The states a journal names: no file (nor anything a save sets aside before it writes: a
    // FIFO, a device, a folder, a link to nothing), a file that cannot be read, or a file's bytes
    // by their SHA-256 digest.
    const string AbsentState = "absent", UnreadableState = "unreadable", DigestPrefix = "sha256:";

    // Computed once, before the first use of any member. The folder is the home's Documents folder
    // (Application.persistentDataPath), made here when missing; without one the class is unusable.
    // What a save killed before its rename left is removed, and a change to several files that was
    // cut short is completed first.
    static readonly string s_DocumentsPath;

    // Told after a save that could not write every one of its files (WriteTextFile, WriteTogether):
    // each file left unwritten, by name, with why (the system's words); the game shows it to the
    // player, where the line on the console is for whoever reads it.
    public static event Action<List<KeyValuePair<string, string>>> SaveFailed;

    // The reason of the last failed write.
    static string s_LastFailure = "";

    // While WriteTogether runs: the files its writes give, by name, in order.
    static List<KeyValuePair<string, string>> s_Together;

    // One file of a change: its name, the state it was written against, its new text.
    sealed class JournalEntry
    {
        public string Name, Before, Content;
    }

    // The files of the journal on disk that are not in place yet. A file saved since leaves it;
    // the journal goes when it is empty, and holds only these files otherwise.
    static List<JournalEntry> s_Pending = new List<JournalEntry>();

    static DocumentsStore()
    {
        s_DocumentsPath = FindDocumentsPath();
        RemoveStaleTemporaries();
        CompletePendingChange();
    }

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
    // copy in place; the failure is logged with the file's name. True when the file was written.
    // Inside WriteTogether the file is written with the others of the change.
    public static bool WriteTextFile(string fileName, string content)
    {
        if (s_Together != null)
        {
            s_Together.RemoveAll(entry => entry.Key == fileName);
            s_Together.Add(new KeyValuePair<string, string>(fileName, content));
            return true;
        }
        if (!WriteNow(fileName, content))
        {
            TellFailed(new List<KeyValuePair<string, string>> { new KeyValuePair<string, string>(fileName, s_LastFailure) });
            return false;
        }
        if (s_Pending.RemoveAll(entry => entry.Name == fileName) > 0)
            KeepJournal();
        return true;
    }

    // The files that the writes give change together: after a stop at any moment (the player
    // killed, the machine down) the folder holds all of them as before or all as after. They are
    // first written into one journal file, which replaces nothing; then each file; then the
    // journal goes. A file that cannot be written stays in the journal (with the files of an
    // earlier change still pending), and is written again at its next save or at the next start,
    // which writes a file only over the state the change was written against, never over a later
    // save. True when every file was written.
    public static bool WriteTogether(Action writes)
    {
        if (s_Together != null)
        {
            writes();
            return true;
        }
        s_Together = new List<KeyValuePair<string, string>>();
        List<KeyValuePair<string, string>> files;
        try
        {
            writes();
        }
        finally
        {
            files = s_Together;
            s_Together = null;
        }
        if (files.Count == 1)
            return WriteTextFile(files[0].Key, files[0].Value);
        if (files.Count == 0)
            return true;
        var entries = new List<JournalEntry>();
        foreach (JournalEntry pending in s_Pending)
            if (!files.Exists(file => file.Key == pending.Name))
                entries.Add(pending);
        foreach (KeyValuePair<string, string> file in files)
            entries.Add(new JournalEntry { Name = file.Key, Before = StateOf(file.Key), Content = file.Value });
        if (!WriteJournal(entries))
        {
            TellFailed(files.ConvertAll(file => new KeyValuePair<string, string>(file.Key, s_LastFailure)));
            return false;
        }
        s_Pending = entries;
        var unwritten = new List<KeyValuePair<string, string>>();
        foreach (JournalEntry entry in entries.ToArray())
        {
            if (WriteNow(entry.Name, entry.Content))
                s_Pending.Remove(entry);
            else if (files.Exists(file => file.Key == entry.Name))
                unwritten.Add(new KeyValuePair<string, string>(entry.Name, s_LastFailure));
        }
        KeepJournal();
        if (unwritten.Count > 0)
            TellFailed(unwritten);
        return unwritten.Count == 0;
    }

    // A listener's failure is its own: the save's outcome stands.
    static void TellFailed(List<KeyValuePair<string, string>> unwritten)
    {
        Action<List<KeyValuePair<string, string>>> listeners = SaveFailed;
        if (listeners == null)
            return;
        try
        {
            listeners(unwritten);
        }
        catch (Exception failure)
        {
            Debug.LogError("DocumentsStore: the notice of a failed save failed: " + failure.Message);
        }
    }

    // The journal holds what is pending, or goes when nothing is.
    static void KeepJournal()
    {
        if (s_Pending.Count > 0)
        {
            WriteJournal(s_Pending);
            return;
        }
        try
        {
            File.Delete(FullPath(JournalName));
        }
        catch (Exception failure)
        {
            Debug.LogError("DocumentsStore: cannot delete '" + FullPath(JournalName) + "': " + failure.Message);
        }
    }

    // Each file as its name, its state before, the length of its text, the text; then "end".
    static bool WriteJournal(List<JournalEntry> entries)
    {
        var journal = new StringBuilder();
        foreach (JournalEntry entry in entries)
            journal.Append(entry.Name).Append('\n').Append(entry.Before).Append('\n')
                .Append(entry.Content.Length.ToString(CultureInfo.InvariantCulture)).Append('\n').Append(entry.Content).Append('\n');
        journal.Append(JournalEnd).Append('\n');
        return WriteNow(JournalName, journal.ToString());
    }

    // The state a journal names for the file now.
    static string StateOf(string fileName)
    {
        string path = FullPath(fileName);
        if (!IsRegularFile(path))
            return AbsentState;
        try
        {
            return DigestOf(File.ReadAllBytes(path));
        }
        catch (Exception)
        {
            return UnreadableState;
        }
    }

    static string DigestOf(byte[] bytes)
    {
        using (SHA256 sha = SHA256.Create())
        {
            var text = new StringBuilder(DigestPrefix);
            foreach (byte b in sha.ComputeHash(bytes))
                text.Append(b.ToString("x2", CultureInfo.InvariantCulture));
            return text.ToString();
        }
    }

    static bool IsState(string text)
    {
        if (text == AbsentState || text == UnreadableState)
            return true;
        if (!text.StartsWith(DigestPrefix, StringComparison.Ordinal) || text.Length != DigestPrefix.Length + 64)
            return false;
        for (int i = DigestPrefix.Length; i < text.Length; ++i)
            if (!Uri.IsHexDigit(text[i]) || char.IsUpper(text[i]))
                return false;
        return true;
    }

    // The journal's files, in order; null when it is not whole.
    static List<JournalEntry> ReadJournal(string text)
    {
        var entries = new List<JournalEntry>();
        int at = 0;
        while (true)
        {
            int end = text.IndexOf('\n', at);
            if (end < 0)
                return null;
            string name = text.Substring(at, end - at);
            if (name == JournalEnd)
                return end + 1 == text.Length ? entries : null;
            int beforeEnd = text.IndexOf('\n', end + 1);
            int lengthEnd = beforeEnd < 0 ? -1 : text.IndexOf('\n', beforeEnd + 1);
            int length;
            if (name.Length == 0 || name.IndexOf('/') >= 0 || name.StartsWith(".") || lengthEnd < 0 ||
                !IsState(text.Substring(end + 1, beforeEnd - end - 1)) ||
                !int.TryParse(text.Substring(beforeEnd + 1, lengthEnd - beforeEnd - 1), NumberStyles.None, CultureInfo.InvariantCulture, out length) ||
                lengthEnd + 1 + length >= text.Length || text[lengthEnd + 1 + length] != '\n')
                return null;
            entries.Add(new JournalEntry { Name = name, Before = text.Substring(end + 1, beforeEnd - end - 1),
                                           Content = text.Substring(lengthEnd + 1, length) });
            at = lengthEnd + 1 + length + 1;
        }
    }

    // The start's completion of a change cut short (called once, before anything is read): each
    // file of the journal still in the state the change was written against is written; one
    // already written, or saved again since, is left as it is. A file that cannot be written is
    // named and stays in the journal alone.
    public static void CompletePendingChange()
    {
        s_Pending = new List<JournalEntry>();
        if (!IsPresent(FullPath(JournalName)))
            return;
        string text = null;
        ReadTextFile(JournalName, ref text);
        List<JournalEntry> entries = text != null ? ReadJournal(text) : null;
        if (entries == null)
        {
            SetAside(JournalName, "it is not a whole journal of a change");
            return;
        }
        var written = new List<string>();
        var later = new List<string>();
        foreach (JournalEntry entry in entries)
        {
            string state = StateOf(entry.Name);
            if (state == DigestOf(new UTF8Encoding(false).GetBytes(entry.Content)))
                continue;
            if (state != entry.Before)
                later.Add(entry.Name);
            else if (WriteNow(entry.Name, entry.Content))
                written.Add(entry.Name);
            else
                s_Pending.Add(entry);
        }
        if (later.Count > 0)
            Debug.Log("DocumentsStore: saved after a change that was cut short, and kept as saved: " + string.Join(", ", later.ToArray()));
        if (s_Pending.Count == 0)
            Debug.Log("DocumentsStore: a change cut short is completed" + (written.Count > 0 ? ": " + string.Join(", ", written.ToArray()) : ""));
        else
            Debug.LogError("DocumentsStore: a change cut short is not completed: " +
                           string.Join(", ", s_Pending.ConvertAll(entry => "'" + FullPath(entry.Name) + "'").ToArray()) +
                           " cannot be written; the journal keeps it for its next save or the next start" +
                           (written.Count > 0 ? "; in place: " + string.Join(", ", written.ToArray()) : ""));
        KeepJournal();
    }

    // What a save killed between writing its temporary file and renaming it left behind: nothing
    // else writes here while the player holds its home, so every such file is stale. Anything else
    // in a temporary file's place (a folder, a FIFO, a device, a link to nothing) would fail every
    // save of its file: it is set aside as a save sets aside what stands in its file's place.
    static void RemoveStaleTemporaries()
    {
        foreach (string path in Directory.GetFileSystemEntries(s_DocumentsPath, "*" + SavingSuffix))
        {
            if (!IsRegularFile(path))
            {
                if (IsPresent(path))
                    SetAside(path.Substring(s_DocumentsPath.Length + Separator.Length),
                             "it is not a regular file, and a save writes its temporary copy in its place");
                continue;
            }
            try
            {
                File.Delete(path);
            }
            catch (Exception failure)
            {
                Debug.LogError("DocumentsStore: cannot remove the temporary file '" + path + "' of an unfinished save: " + failure.Message);
            }
        }
    }

    // The file is moved beside itself as "<name>.rejected" (replacing an older one), so that nothing
    // written later goes over it; the line names the file and why. True when it was moved.
    public static bool SetAside(string fileName, string why)
    {
        string path = FullPath(fileName);
        string aside = path + RejectedSuffix;
        try
        {
            if (Directory.Exists(aside))
                Directory.Delete(aside, true);
            // The C library's rename moves a FIFO or a device too, over an older copy of the same kind.
            if (Rename(path, aside) != 0)
                throw new IOException("the rename failed (error " + Marshal.GetLastWin32Error() + ")");
            Debug.LogError("DocumentsStore: '" + path + "' is set aside as '" + aside + "': " + why);
            return true;
        }
        catch (Exception failure)
        {
            Debug.LogError("DocumentsStore: '" + path + "' " + why + ", and cannot be set aside: " + failure.Message);
            return false;
        }
    }

    public const string RejectedSuffix = ".rejected";

    // A copy of the file is kept beside it as "<name>.rejected" (replacing an older one), the file
    // itself left in place; the line names the file and why.
    public static void CopyAside(string fileName, string why)
    {
        string path = FullPath(fileName);
        try
        {
            File.Copy(path, path + RejectedSuffix, true);
            Debug.LogError("DocumentsStore: a copy of '" + path + "' is kept as '" + path + RejectedSuffix + "': " + why);
        }
        catch (Exception failure)
        {
            Debug.LogError("DocumentsStore: no copy of '" + path + "' can be kept (" + why + "): " + failure.Message);
        }
    }

    // The file's status from the C library (64-bit Linux layout: the mode is the 32-bit word at
    // byte 24); the class library tells neither a FIFO nor a device from a file.
    [DllImport("libc", EntryPoint = "stat", SetLastError = true)]
    static extern int Stat(string path, byte[] status);
    [DllImport("libc", EntryPoint = "lstat", SetLastError = true)]
    static extern int LinkStat(string path, byte[] status);
    [DllImport("libc", EntryPoint = "rename", SetLastError = true)]
    static extern int Rename(string from, string to);
    const int StatSize = 256, StatModeOffset = 24;
    const uint FileTypeMask = 0xF000, RegularFileType = 0x8000;

    // A regular file, or a link to one (not a folder, a FIFO, a device): only such a file is read,
    // since reading a FIFO blocks and a device may never end.
    public static bool IsRegularFile(string path)
    {
        var status = new byte[StatSize];
        if (Stat(path, status) != 0)
            return false;
        return (BitConverter.ToUInt32(status, StatModeOffset) & FileTypeMask) == RegularFileType;
    }

    // Something of any kind is at the path, a link to nothing too (the class library counts
    // neither that nor a FIFO or a device).
    public static bool IsPresent(string path)
    {
        return LinkStat(path, new byte[StatSize]) == 0;
    }

    // A link whose target is missing.
    static bool IsDanglingLink(string path)
    {
        return IsPresent(path) && Stat(path, new byte[StatSize]) != 0;
    }

    // The full path of a name in the folder.
    public static string PathOf(string name)
    {
        return FullPath(name);
    }

    static bool WriteNow(string fileName, string content)
    {
        string path = FullPath(fileName);
        // A FIFO, a device or a folder in the file's place goes aside first: replacing it would
        // open it, and a FIFO's open blocks.
        if (IsPresent(path) && !IsRegularFile(path) && !SetAside(fileName, "it is not a regular file, and a save goes in its place"))
        {
            s_LastFailure = "something that is not a file stands in its place and cannot be moved";
            return false;
        }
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
            return true;
        }
        catch (Exception failure)
        {
            Debug.LogError("DocumentsStore: cannot write '" + path + "': " + failure.Message);
            s_LastFailure = failure.Message;
            try
            {
                if (File.Exists(saving))
                    File.Delete(saving);
            }
            catch (Exception)
            {
                // The error above already names the file; what is left beside it is harmless.
            }
            return false;
        }
    }

    // Replaces the caller's text with the whole file (UTF-8; a byte-order mark is skipped) and
    // answers true. A missing file leaves the text as it was and answers false; so does a file that
    // cannot be read, with a warning naming it.
    public static bool ReadTextFile(string fileName, ref string content)
    {
        string path = FullPath(fileName);
        if (!IsPresent(path))
            return false;
        if (!IsRegularFile(path))
        {
            Debug.LogError("DocumentsStore: '" + path + "' is " + (IsDanglingLink(path) ? "a link to a missing file" : "not a regular file") +
                           " and is not read");
            return false;
        }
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
