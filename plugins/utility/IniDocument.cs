using System.Collections.Generic;
using System.Text;

public enum IniEntryKind
{
    Value = 0,
    List = 1,
    Table = 2,
}

public class IniEntry
{
    public string key;
    public string value;
    public List<string> list = new List<string>();
    public List<List<string>> table = new List<List<string>>();
    public string comment;
    public string inlineComment;
    public IniEntryKind kind;
}

public class IniSection
{
    public string name;
    public string comment;
    public string inlineComment;
    public List<IniEntry> entries = new List<IniEntry>();
}

// A configuration text of [sections] and key = value entries in memory: single values, one-line
// lists "(a b c)" and tables of rows on the following lines, each with the comment line written
// before it and the comment behind it ('#'). Names and keys compare exactly.
public class IniDocument
{
    public List<IniSection> sections = new List<IniSection>();

    const char CommentMark = '#';
    const string LineEnd = "\n";
    const string ItemSeparator = " ";

    public IniSection FindSection(string name)
    {
        foreach (IniSection section in sections)
            if (section.name == name)
                return section;
        return null;
    }

    public IniEntry FindEntry(string sectionName, string key)
    {
        IniSection section = FindSection(sectionName);
        if (section == null)
            return null;
        foreach (IniEntry entry in section.entries)
            if (entry.key == key)
                return entry;
        return null;
    }

    IniEntry FindEntry(string sectionName, string key, IniEntryKind kind)
    {
        IniEntry entry = FindEntry(sectionName, key);
        return entry != null && entry.kind == kind ? entry : null;
    }

    static bool InRange(int index, int count)
    {
        return index >= 0 && index < count;
    }

    public string GetValue(string section, string key)
    {
        IniEntry entry = FindEntry(section, key, IniEntryKind.Value);
        return entry != null ? entry.value : null;
    }

    public int GetListCount(string section, string key)
    {
        IniEntry entry = FindEntry(section, key, IniEntryKind.List);
        return entry != null ? entry.list.Count : -1;
    }

    public string GetListItem(string section, string key, int index)
    {
        IniEntry entry = FindEntry(section, key, IniEntryKind.List);
        return entry != null && InRange(index, entry.list.Count) ? entry.list[index] : null;
    }

    public int GetTableRowCount(string section, string key)
    {
        IniEntry entry = FindEntry(section, key, IniEntryKind.Table);
        return entry != null ? entry.table.Count : -1;
    }

    List<string> TableRow(string section, string key, int row)
    {
        IniEntry entry = FindEntry(section, key, IniEntryKind.Table);
        return entry != null && InRange(row, entry.table.Count) ? entry.table[row] : null;
    }

    public int GetTableRowLength(string section, string key, int row)
    {
        List<string> items = TableRow(section, key, row);
        return items != null ? items.Count : -1;
    }

    public string GetTableItem(string section, string key, int row, int column)
    {
        List<string> items = TableRow(section, key, row);
        return items != null && InRange(column, items.Count) ? items[column] : null;
    }

    public bool SetValue(string section, string key, string value)
    {
        IniEntry entry = FindEntry(section, key, IniEntryKind.Value);
        if (entry == null)
            return false;
        entry.value = value;
        return true;
    }

    // The list object itself is kept.
    public bool SetList(string section, string key, List<string> items)
    {
        IniEntry entry = FindEntry(section, key, IniEntryKind.List);
        if (entry == null)
            return false;
        entry.list = items;
        return true;
    }

    public bool SetTable(string section, string key, List<List<string>> rows)
    {
        IniEntry entry = FindEntry(section, key, IniEntryKind.Table);
        if (entry == null)
            return false;
        entry.table = rows;
        return true;
    }

    public bool AddSection(string name, string comment, string inlineComment)
    {
        if (FindSection(name) != null)
            return false;
        sections.Add(new IniSection { name = name, comment = comment, inlineComment = inlineComment });
        return true;
    }

    bool AddEntry(string sectionName, IniEntry entry)
    {
        IniSection section = FindSection(sectionName);
        if (section == null || FindEntry(sectionName, entry.key) != null)
            return false;
        section.entries.Add(entry);
        return true;
    }

    public bool AddValue(string section, string key, string value, string comment, string inlineComment)
    {
        return AddEntry(section, new IniEntry { key = key, value = value, comment = comment,
                                                inlineComment = inlineComment, kind = IniEntryKind.Value });
    }

    public bool AddList(string section, string key, string items, string comment, string inlineComment)
    {
        return AddEntry(section, new IniEntry { key = key, list = SplitItems(items), comment = comment,
                                                inlineComment = inlineComment, kind = IniEntryKind.List });
    }

    public bool AddTable(string section, string key, List<string> rows, string comment, string inlineComment)
    {
        var table = new List<List<string>>();
        foreach (string row in rows)
            table.Add(SplitItems(row));
        return AddEntry(section, new IniEntry { key = key, table = table, comment = comment,
                                                inlineComment = inlineComment, kind = IniEntryKind.Table });
    }

