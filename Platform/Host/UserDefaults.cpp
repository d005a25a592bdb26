#include "Platform/Host/UserDefaults.h"

#include "Platform/Host/Host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>

// The file is UTF-8 text, one value a line after a header line:
//
//   zentro-user-defaults 1
//   i "Screenmanager Resolution Width" 1024
//   f "volume" 0.8
//   d "odd" nan:0x7ff8000000000001
//   text "name" "two\nlines"
//   array "AppleLanguages" "en" "fr"
//
// A line is the type (a number's encoding character, "text" or "array"), the key and the value,
// separated by one space. Keys and texts are quoted; \\, \", \n, \r, \t and \xHH stand for the
// bytes that cannot appear as they are. Floating-point numbers are written in their shortest
// decimal form that reads back to the same bits; NaNs, whose payload that form loses, are
// written as their bit pattern. Blank lines and lines starting with "#" are skipped.

namespace Host::UserDefaults
{
namespace
{
constexpr std::string_view kHeader = "zentro-user-defaults 1";
constexpr const char* kFileName = "UserDefaults.prefs";

struct PendingReport
{
    std::string message;
    int line;
};
using PendingReports = std::vector<PendingReport>;

// Host sits below the engine's threads library, so a standard mutex guards the store.
std::mutex g_Mutex;
bool g_Loaded = false;
bool g_Changed = false;     // values differ from the file's
bool g_SetFileAside = false; // the file could not be read: rename it before writing a new one
std::string g_Path;          // the file the values were read from and are written to
std::map<std::string, Value> g_Values;

std::atomic<ReportFunction> g_ReportFunction{nullptr};

void Emit(const PendingReports& reports)
{
    const ReportFunction function = g_ReportFunction.load(std::memory_order_acquire);
    for (const PendingReport& report : reports)
    {
        if (function)
            function(report.message.c_str(), __FILE__, report.line);
        else
            fprintf(stderr, "%s\n(Filename: %s Line: %d)\n", report.message.c_str(), __FILE__, report.line);
    }
}

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

bool IsSignedIntegerEncoding(char encoding) { return encoding != '\0' && strchr("csilq", encoding); }
bool IsUnsignedIntegerEncoding(char encoding) { return encoding != '\0' && strchr("CSILQ", encoding); }

bool FitsSigned(int64_t value, char encoding)
{
    switch (encoding)
    {
    case 'c': return value >= INT8_MIN && value <= INT8_MAX;
    case 's': return value >= INT16_MIN && value <= INT16_MAX;
    case 'i':
    case 'l': return value >= INT32_MIN && value <= INT32_MAX;
    case 'q': return true;
    default: return false;
    }
}

bool FitsUnsigned(uint64_t value, char encoding)
{
    switch (encoding)
    {
    case 'C': return value <= UINT8_MAX;
    case 'S': return value <= UINT16_MAX;
    case 'I':
    case 'L': return value <= UINT32_MAX;
    case 'Q': return true;
    default: return false;
    }
}

bool IsWellFormed(const Value& value)
{
    if (value.kind != Value::Kind::kNumber)
        return value.kind == Value::Kind::kText || value.kind == Value::Kind::kStringArray;
    if (IsSignedIntegerEncoding(value.encoding))
        return FitsSigned(value.integer, value.encoding);
    if (IsUnsignedIntegerEncoding(value.encoding))
        return FitsUnsigned(value.unsignedInteger, value.encoding);
    return value.encoding == 'f' || value.encoding == 'd';
}

// ---- Writing ----

void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F)
            {
                char escaped[5];
                snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                out += escaped;
            }
            else
                out += c;
        }
    }
    out += '"';
}

