using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;
using System.Xml;
using ZentroEngine;

// A record file's load or save failed: the message names the file, the record and the attribute.
public class GameDataException : Exception
{
    public GameDataException(string message) : base(message)
    {
    }

    public GameDataException(string message, Exception inner) : base(message, inner)
    {
    }
}

// One record file being read: its name and the record being read, for the error messages, and
// the value conversions the four tables share. Numbers are read and written in the invariant
// culture, so a file means the same under every locale.
public class RecordFile
{
    public readonly string FileName;
    // "item 3" until the record's key is known, then "item 'key'"; the root while it is read.
    public string Record = "root";

    public RecordFile(string fileName)
    {
        FileName = fileName;
    }

    public GameDataException Error(string what)
    {
        return new GameDataException(FileName + ": " + Record + ": " + what);
    }

    GameDataException AttributeError(string attribute, string what)
    {
        return Error("attribute '" + attribute + "' " + what);
    }

    // The document element of the XML text (which must be an element).
    public XmlElement ParseRoot(string text)
    {
        var document = new XmlDocument();
        try
        {
            document.LoadXml(text);
        }
        catch (XmlException failure)
        {
            throw new GameDataException(FileName + ": not well-formed XML: " + failure.Message, failure);
        }
        XmlElement root = document.DocumentElement;
        if (root == null)
            throw new GameDataException(FileName + ": the document has no root element");
        return root;
    }

    // The child elements of the parent with the given name, in document order; each one becomes
    // the current record ("<name> <index>", counted from 1 among them).
    public IEnumerable<XmlElement> Records(XmlElement parent, string elementName)
    {
        int index = 0;
        foreach (XmlNode node in parent.ChildNodes)
        {
            var element = node as XmlElement;
            if (element == null || element.Name != elementName)
                continue;
            ++index;
            Record = elementName + " " + index;
            yield return element;
        }
    }

    // Every element of that name below the parent, in document order.
    public IEnumerable<XmlElement> Descendants(XmlElement parent, string elementName, string owner)
    {
        int index = 0;
        foreach (XmlNode node in parent.GetElementsByTagName(elementName))
        {
            ++index;
            Record = owner + ", " + elementName + " " + index;
            yield return (XmlElement)node;
        }
    }

    // The records of a saved copy skipped so far.
    public int Skipped;

    // Reads each record of that name below the parent: one that the base records do not accept
    // (an unknown key, a value out of its range) is skipped with a line, and the others are kept.
    public void EachRecord(XmlElement parent, string elementName, Action<XmlElement> read)
    {
        foreach (XmlElement element in Records(parent, elementName))
        {
            try
            {
                read(element);
            }
            catch (GameDataException failure)
            {
                Skip(failure.Message);
            }
        }
    }

    public void Skip(string what)
    {
        ++Skipped;
        Debug.LogError("Game data: the saved copy '" + FileName + "' keeps its other values; skipped: " + what);
    }

    public void NameRecord(string elementName, string key)
    {
        Record = elementName + " '" + key + "'";
    }

    public static string Text(XmlElement element, string attribute)
    {
        return element.GetAttribute(attribute).Trim();
    }

    public int Int(XmlElement element, string attribute)
    {
        string text = Text(element, attribute);
        if (text.Length == 0)
            throw AttributeError(attribute, element.HasAttribute(attribute) ? "is empty" : "is missing");
        int value;
        if (int.TryParse(text, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out value))
            return value;
        long wide;
        if (long.TryParse(text, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out wide))
            throw AttributeError(attribute, "'" + text + "' is outside the 32-bit integer range");
        throw AttributeError(attribute, "'" + text + "' is not an integer");
    }

    // A loadout slot of a saved copy: empty, or the key of an item of the table; a key that names no
    // item empties the slot, with a line.
    public string SlotKey<TValue>(XmlElement element, string attribute, Dictionary<string, TValue> items)
    {
        string key = Text(element, attribute);
        if (key.Length == 0 || items.ContainsKey(key))
            return key;
        Skip(Error("attribute '" + attribute + "' '" + key + "' names no item; the slot is emptied").Message);
        return "";
    }

    // A flag of a saved copy: 0 or 1.
    public int Flag(XmlElement element, string attribute)
    {
        int value = Int(element, attribute);
        if (value != 0 && value != 1)
            throw AttributeError(attribute, "'" + Text(element, attribute) + "' is not a flag (0 or 1)");
        return value;
    }

    public float Float(XmlElement element, string attribute)
    {
        string text = Text(element, attribute);
        if (text.Length == 0)
            throw AttributeError(attribute, element.HasAttribute(attribute) ? "is empty" : "is missing");
        float value;
        if (float.TryParse(text, NumberStyles.Float | NumberStyles.AllowThousands, CultureInfo.InvariantCulture, out value))
            return value;
        throw AttributeError(attribute, "'" + text + "' is not a number");
    }

    public void Add<TKey, TValue>(Dictionary<TKey, TValue> table, TKey key, TValue value, string what)
    {
        if (table.ContainsKey(key))
            throw Error("duplicate " + what + " '" + key + "'");
        table.Add(key, value);
    }

    public TValue Get<TKey, TValue>(Dictionary<TKey, TValue> table, TKey key, string what)
    {
        TValue value;
        if (!table.TryGetValue(key, out value))
            throw Error("unknown " + what + " '" + key + "'");
        return value;
    }