    // Items are separated by runs of spaces and tabs and are never empty.
    static List<string> SplitItems(string text)
    {
        var items = new List<string>();
        text = text.Replace('\t', ' ').Trim();
        int space;
        while ((space = text.IndexOf(' ')) >= 0)
        {
            items.Add(text.Substring(0, space));
            text = text.Substring(space + 1).Trim();
        }
        if (text.Length > 0)
            items.Add(text);
        return items;
    }

    static bool IsBracketed(string text, char open, char close)
    {
        return text.Length > 2 && text[0] == open && text[text.Length - 1] == close;
    }

    static string Inner(string text)
    {
        return text.Substring(1, text.Length - 2);
    }

    struct ContentLine
    {
        public string text;
        public string comment;
        public string inlineComment;
    }

    // Content lines with the comment line in force before each and the comment behind it. Only the
    // last comment-only line before a content line survives.
    static List<ContentLine> ReadLines(string text)
    {
        var lines = new List<ContentLine>();
        string pending = "";
        int at = 0;
        while (true)
        {
            while (at < text.Length && (text[at] == '\r' || text[at] == '\n'))
                ++at;
            if (at >= text.Length)
                break;
            int end = at;
            while (end < text.Length && text[end] != '\r' && text[end] != '\n')
                ++end;
            string line = text.Substring(at, end - at);
            at = end;
            string inline = "";
            int mark = line.IndexOf(CommentMark);
            if (mark >= 0)
            {
                inline = line.Substring(mark + 1);
                line = line.Substring(0, mark);
            }
            line = line.Trim();
            if (line.Length == 0)
            {
                if (inline.Length > 0)
                    pending = inline;
                continue;
            }
            lines.Add(new ContentLine { text = line, comment = pending.Trim(), inlineComment = inline.Trim() });
            pending = "";
        }
        return lines;
    }

    // Adds the text's sections and entries. False at a malformed table row; what came before it
    // stays and the rest is not read. Entries before the first header and repeated keys are dropped.
    public bool Parse(string text)
    {
        List<ContentLine> lines = ReadLines(text);
        string section = "";
        for (int i = 0; i < lines.Count; ++i)
        {
            ContentLine line = lines[i];
            if (line.text.Length > 2 && line.text[0] == '[' && line.text[line.text.Length - 1] == ']')
            {
                section = Inner(line.text);
                AddSection(section, line.comment, line.inlineComment);
                continue;
            }
            int equals = line.text.IndexOf('=');
            if (equals < 0)
                continue;
            string key = line.text.Substring(0, equals).Trim();
            string value = line.text.Substring(equals + 1).Trim();
            if (value == "(")
            {
                var rows = new List<string>();
                while (i + 1 < lines.Count)
                {
                    string row = lines[++i].text;
                    if (row[0] == ')')
                        break;
                    if (!IsBracketed(row, '(', ')'))
                        return false;
                    rows.Add(Inner(row));
                }
                AddTable(section, key, rows, line.comment, line.inlineComment);
            }
            else if (IsBracketed(value, '(', ')'))
                AddList(section, key, Inner(value), line.comment, line.inlineComment);
            else
                AddValue(section, key, value, line.comment, line.inlineComment);
        }
        return true;
    }

    static void AppendComment(StringBuilder text, string comment)
    {
        if (!string.IsNullOrEmpty(comment))
            text.Append(CommentMark).Append(comment).Append(LineEnd);
    }

    // Inline comments of one character are not written.
    static void AppendInlineComment(StringBuilder text, string inlineComment)
    {
        if (inlineComment != null && inlineComment.Length >= 2)
            text.Append(' ').Append(CommentMark).Append(' ').Append(inlineComment);
    }

    static void AppendItems(StringBuilder text, List<string> items)
    {
        text.Append(string.Join(ItemSeparator, items.ToArray()));
    }

    public string ToText()
    {
        var text = new StringBuilder();
        foreach (IniSection section in sections)
        {
            AppendComment(text, section.comment);
            text.Append('[').Append(section.name).Append(']');
            AppendInlineComment(text, section.inlineComment);
            text.Append(LineEnd);
            foreach (IniEntry entry in section.entries)
            {
                AppendComment(text, entry.comment);
                text.Append(entry.key).Append(" = ");
                switch (entry.kind)
                {
                case IniEntryKind.Value:
                    text.Append(entry.value);
                    AppendInlineComment(text, entry.inlineComment);
                    text.Append(LineEnd);
                    break;
                case IniEntryKind.List:
                    text.Append('(');
                    AppendItems(text, entry.list);
                    text.Append(')');
                    AppendInlineComment(text, entry.inlineComment);
                    text.Append(LineEnd);
                    break;
                case IniEntryKind.Table:
                    text.Append('(');
                    AppendInlineComment(text, entry.inlineComment);
                    text.Append(LineEnd);
                    foreach (List<string> row in entry.table)
                    {
                        // The space goes before the parenthesis: a row without items is then "()",
                        // which the reader refuses, rather than an empty row.
                        text.Append(" (");
                        AppendItems(text, row);
                        text.Append(')').Append(LineEnd);
                    }
                    text.Append(')').Append(LineEnd);
                    break;
                }
            }
            text.Append(LineEnd).Append(LineEnd);
        }
        return text.ToString();
    }
}