template <typename Real, typename Bits>
void AppendReal(std::string& out, Real value)
{
    char buffer[64];
    if (std::isnan(value))
    {
        Bits bits;
        memcpy(&bits, &value, sizeof bits);
        const int length = snprintf(buffer, sizeof buffer, "nan:0x%0*llX", int(2 * sizeof bits), (unsigned long long)bits);
        out.append(buffer, size_t(length));
        return;
    }
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string Serialize()
{
    std::string out(kHeader);
    out += '\n';
    for (const auto& [key, value] : g_Values)
    {
        switch (value.kind)
        {
        case Value::Kind::kNumber: out += value.encoding; break;
        case Value::Kind::kText: out += "text"; break;
        case Value::Kind::kStringArray: out += "array"; break;
        }
        out += ' ';
        AppendQuoted(out, key);
        switch (value.kind)
        {
        case Value::Kind::kNumber:
            out += ' ';
            if (IsSignedIntegerEncoding(value.encoding))
                out += std::to_string(value.integer);
            else if (IsUnsignedIntegerEncoding(value.encoding))
                out += std::to_string(value.unsignedInteger);
            else if (value.encoding == 'f')
                AppendReal<float, uint32_t>(out, value.singleReal);
            else
                AppendReal<double, uint64_t>(out, value.doubleReal);
            break;
        case Value::Kind::kText:
            out += ' ';
            AppendQuoted(out, value.text);
            break;
        case Value::Kind::kStringArray:
            for (const std::string& element : value.strings)
            {
                out += ' ';
                AppendQuoted(out, element);
            }
            break;
        }
        out += '\n';
    }
    return out;
}

// ---- Reading ----

// Reads one line's tokens; every failure leaves a description in m_Error.
class LineReader
{
public:
    explicit LineReader(std::string_view line) : m_Line(line) {}

    bool AtEnd() const { return m_Position == m_Line.size(); }
    const std::string& Error() const { return m_Error; }

    bool Fail(std::string error)
    {
        if (m_Error.empty())
            m_Error = std::move(error);
        return false;
    }

    std::string_view Word()
    {
        const size_t start = m_Position;
        while (m_Position < m_Line.size() && m_Line[m_Position] != ' ')
            ++m_Position;
        return m_Line.substr(start, m_Position - start);
    }

    bool Separator(const char* before)
    {
        if (AtEnd() || m_Line[m_Position] != ' ')
            return Fail(std::string("expected a space before ") + before);
        ++m_Position;
        return true;
    }

    bool Quoted(std::string& out, const char* what)
    {
        out.clear();
        if (AtEnd() || m_Line[m_Position] != '"')
            return Fail(std::string("expected the quoted ") + what);
        ++m_Position;
        while (m_Position < m_Line.size())
        {
            const char c = m_Line[m_Position++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return Fail(std::string("a control character that is not escaped in the ") + what);
            if (c != '\\')
            {
                out += c;
                continue;
            }
            if (AtEnd())
                break;
            const char escape = m_Line[m_Position++];
            switch (escape)
            {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x':
            {
                unsigned byte = 0;
                const char* first = m_Line.data() + m_Position;
                const bool twoDigits = m_Line.size() - m_Position >= 2 && isxdigit((unsigned char)first[0]) &&
                                       isxdigit((unsigned char)first[1]);
                if (!twoDigits)
                    return Fail(std::string("\\x without two hexadecimal digits in the ") + what);
                std::from_chars(first, first + 2, byte, 16);
                out += char(byte);
                m_Position += 2;
                break;
            }
            default: return Fail(std::string("unknown escape \\") + escape + " in the " + what);
            }
        }
        return Fail(std::string("the quoted ") + what + " does not end on its line");
    }

private:
    std::string_view m_Line;
    size_t m_Position = 0;
    std::string m_Error;
};

// Parses a whole token as an integer or a decimal floating-point number.
template <typename Number>
bool ParseWhole(std::string_view token, Number& value)
{
    const char* end = token.data() + token.size();
    const std::from_chars_result result = std::from_chars(token.data(), end, value);
    return !token.empty() && result.ec == std::errc() && result.ptr == end;
}

template <typename Real, typename Bits>
bool ParseReal(std::string_view token, Real& value)
{
    constexpr std::string_view kNaNPrefix = "nan:0x";
    if (token.starts_with(kNaNPrefix))
    {
        Bits bits = 0;
        std::string_view digits = token.substr(kNaNPrefix.size());
        if (digits.size() != 2 * sizeof bits)
            return false;
        const char* end = digits.data() + digits.size();
        const std::from_chars_result result = std::from_chars(digits.data(), end, bits, 16);
        if (result.ec != std::errc() || result.ptr != end)
            return false;
        memcpy(&value, &bits, sizeof value);
        return std::isnan(value);
    }
    return ParseWhole(token, value);
}

bool ParseNumber(char encoding, std::string_view token, Value& value)
{
    value.kind = Value::Kind::kNumber;
    value.encoding = encoding;
    if (IsSignedIntegerEncoding(encoding))
        return ParseWhole(token, value.integer) && FitsSigned(value.integer, encoding);
    if (IsUnsignedIntegerEncoding(encoding))
        return ParseWhole(token, value.unsignedInteger) && FitsUnsigned(value.unsignedInteger, encoding);
    if (encoding == 'f')
        return ParseReal<float, uint32_t>(token, value.singleReal);
    return ParseReal<double, uint64_t>(token, value.doubleReal);
}

// Parses one value line into the key and value; returns false with the reader's error set.
bool ParseLine(LineReader& reader, std::string& key, Value& value)
{
    const std::string type(reader.Word());
    const bool number = type.size() == 1 && (IsSignedIntegerEncoding(type[0]) || IsUnsignedIntegerEncoding(type[0]) ||
                                             type[0] == 'f' || type[0] == 'd');
    if (!number && type != "text" && type != "array")
        return reader.Fail("unknown value type \"" + type + "\"");
    if (!reader.Separator("the key") || !reader.Quoted(key, "key"))
        return false;

    if (number)
    {
        if (!reader.Separator("the number"))
            return false;
        const std::string token(reader.Word());
        if (!ParseNumber(type[0], token, value))
            return reader.Fail("\"" + token + "\" is not a number of type " + type);
    }
    else if (type == "text")
    {
        value.kind = Value::Kind::kText;
        if (!reader.Separator("the text") || !reader.Quoted(value.text, "text"))
            return false;
    }
    else
    {
        value.kind = Value::Kind::kStringArray;
        while (!reader.AtEnd())
        {
            std::string element;
            if (!reader.Separator("the next text") || !reader.Quoted(element, "text"))
                return false;
            value.strings.push_back(std::move(element));
        }
    }
    if (!reader.AtEnd())
        return reader.Fail("unexpected text after the value");
    return true;
}

// Parses the whole file into values; returns false with the failing line and its problem.
bool ParseFile(std::string_view content, std::map<std::string, Value>& values, size_t& lineNumber, std::string& error)
{
    std::map<std::string, size_t> keyLines;
    size_t position = 0;
    lineNumber = 0;
    while (position < content.size())
    {
        ++lineNumber;
        const size_t newline = content.find('\n', position);
        if (newline == std::string_view::npos)
        {
            // Every line the writer makes ends with a line feed: this one was cut short.
            error = "the file ends inside this line";
            return false;
        }
        const std::string_view line = content.substr(position, newline - position);
        position = newline + 1;

        if (lineNumber == 1)
        {
            if (line != kHeader)
            {
                error = "the first line is not \"" + std::string(kHeader) + "\"";
                return false;
            }
            continue;
        }
        if (line.empty() || line.front() == '#')
            continue;

        LineReader reader(line);
        std::string key;
        Value value;
        if (!ParseLine(reader, key, value))
        {
            error = reader.Error();
            return false;
        }
        const auto [previous, inserted] = keyLines.emplace(key, lineNumber);
        if (!inserted)
        {
            std::string quoted;
            AppendQuoted(quoted, key);
            error = "the key " + quoted + " was already given on line " + std::to_string(previous->second);
            return false;
        }
        values.emplace(std::move(key), std::move(value));
    }
    if (lineNumber == 0)
    {
        lineNumber = 1;
        error = "the file is empty";
        return false;
    }
    return true;
}

// Returned for a path that names something other than a regular file.
constexpr int kNotRegularFile = -1;

// Reads the whole file. Returns 0, kNotRegularFile for a FIFO, a device or a folder (opened without
// blocking and never read: a FIFO would block the start, a device may never end), or the errno of
// the failure.
int ReadWholeFile(const std::string& path, std::string& content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    {
        close(fd);
        return kNotRegularFile;
    }
    content.clear();
    char buffer[16384];
    int error = 0;
    for (;;)
    {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0)
            content.append(buffer, size_t(count));
        else if (count == 0)
            break;
        else if (errno != EINTR)
        {
            error = errno;
            break;
        }
    }
    close(fd);
    return error;
}

// A temporary file of this store: the file's name, ".tmp." and the six letters or digits that
// mkostemp puts in place of its XXXXXX.
bool IsTemporaryFileName(std::string_view name)
{
    const std::string prefix = std::string(kFileName) + ".tmp.";
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix))
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(),
                       [](char c) { return isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporary files that writes killed before their rename left in the folder. A save
// holds a lock on its temporary file while it writes (see SynchronizeLocked), so a file that can be
// locked belongs to no running save, in this process or another one using the same home folder.
void RemoveStaleTemporaryFiles(const std::string& folder, PendingReports& reports)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory))
        if (IsTemporaryFileName(entry->d_name))
            names.emplace_back(entry->d_name);
    closedir(directory);

    for (const std::string& name : names)
    {
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened;
        struct stat named;
        // Only a regular file that is still the one under this name, and that no save holds.
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev &&
            unlink(path.c_str()) != 0 && errno != ENOENT)
            reports.push_back({"Cannot remove the temporary preferences file '" + path + "' of an unfinished save: " +
                                   ErrorText(errno),
                               __LINE__});
        close(fd);
    }
}

