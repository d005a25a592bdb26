// The reader over the Python fixture's corpus of valid and corrupt files: every verdict, every
// report text, the refusal's field and offset, and for accepted files the object table, the
// external references and the bytes each object is handed. The fixture was written from the file
// format alone, so a misreading shared by the engine's reader and writer shows up here.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "Runtime/BaseClasses/BaseObject.h"
#include "SerializeTestSupport.h"
#include "SerializedFileTestSupport.h"

namespace
{
// Runs the Python fixture to make a corpus, turns its manifest into CorpusFile records, and holds
// the reader to each record. SetUp has to finish first: it writes the files, then parses the
// tab-separated manifest lines into m_Files. The test opens each listed file twice, from disk and
// from memory blocks, with a ReportRecorder already in place to catch what opening logs. Depending
// on the verdict, CheckAccepted compares tables and object bytes, or CheckRefused compares the
// error description and the order of the reports.
struct CorpusObject
{
    int32_t pathID = 0;
    int32_t classID = 0;
    int32_t typeID = 0;
    int32_t byteStart = 0;
    int32_t byteSize = 0;
    int32_t destroyed = 0;
    std::vector<uint8_t> data;
};

// What the manifest says of one file. A line that is absent leaves its default here, so offset
// stays -1 when the manifest gives none, and CheckRefused then compares no number.
struct CorpusFile
{
    std::string name;
    std::string expect;
    std::string stage;
    std::string field;
    long long offset = -1;
    int32_t endianness = 0;
    int32_t targetPlatform = SerializedFile::kTargetPlatformUnread;
    std::vector<ExternalFileReference> externals;
    std::vector<CorpusObject> objects;
    std::vector<std::string> reports;
};

// Undoes the manifest's escaping in one pass: backslash-n becomes a newline, backslash-t a tab,
// and any other escaped character stands for itself, so a doubled backslash gives one. A lone
// backslash at the very end is kept.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}

// Splits first and unescapes each piece afterwards, so an escaped tab inside a field cannot split
// it. The result has at least one element, even for an empty line, and a trailing tab yields a
// last empty field.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(Unescape(line.substr(start, tab - start)));
    fields.push_back(Unescape(line.substr(start)));
    return fields;
}

// Takes two digits at a time, so "0aff" gives 10 and 255. An empty string gives no bytes, and an
// odd last digit is ignored.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The lines of serialized_file_manifest.py.
std::vector<CorpusFile> ParseManifestLines(const std::string& text)
{
    std::vector<CorpusFile> files;
    std::istringstream lines(text);
    std::string line;
    CorpusFile current;
    while (std::getline(lines, line))
    {
        const std::vector<std::string> f = SplitTabs(line);
        // Safe to index without a check because SplitTabs returns at least one field. The later
        // fields use at(), which throws on a line that is too short instead of reading past it.
        const std::string& key = f[0];
        if (key == "file")
        {
            // Starts from a fresh record, so externals, objects and reports of the previous file
            // do not carry over. The record joins the result only at its "end" line.
            current = CorpusFile();
            current.name = f.at(1);
        }
        else if (key == "expect")
            current.expect = f.at(1);
        else if (key == "stage")
            current.stage = f.at(1);
        else if (key == "field")
            current.field = f.at(1);
        else if (key == "offset")
            current.offset = std::stoll(f.at(1));
        else if (key == "endianness")
            current.endianness = std::stoi(f.at(1));
        else if (key == "target_platform")
            current.targetPlatform = std::stoi(f.at(1));
        else if (key == "external")
        {
            ExternalFileReference reference;
            reference.text = f.at(1);
            // The four guid words are fields 2 to 5. They go through stoul because a word such as
            // 0x89ABCDEF is too large for stoi.
            for (int i = 0; i < 4; ++i)
                reference.guid.data[i] = static_cast<uint32_t>(std::stoul(f.at(2 + i)));
            reference.type = std::stoi(f.at(6));
            reference.pathName = f.at(7);
            current.externals.push_back(reference);
        }
        else if (key == "object")
            current.objects.push_back({std::stoi(f.at(1)), std::stoi(f.at(2)), std::stoi(f.at(3)), std::stoi(f.at(4)),
                                       std::stoi(f.at(5)), std::stoi(f.at(6)), FromHex(f.at(7))});
        else if (key == "report")
            current.reports.push_back(f.at(1));
        else if (key == "end")
            files.push_back(current);
    }
    return files;
}