    public static string Write(int value)
    {
        return value.ToString(CultureInfo.InvariantCulture);
    }

    public static string Write(float value)
    {
        return value.ToString(CultureInfo.InvariantCulture);
    }
}

// What the four tables share of their files: the base file from a text asset of the data prefab,
// the saved copy in the Documents folder (text cipher over XML) and its writing.
public static class RecordFiles
{
    // The holder component of the data prefab at its resource path.
    public static T LoadHolder<T>() where T : Component
    {
        var prefab = Resources.Load(GameDataNames.DataPrefabPath) as GameObject;
        if (prefab == null)
            throw new GameDataException("the data prefab '" + GameDataNames.DataPrefabPath + "' is missing from the resources");
        T holder = prefab.GetComponent<T>();
        if (holder == null)
            throw new GameDataException("the data prefab '" + GameDataNames.DataPrefabPath + "' has no " + typeof(T).Name);
        return holder;
    }

    // The root element of a bundled base file; its errors end the load.
    public static XmlElement ReadBase(TextAsset asset, RecordFile file)
    {
        if (asset == null)
            throw new GameDataException(file.FileName + ": the base text asset is missing");
        return file.ParseRoot(asset.text);
    }

    public static bool SavedCopyExists(string fileName)
    {
        return DocumentsStore.IsPresent(DocumentsStore.PathOf(fileName));
    }

    // Reads the saved copy and hands its root to the reader, which returns the changes it found;
    // they are applied once the whole copy was read. A missing copy is no error; an empty one is
    // named. A copy that cannot be read, deciphered or parsed, or whose root is another table's, is
    // set aside as "<file>.rejected" with a line naming the file: the base values stand, one
    // damaged copy does not stop every start, and the next save does not write over it. A record
    // that the base records do not accept (EachRecord) is skipped with a line naming it, the
    // others kept, and a copy of the file is kept aside the same way.
    public static void ReadSaved(string fileName, string rootName, Func<XmlElement, RecordFile, List<Action>> reader)
    {
        string text = "";
        if (!DocumentsStore.ReadTextFile(fileName, ref text))
        {
            // There, but not readable (no right to it, a FIFO, a folder): kept aside, so that the
            // next save does not write over what it may still hold.
            if (DocumentsStore.IsPresent(DocumentsStore.PathOf(fileName)))
                DocumentsStore.SetAside(fileName, "the saved copy cannot be read; the base values stand");
            return;
        }
        if (text.Length == 0)
        {
            Debug.LogError("Game data: the saved copy '" + fileName + "' is empty; the base values stand");
            return;
        }
        var file = new RecordFile(fileName);
        List<Action> changes;
        try
        {
            string xml;
            try
            {
                xml = TextCipher.DecryptFromBase64(text, GameDataHub.SaveTextKey);
            }
            catch (Exception failure)
            {
                throw new GameDataException(fileName + ": cannot be deciphered: " + failure.Message, failure);
            }
            if (xml.Length == 0)
                return;
            XmlElement root = file.ParseRoot(xml);
            if (root.Name != rootName)
                throw new GameDataException(fileName + ": the root element is '" + root.Name + "', not '" + rootName +
                                            "': the copy is not of this table");
            changes = reader(root, file);
        }
        catch (Exception failure)
        {
            Debug.LogError("Game data: the saved copy '" + fileName + "' is ignored: " + failure.Message);
            // Kept beside the save before anything is written over it.
            DocumentsStore.SetAside(fileName, "the game data ignored it");
            return;
        }
        foreach (Action change in changes)
            change();
        // What was skipped is still in the copy, which the next save writes over: a copy is kept.
        if (file.Skipped > 0)
            DocumentsStore.CopyAside(fileName, file.Skipped + " of its values skipped");
    }

    // A new document: the declaration, then the root element, which the writer fills; the text is
    // enciphered and replaces the file in the Documents folder. True when it was written.
    public static bool WriteSaved(string fileName, string rootName, Action<XmlDocument, XmlElement> fill)
    {
        return DocumentsStore.WriteTextFile(fileName, TextCipher.EncryptToBase64(RenderDocument(rootName, fill), GameDataHub.SaveTextKey));
    }

    public static string RenderDocument(string rootName, Action<XmlDocument, XmlElement> fill)
    {
        var document = new XmlDocument();
        document.AppendChild(document.CreateXmlDeclaration(GameDataHub.XmlVersionText, GameDataNames.XmlEncoding, GameDataNames.XmlStandalone));
        XmlElement root = document.CreateElement(rootName);
        document.AppendChild(root);
        fill(document, root);
        using (var writer = new Utf8StringWriter())
        {
            document.Save(writer);
            return writer.ToString();
        }
    }

    public static XmlElement AddRecord(XmlDocument document, XmlElement parent, string elementName)
    {
        XmlElement record = document.CreateElement(elementName);
        parent.AppendChild(record);
        return record;
    }

    // A string writer whose declaration names UTF-8, the encoding the cipher works in.
    sealed class Utf8StringWriter : StringWriter
    {
        public Utf8StringWriter() : base(CultureInfo.InvariantCulture)
        {
        }

        public override Encoding Encoding
        {
            get { return new UTF8Encoding(false); }
        }
    }
}