void EnsureLoaded(PendingReports& reports)
{

    if (g_Loaded)
        return;
    g_Loaded = true;
    g_Changed = false;
    g_SetFileAside = false;
    g_Values.clear();
    g_Path = GetFilePath();
    RemoveStaleTemporaryFiles(std::filesystem::path(g_Path).parent_path().string(), reports);

    std::string content;
    if (const int error = ReadWholeFile(g_Path, content))
    {
        // No file, or a folder on its path is missing or is not a folder: nothing stored yet.
        if (error != ENOENT && error != ENOTDIR)
        {
            g_SetFileAside = true;
            reports.push_back({"Cannot read the preferences file '" + g_Path + "': " +
                                   (error == kNotRegularFile ? std::string("it is not a regular file") : ErrorText(error)) +
                                   ". Preferences start empty; the file is renamed aside before they are next saved.",
                               __LINE__});
        }
        return;
    }
    size_t lineNumber = 0;
    std::string problem;
    std::map<std::string, Value> values;
    if (!ParseFile(content, values, lineNumber, problem))
    {
        g_SetFileAside = true;
        reports.push_back({"The preferences file '" + g_Path + "' is damaged at line " + std::to_string(lineNumber) +
                               ": " + problem +
                               ". Preferences start empty; the file is renamed aside before they are next saved.",
                           __LINE__});
        return;
    }
    g_Values = std::move(values);
}