// The search resumes behind the inserted path, so a path that itself contained the placeholder
// would not be replaced over and over.
std::string ReplacePlaceholder(std::string text, const std::string& path)
{
    const std::string placeholder = "{path}";
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + path.size()))
        text.replace(at, placeholder.size(), path);
    return text;
}

class SerializedFileCorpus : public SerializedFileFixture
{
protected:
    void SetUp() override
    {
        SerializedFileFixture::SetUp();
        std::string output;
        // The corpus has to be on disk before the manifest script below can read its
        // manifest.json.
        ASSERT_TRUE(RunFixture("corpus " + m_Folder.PathIn("corpus"), &output)) << output;
        const std::string command = "/usr/bin/python3 -B " + SerializeTestSourceFolder() +
                                    "/serialized_file_manifest.py " + m_Folder.PathIn("corpus/manifest.json");
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string text;
        char buffer[4096];
        // Reads until the script closes its output; closing the pipe earlier could cut the script
        // off and spoil its exit status.
        for (size_t count; (count = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
            text.append(buffer, count);
        ASSERT_EQ(pclose(pipe), 0) << command;
        m_Files = ParseManifestLines(text);
        // Without this check an empty manifest would let the test's loop run zero times and pass.
        ASSERT_FALSE(m_Files.empty()) << text;
    }

    void CheckAccepted(SerializedFile& file, const CorpusFile& expected, const ReportRecorder& reports,
                       const std::vector<std::string>& expectedReports);
    void CheckRefused(SerializedFile& file, const CorpusFile& expected, const std::string& path,
                      const ReportRecorder& reports, const std::vector<std::string>& expectedReports);

    TemporaryFolder m_Folder;
    std::vector<CorpusFile> m_Files;
};

// The counts are asserted before the loops index both sides. A failed ASSERT leaves only this
// helper, and the caller goes on with the next way of opening or the next file.
void SerializedFileCorpus::CheckAccepted(SerializedFile& file, const CorpusFile& expected,
                                         const ReportRecorder& reports, const std::vector<std::string>& expectedReports)
{
    EXPECT_EQ(reports.Messages(), expectedReports);
    EXPECT_EQ(file.GetErrorDescription(), "");
    EXPECT_EQ(file.IsBigEndian(), expected.endianness == 1);
    EXPECT_EQ(file.GetTargetPlatform(), expected.targetPlatform);

    ASSERT_EQ(file.GetExternalRefCount(), expected.externals.size());
    for (size_t i = 0; i < expected.externals.size(); ++i)
    {
        const ExternalFileReference& read = file.GetExternalRef(i);
        EXPECT_EQ(read.text, expected.externals[i].text);
        EXPECT_EQ(read.pathName, expected.externals[i].pathName);
        EXPECT_EQ(read.type, expected.externals[i].type);
        for (int word = 0; word < 4; ++word)
            EXPECT_EQ(read.guid.data[word], expected.externals[i].guid.data[word]);
    }

    const std::vector<ObjectTableEntry>& table = file.GetObjectTable();
    ASSERT_EQ(table.size(), expected.objects.size());
    for (size_t i = 0; i < table.size(); ++i)
    {
        const CorpusObject& object = expected.objects[i];
        SCOPED_TRACE("path ID " + std::to_string(object.pathID));
        EXPECT_EQ(table[i].pathID, object.pathID);
        EXPECT_EQ(table[i].classID, object.classID);
        EXPECT_EQ(table[i].typeID, object.typeID);
        EXPECT_EQ(table[i].byteStart, object.byteStart);
        EXPECT_EQ(table[i].byteSize, object.byteSize);
        EXPECT_EQ(file.IsAvailable(object.pathID), object.destroyed == 0);
        // The class ID is expected for destroyed objects too; only IsAvailable tells them apart.
        EXPECT_EQ(file.GetClassIDOfObject(object.pathID), object.classID);

        // Read into a given object, so that the corpus's class IDs need no classes here.
        ByteEchoObject* echo = Make<ByteEchoObject>(ByteEchoObject::kClassID);
        // Must be set before ReadObject: the object's data carry no length of their own, and
        // ReadFields takes exactly this many bytes.
        echo->m_ReadSize = static_cast<size_t>(object.byteSize);
        Object* given = echo;
        // While it lives, this inner recorder receives the reports in place of the outer one, so
        // each object's read is judged alone.
        ReportRecorder readReports;
        file.ReadObject(object.pathID, 0, kCreationModeNormal, true, given);
        EXPECT_EQ(readReports.Joined(), "");
        if (object.destroyed != 0)
            EXPECT_EQ(echo->m_Reads, 0);
        else if (expected.endianness == 1)
        {
            // Big-endian object data are never read.
            EXPECT_EQ(echo->m_Reads, 0);
            // Although its fields were not read, the object must have been made persistent, which
            // tells skipped data from an object that was not handled at all.
            EXPECT_TRUE(echo->IsPersistent());
        }
        else
        {
            // Exactly one read, so neither a skipped nor a repeated call of ReadFields goes
            // unnoticed.
            EXPECT_EQ(echo->m_Reads, 1);
            EXPECT_EQ(echo->m_Bytes, object.data);
        }
    }
}

// Expects a refused file to expose no objects and no external references, whatever stage it failed
// at.
void SerializedFileCorpus::CheckRefused(SerializedFile& file, const CorpusFile& expected, const std::string& path,
                                        const ReportRecorder& reports, const std::vector<std::string>& expectedReports)
{
    const std::string& description = file.GetErrorDescription();
    // The description names the file, the field and where it stands, as the fixture does.
    const std::string where = "Serialized file '" + path + "': " + expected.field + " at offset " +
                              (expected.offset >= 0 ? std::to_string(expected.offset) + ": expected " : "");
    // rfind with position 0 tests for a prefix. With field "x" and offset 20 the description must
    // begin with "Serialized file '<path>': x at offset 20: expected "; with offset -1 the wanted
    // prefix stops after "at offset ".
    EXPECT_EQ(description.rfind(where, 0), 0u) << description << "\n(wanted it to start with: " << where << ")";
    EXPECT_TRUE(file.GetObjectTable().empty());
    EXPECT_EQ(file.GetExternalRefCount(), 0u);
    if (expected.stage == "header")
    {
        // A refusal at the header stage is silent: the description is set, but nothing is logged,
        // so the report comparison below does not apply.
        EXPECT_EQ(reports.Joined(), "");
        return;
    }
    // The fixture's reports in order, with the description just before the closing corruption report.
    ASSERT_FALSE(expectedReports.empty());
    std::vector<std::string> withDetail = expectedReports;
    // Expected reports A, B become A, description, B. The assertion above guarantees a last
    // element, without which end() - 1 would be invalid.
    withDetail.insert(withDetail.end() - 1, description);
    EXPECT_EQ(reports.Messages(), withDetail);
    EXPECT_EQ(expectedReports.back(), "Failed to read file '" + path + "' because it is corrupted.");
}

TEST_F(SerializedFileCorpus, EveryFileReachesTheFixturesVerdict)
{
    for (const CorpusFile& expected : m_Files)
    {
        SCOPED_TRACE(expected.name);
        const std::string path = m_Folder.PathIn("corpus/" + expected.name);
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        std::vector<std::string> expectedReports;
        // The manifest cannot know the temporary folder, so its report texts carry a placeholder
        // that is filled in here for this run.
        for (const std::string& report : expected.reports)
            expectedReports.push_back(ReplacePlaceholder(report, path));

        // Both ways of opening must give the same verdict, tables and texts, so they share one set
        // of expectations.
        for (bool fromMemory : {false, true})
        {
            SCOPED_TRACE(fromMemory ? "from memory" : "from disk");
            SerializedFile file;
            // Has to exist before the file is opened, or the reports made while opening would be
            // missed.
            ReportRecorder reports;
            // The memory route is given the disk path as its name, because descriptions and
            // reports are compared with that path.
            const bool opened = fromMemory ? OpenFromMemory(file, bytes, 0, 0, path)
                                           : file.InitializeFromFile(path, nullptr, 7168, 2, 0, 0);
            // Unlike a failed check in the helpers, a wrong verdict ends the whole test, and the
            // remaining files are not tried.
            ASSERT_EQ(opened, expected.expect == "accept") << file.GetErrorDescription() << "\n" << reports.Joined();
            if (opened)
                CheckAccepted(file, expected, reports, expectedReports);
            else
                CheckRefused(file, expected, path, reports, expectedReports);
        }
    }
}
}