// ---- Synchronizing ----

int WriteAll(int fd, const std::string& data)
{
    size_t written = 0;
    while (written < data.size())
    {
        const ssize_t count = write(fd, data.data() + written, data.size() - written);
        if (count > 0)
            written += size_t(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return count < 0 ? errno : EIO;
    }
    return 0;
}

// The first of <file>.corrupt, <file>.corrupt.2, ... that names nothing yet.
std::string FreeAsideName(const std::string& path)
{
    std::string name = path + ".corrupt";
    struct stat info;
    for (int number = 2; lstat(name.c_str(), &info) == 0; ++number)
        name = path + ".corrupt." + std::to_string(number);
    return name;
}

bool SynchronizeLocked(PendingReports& reports)
{
    if (!g_Loaded || !g_Changed)
        return true;
    const std::string failure = "Cannot save the preferences file '" + g_Path + "': ";

    const std::filesystem::path folder = std::filesystem::path(g_Path).parent_path();
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    if (folderError)
    {
        reports.push_back({failure + "cannot create the folder '" + folder.string() + "': " + folderError.message(),
                           __LINE__});
        return false;
    }

    if (g_SetFileAside)
    {
        const std::string aside = FreeAsideName(g_Path);
        if (rename(g_Path.c_str(), aside.c_str()) != 0 && errno != ENOENT)
        {
            reports.push_back({failure + "cannot rename the unreadable file to '" + aside + "': " + ErrorText(errno),
                               __LINE__});
            return false;
        }
        g_SetFileAside = false;
    }

    // The temporary file is locked while it is written: a store opened meanwhile (by another
    // process on the same home folder) leaves it alone, and one found unlocked was left by a save
    // that was killed. A store that removed it between its creation and the lock makes this save
    // take a new one.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporary = g_Path + ".tmp.XXXXXX";
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
        {
            reports.push_back({failure + "cannot create a temporary file in '" + folder.string() +
                                   "': " + ErrorText(errno),
                               __LINE__});
            return false;
        }
        struct stat opened;
        struct stat named;
        const bool locked = flock(fd, LOCK_EX) == 0;
        const bool stillNamed = fstat(fd, &opened) == 0 && lstat(temporary.c_str(), &named) == 0 &&
                                named.st_ino == opened.st_ino && named.st_dev == opened.st_dev;
        if (!locked || !stillNamed)
        {
            if (stillNamed)
                unlink(temporary.c_str());
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
    {
        reports.push_back({failure + "cannot lock a temporary file in '" + folder.string() + "'", __LINE__});
        return false;
    }
    int error = WriteAll(fd, Serialize());
    const char* step = "cannot write";
    if (error == 0 && fsync(fd) != 0)
    {
        error = errno;
        step = "cannot flush";
    }
    if (close(fd) != 0 && error == 0)
    {
        error = errno;
        step = "cannot close";
    }
    if (error == 0 && rename(temporary.c_str(), g_Path.c_str()) != 0)
    {
        error = errno;
        step = "cannot rename";
    }
    if (error != 0)
    {
        unlink(temporary.c_str());
        reports.push_back({failure + step + " the temporary file '" + temporary + "': " + ErrorText(error), __LINE__});
        return false;
    }
    g_Changed = false;

    // The rename is only lasting once the folder's entry is on the disk too.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    error = folderFd < 0 ? errno : 0;
    if (folderFd >= 0)
    {
        if (fsync(folderFd) != 0)
            error = errno;
        close(folderFd);
    }
    if (error != 0)
    {
        reports.push_back({"The preferences file '" + g_Path + "' was written, but its folder could not be flushed: " +
                               ErrorText(error) + ". The change may not survive a power loss.",
                           __LINE__});
        return false;
    }
    return true;
}
}

Value IntegerValue(int64_t value, char encoding)
{
    Value result;
    result.encoding = encoding;
    result.integer = value;
    return result;
}

Value UnsignedIntegerValue(uint64_t value, char encoding)
{
    Value result;
    result.encoding = encoding;
    result.unsignedInteger = value;
    return result;
}

Value BooleanValue(bool value) { return IntegerValue(value ? 1 : 0, 'c'); }

Value FloatValue(float value)
{
    Value result;
    result.encoding = 'f';
    result.singleReal = value;
    return result;
}

Value DoubleValue(double value)
{
    Value result;
    result.encoding = 'd';
    result.doubleReal = value;
    return result;
}

Value TextValue(std::string text)
{
    Value result;
    result.kind = Value::Kind::kText;
    result.text = std::move(text);
    return result;
}

Value StringArrayValue(std::vector<std::string> strings)
{
    Value result;
    result.kind = Value::Kind::kStringArray;
    result.strings = std::move(strings);
    return result;
}

std::optional<Value> Get(const std::string& key)
{
    PendingReports reports;
    std::optional<Value> found;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        EnsureLoaded(reports);
        if (const auto entry = g_Values.find(key); entry != g_Values.end())
            found = entry->second;
    }
    Emit(reports);
    return found;
}

std::optional<std::vector<std::string>> GetStringArray(const std::string& key)
{
    std::optional<Value> value = Get(key);
    if (!value || value->kind != Value::Kind::kStringArray)
        return std::nullopt;
    return std::move(value->strings);
}

bool Set(const std::string& key, const Value& value)
{
    if (!IsWellFormed(value))
        return false;
    PendingReports reports;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        EnsureLoaded(reports);
        g_Values.insert_or_assign(key, value);
        g_Changed = true;
    }
    Emit(reports);
    return true;
}

bool Synchronize()
{
    PendingReports reports;
    bool written;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        written = SynchronizeLocked(reports);
    }
    Emit(reports);
    return written;
}

std::string GetFilePath() { return GetLibraryFolder() + "/Preferences/" + kFileName; }

void SetReportFunction(ReportFunction function) { g_ReportFunction.store(function, std::memory_order_release); }

void ResetForTests()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Loaded = false;
    g_Changed = false;
    g_SetFileAside = false;
    g_Path.clear();
    g_Values.clear();
}
}
