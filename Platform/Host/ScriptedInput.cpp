#include "Platform/Host/ScriptedInput.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

namespace Host
{
namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A field's text as it can be shown in a message: control and non-ASCII bytes escaped, long texts cut.
std::string Quote(std::string_view text)
{
    constexpr size_t kShown = 40;
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size() && i < kShown; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\')
        {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", c);
            quoted += escaped;
        }
        else
        {
            quoted += char(c);
        }
    }
    if (text.size() > kShown)
        quoted += "...";
    quoted += '"';
    return quoted;
}

// Splits one line into fields and reads them, keeping the first problem found.
class LineReader
{
public:
    LineReader(std::string_view line, const std::string& fileName, int32_t lineNumber)
        : m_Line(line), m_FileName(fileName), m_LineNumber(lineNumber)
    {
    }

    bool Failed() const { return !m_Error.empty(); }
    const std::string& Error() const { return m_Error; }

    // The next field, empty at the end of the line.
    std::string_view Next()
    {
        while (m_Position < m_Line.size() && IsBlank(m_Line[m_Position]))
            ++m_Position;
        const size_t start = m_Position;
        while (m_Position < m_Line.size() && !IsBlank(m_Line[m_Position]))
            ++m_Position;
        return m_Line.substr(start, m_Position - start);
    }

    // Everything after the fields read so far, without the blanks around it.
    std::string_view Rest()
    {
        while (m_Position < m_Line.size() && IsBlank(m_Line[m_Position]))
            ++m_Position;
        size_t end = m_Line.size();
        while (end > m_Position && IsBlank(m_Line[end - 1]))
            --end;
        std::string_view rest = m_Line.substr(m_Position, end - m_Position);
        m_Position = m_Line.size();
        return rest;
    }

    bool Fail(const char* field, const std::string& problem, std::string_view found)
    {
        if (m_Error.empty())
            m_Error = "Scripted input \"" + m_FileName + "\" line " + std::to_string(m_LineNumber) + ", field \"" +
                      field + "\": " + problem + ", found " + (found.empty() ? std::string("nothing") : Quote(found));
        return false;
    }

    bool ReadUnsigned(const char* field, uint32_t minimum, uint32_t maximum, uint32_t& value)
    {
        const std::string_view text = Next();
        uint32_t parsed = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, parsed);
        if (text.empty() || error != std::errc() || stop != end || parsed < minimum || parsed > maximum)
            return Fail(field,
                        "expected a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum),
                        text);
        value = parsed;
        return true;
    }

    // The line's first field: a frame, or "+<seconds>s" for that much game time after the frame
    // that received the line before.
    bool ReadWhen(ScriptedInputEvent& event)
    {
        const std::string_view text = Next();
        if (text.size() < 3 || text.front() != '+' || text.back() != 's')
        {
            m_Position -= text.size();
            return ReadUnsigned("frame", 1, UINT32_MAX, event.frame);
        }
        const std::string_view digits = text.substr(1, text.size() - 2);
        double seconds = 0.0;
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, seconds);
        if (error != std::errc() || stop != end || !std::isfinite(seconds) || seconds < 0.0 || digits.front() == '-')
            return Fail("frame", "expected a frame or +<seconds>s with seconds a finite number not below 0", text);
        event.frame = 0;
        event.after = seconds;
        return true;
    }

    bool ReadFloat(const char* field, float& value)
    {
        const std::string_view text = Next();
        // from_chars reads a leading '-' but no '+'.
        std::string_view digits = text;
        if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-')
            digits.remove_prefix(1);
        float parsed = 0.0f;
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, parsed);
        if (digits.empty() || error != std::errc() || stop != end || !std::isfinite(parsed))
            return Fail(field, "expected a finite number", text);
        value = parsed;
        return true;
    }

    // The end of the line must follow the last field.
    bool ExpectEnd(const char* lastField)
    {
        const std::string_view extra = Rest();
        if (!extra.empty())
            return Fail(lastField, "unexpected text after this field", extra);
        return true;
    }

private:
    std::string_view m_Line;
    const std::string& m_FileName;
    int32_t m_LineNumber;
    size_t m_Position = 0;
    std::string m_Error;
};

struct KindName
{
    const char* action;
    ScriptedInputKind kind;
};

constexpr KindName kTouchActions[] = {
    {"began", ScriptedInputKind::kTouchBegan},
    {"moved", ScriptedInputKind::kTouchMoved},
    {"ended", ScriptedInputKind::kTouchEnded},
    {"cancelled", ScriptedInputKind::kTouchCancelled},
};
constexpr KindName kMouseActions[] = {
    {"down", ScriptedInputKind::kMouseDown},
    {"up", ScriptedInputKind::kMouseUp},
    {"move", ScriptedInputKind::kMouseMove},
};
constexpr KindName kKeyActions[] = {
    {"down", ScriptedInputKind::kKeyDown},
    {"up", ScriptedInputKind::kKeyUp},
};

template <size_t N>
bool ReadAction(LineReader& reader, const KindName (&actions)[N], const char* expected, ScriptedInputKind& kind)
{
    const std::string_view text = reader.Next();
    for (const KindName& action : actions)
        if (text == action.action)
        {
            kind = action.kind;
            return true;
        }
    return reader.Fail("action", std::string("expected ") + expected, text);
}

// Which fingers are down while the file is read, and the line that put each one down.
struct FingerStates
{
    int32_t downLine[ScriptedInput::kFingerCount] = {};

    // Checks that the event fits the finger's state and updates it.
    bool Apply(LineReader& reader, const char* field, int32_t finger, bool begins, bool ends, const char* what,
               int32_t lineNumber)
    {
        int32_t& line = downLine[finger];
        if (begins && line != 0)
            return reader.Fail(field, std::string(what) + " is already down (since line " + std::to_string(line) + ")",
                               std::to_string(finger));
        if (!begins && line == 0)
            return reader.Fail(field, std::string(what) + " is not down", std::to_string(finger));
        if (begins)
            line = lineNumber;
        if (ends)
            line = 0;
        return true;
    }
};

bool ParseKeyboardLine(LineReader& reader, ScriptedInputEvent& event)
{
    const std::string_view action = reader.Next();
    if (action == "done" || action == "offscreen")
    {
        event.kind = action == "done" ? ScriptedInputKind::kKeyboardDone : ScriptedInputKind::kKeyboardOffscreen;
        return reader.ExpectEnd("action");
    }
    if (action != "frame")
        return reader.Fail("action", "expected done, offscreen or frame", action);
    event.kind = ScriptedInputKind::kKeyboardFrame;
    if (!reader.ReadFloat("x", event.x) || !reader.ReadFloat("y", event.y) || !reader.ReadFloat("width", event.z) ||
        !reader.ReadFloat("height", event.w))
        return false;
    if (event.z < 0.0f)
        return reader.Fail("width", "expected a number not below 0", std::to_string(event.z));
    if (event.w < 0.0f)
        return reader.Fail("height", "expected a number not below 0", std::to_string(event.w));
    return reader.ExpectEnd("height");
}

// A local notification's keys and the JSON type each must have.
bool CheckLocalNotificationKeys(LineReader& reader, const nlohmann::ordered_json& object)
{
    for (const auto& [key, value] : object.items())
    {
        if (key == "fireDate")
        {
            if (!value.is_number() || !std::isfinite(value.get<double>()))
                return reader.Fail("JSON", "\"fireDate\" must be a finite number", value.dump());
        }
        else if (key == "alertBody" || key == "alertAction")
        {
            if (!value.is_string())
                return reader.Fail("JSON", "\"" + key + "\" must be a text", value.dump());
        }
        else
        {
            return reader.Fail("JSON", "expected only the keys fireDate, alertBody and alertAction", key);
        }
    }
    return true;
}

bool ParseNotificationLine(LineReader& reader, ScriptedInputEvent& event)
{
    const std::string_view origin = reader.Next();
    if (origin != "remote" && origin != "local")
        return reader.Fail("origin", "expected remote or local", origin);
    event.kind = origin == "remote" ? ScriptedInputKind::kRemoteNotification : ScriptedInputKind::kLocalNotification;
    const std::string_view json = reader.Rest();
    nlohmann::ordered_json object =
        nlohmann::ordered_json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
    if (object.is_discarded())
        return reader.Fail("JSON", "expected a valid JSON object", json);
    if (!object.is_object())
        return reader.Fail("JSON", "expected a JSON object", json);
    if (event.kind == ScriptedInputKind::kLocalNotification && !CheckLocalNotificationKeys(reader, object))
        return false;
    event.text = std::string(json);
    return true;
}

bool ParseLine(LineReader& reader, int32_t lineNumber, KeyNameLookup lookup, FingerStates& fingers,
               ScriptedInputEvent& event)
{
    event.line = lineNumber;
    if (!reader.ReadWhen(event))
        return false;

    const std::string_view device = reader.Next();
    if (device == "touch")
    {
        if (!ReadAction(reader, kTouchActions, "began, moved, ended or cancelled", event.kind))
            return false;
        uint32_t finger = 0;
        if (!reader.ReadUnsigned("finger", 0, ScriptedInput::kFingerCount - 1, finger))
            return false;
        event.finger = int32_t(finger);
        if (!reader.ReadFloat("x", event.x) || !reader.ReadFloat("y", event.y) || !reader.ExpectEnd("y"))
            return false;
        const bool begins = event.kind == ScriptedInputKind::kTouchBegan;
        const bool ends = event.kind == ScriptedInputKind::kTouchEnded || event.kind == ScriptedInputKind::kTouchCancelled;
        return fingers.Apply(reader, "finger", event.finger, begins, ends, "the finger", lineNumber);
    }
    if (device == "mouse")
    {
        if (!ReadAction(reader, kMouseActions, "down, up or move", event.kind))
            return false;
        event.finger = ScriptedInput::kMouseFinger;
        if (!reader.ReadFloat("x", event.x) || !reader.ReadFloat("y", event.y) || !reader.ExpectEnd("y"))
            return false;
        if (event.kind == ScriptedInputKind::kMouseMove)
            return true;
        const bool begins = event.kind == ScriptedInputKind::kMouseDown;
        return fingers.Apply(reader, "action", ScriptedInput::kMouseFinger, begins, !begins,
                             "the mouse button (finger 0)", lineNumber);
    }
    if (device == "key")
    {
        if (!ReadAction(reader, kKeyActions, "down or up", event.kind))
            return false;
        const std::string_view name = reader.Rest();
        if (name.empty())
            return reader.Fail("key name", "expected a key name", name);
        event.keyCode = lookup != nullptr ? lookup(name) : 0;
        if (event.keyCode == 0)
            return reader.Fail("key name", "not a key name", name);
        return true;
    }
    if (device == "accel")
    {
        event.kind = ScriptedInputKind::kAcceleration;
        return reader.ReadFloat("x", event.x) && reader.ReadFloat("y", event.y) && reader.ReadFloat("z", event.z) &&
               reader.ExpectEnd("z");
    }
    if (device == "text")
    {
        event.kind = ScriptedInputKind::kKeyboardText;
        event.text = std::string(reader.Rest());
        return true;
    }
    if (device == "keyboard")
        return ParseKeyboardLine(reader, event);
    if (device == "notification")
        return ParseNotificationLine(reader, event);
    if (device == "app")
    {
        const std::string_view action = reader.Next();
        if (action != "resign" && action != "active")
            return reader.Fail("action", "expected resign or active", action);
        event.kind = action == "resign" ? ScriptedInputKind::kAppResign : ScriptedInputKind::kAppActive;
        return reader.ExpectEnd("action");
    }
    return reader.Fail("kind", "expected touch, mouse, key, accel, text, keyboard, notification or app", device);
}


// Checks the lines of one script in their order: numbers them, and carries the fingers' states and
// the last frame from line to line.
class LineChecker
{
public:
    LineChecker(const std::string& fileName, KeyNameLookup lookup) : m_FileName(fileName), m_Lookup(lookup) {}

    enum class Result
    {
        kNothing, // a blank or comment line
        kEvent,
        kBad,
    };

    // One line without its line feed: its event, or for a bad line the error text.
    Result Line(std::string_view line, ScriptedInputEvent& event, std::string& error)
    {
        ++m_LineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            return Result::kNothing;

        LineReader reader(line, m_FileName, m_LineNumber);
        if (ParseLine(reader, m_LineNumber, m_Lookup, m_Fingers, event) && !event.IsTimed() && event.frame < m_LastFrame)
            reader.Fail("frame",
                        "frames must not decrease (line " + std::to_string(m_LastFrameLine) + " has frame " +
                            std::to_string(m_LastFrame) + ")",
                        std::to_string(event.frame));
        if (reader.Failed())
        {
            error = reader.Error();
            return Result::kBad;
        }
        if (!event.IsTimed())
        {
            m_LastFrame = event.frame;
            m_LastFrameLine = m_LineNumber;
        }
        return Result::kEvent;
    }

    // A line longer than the longest line read: it is not kept, only counted; the error text.
    std::string TooLongLine()
    {
        ++m_LineNumber;
        return "Scripted input \"" + m_FileName + "\" line " + std::to_string(m_LineNumber) + ": longer than " +
               std::to_string(ScriptedInput::kMaxLineLength) + " bytes";
    }

private:
    const std::string& m_FileName;
    KeyNameLookup m_Lookup;
    FingerStates m_Fingers;
    uint32_t m_LastFrame = 0;
    int32_t m_LastFrameLine = 0;
    int32_t m_LineNumber = 0;
};

// Cuts bytes into lines however they were split when read; the rest of a line that is already too
// long is skipped without being kept.
class LineSplitter
{
public:
    // Hands the sink each line the chunk completes (Line, without its line feed, or TooLongLine).
    template <typename Sink>
    void Feed(std::string_view chunk, Sink& sink)
    {
        while (!chunk.empty())
        {
            const size_t newline = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, newline);
            if (!m_TooLong && m_Line.size() + piece.size() > ScriptedInput::kMaxLineLength)
            {
                m_TooLong = true;
                m_Line.clear();
            }
            if (!m_TooLong)
                m_Line.append(piece);
            if (newline == std::string_view::npos)
                break;
            EndLine(sink);
            chunk.remove_prefix(newline + 1);
        }
    }

    // The end of the text: a last line without a line feed is a line too.
    template <typename Sink>
    void Finish(Sink& sink)
    {
        if (m_TooLong || !m_Line.empty())
            EndLine(sink);
    }

private:
    template <typename Sink>
    void EndLine(Sink& sink)
    {
        if (m_TooLong)
            sink.TooLongLine();
        else
            sink.Line(m_Line);
        m_Line.clear();
        m_TooLong = false;
    }

    std::string m_Line;
    bool m_TooLong = false;
};

// Collects the events of one file line by line, and the texts of its bad lines.
class FileParser
{
public:
    FileParser(const std::string& fileName, KeyNameLookup lookup, std::vector<std::string>& errors)
        : m_FileName(fileName), m_Checker(fileName, lookup), m_Errors(errors)
    {
    }

    void Line(std::string_view line)
    {
        ScriptedInputEvent event;
        std::string error;
        const LineChecker::Result result = m_Checker.Line(line, event, error);
        if (result == LineChecker::Result::kEvent)
            m_Events.push_back(std::move(event));
        else if (result == LineChecker::Result::kBad)
            Bad(error);
    }

    void TooLongLine() { Bad(m_Checker.TooLongLine()); }

    // True, handing out the events, when no line was bad.
    bool Finish(std::vector<ScriptedInputEvent>& events)
    {
        if (m_ErrorCount > ScriptedInput::kMaxErrors)
            m_Errors.push_back("Scripted input \"" + m_FileName + "\": " +
                               std::to_string(m_ErrorCount - ScriptedInput::kMaxErrors) + " more bad lines");
        if (m_ErrorCount != 0)
            return false;
        events = std::move(m_Events);
        return true;
    }

private:
    void Bad(const std::string& error)
    {
        if (++m_ErrorCount <= ScriptedInput::kMaxErrors)
            m_Errors.push_back(error);
    }

    const std::string& m_FileName;
    LineChecker m_Checker;
    std::vector<std::string>& m_Errors;
    std::vector<ScriptedInputEvent> m_Events;
    size_t m_ErrorCount = 0;
};

const char* FileKindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// At most this much of a pipe is read in one frame, so that a writer that never pauses cannot hold
// the frame; the rest is read in the frames after.
constexpr size_t kMaxPipeBytesPerFrame = 1024 * 1024;
}

// A named pipe being read: its descriptor, kept open for the player's life, and the state its lines
// carry from frame to frame.
struct ScriptedInput::Pipe
{
    Pipe(int descriptor, const std::string& pipePath, KeyNameLookup lookup)
        : fd(descriptor), path(pipePath), checker(path, lookup)
    {
    }
    ~Pipe() { close(fd); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // The sink of the splitter: the good lines are added to the events, the bad ones reported.
    void Line(std::string_view line)
    {
        ScriptedInputEvent event;
        std::string error;
        const LineChecker::Result result = checker.Line(line, event, error);
        if (result == LineChecker::Result::kEvent)
            events->push_back(std::move(event));
        else if (result == LineChecker::Result::kBad)
            errors->push_back(std::move(error));
    }
    void TooLongLine() { errors->push_back(checker.TooLongLine()); }

    int fd;
    std::string path;
    LineChecker checker;
    LineSplitter splitter;
    // Where the lines of the current read go.
    std::vector<ScriptedInputEvent>* events = nullptr;
    std::vector<std::string>* errors = nullptr;
};

ScriptedInput::ScriptedInput() = default;
ScriptedInput::~ScriptedInput() = default;

bool ScriptedInput::Load(const std::string& path, KeyNameLookup lookup, std::vector<std::string>& errors)
{
    m_Events.clear();
    m_Pipe.reset();
    // Opened without waiting, so that a pipe nobody writes to yet does not block; only a regular
    // file has an end that the reader reaches.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        errors.push_back("Scripted input \"" + path + "\" cannot be opened: " + strerror(errno));
        return Finished(false);
    }
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    if (known && S_ISFIFO(info.st_mode))
    {
        // Kept open and read frame by frame as it is written, without blocking.
        m_Pipe = std::make_unique<Pipe>(fd, path, lookup);
        return Finished(true);
    }
    struct FileCloser
    {
        int fd;
        ~FileCloser() { close(fd); }
    } closer{fd};
    if (!known)
    {
        errors.push_back("Scripted input \"" + path + "\" cannot be read: " + strerror(errno));
        return Finished(false);
    }
    if (!S_ISREG(info.st_mode))
    {
        errors.push_back("Scripted input \"" + path + "\" is " + FileKindName(info.st_mode) +
                         ", expected a regular file");
        return Finished(false);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    FileParser parser(path, lookup, errors);
    LineSplitter splitter;
    char buffer[16384];
    for (;;)
    {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            errors.push_back("Scripted input \"" + path + "\" cannot be read: " + strerror(errno));
            return Finished(false);
        }
        if (got == 0)
            break;
        splitter.Feed(std::string_view(buffer, size_t(got)), parser);
    }
    splitter.Finish(parser);
    return Finished(parser.Finish(m_Events));
}

bool ScriptedInput::Parse(std::string_view text, const std::string& fileName, KeyNameLookup lookup,
                          std::vector<std::string>& errors)
{
    m_Events.clear();
    m_Pipe.reset();
    FileParser parser(fileName, lookup, errors);
    LineSplitter splitter;
    splitter.Feed(text, parser);
    splitter.Finish(parser);
    return Finished(parser.Finish(m_Events));
}

bool ScriptedInput::Finished(bool parsed)
{
    if (!parsed)
        m_Events.clear();
    // Up to the first timed line every event comes on its own frame; the rest wait for Advance.
    m_Due = static_cast<size_t>(std::find_if(m_Events.begin(), m_Events.end(),
                                             [](const ScriptedInputEvent& e) { return e.IsTimed(); }) -
                                m_Events.begin());
    m_AdvancedFrame = 0;
    // A timed first line waits from the run's start.
    m_LastDueTime = 0.0;
    m_LastDueReached = m_Due == 0;
    return parsed;
}

void ScriptedInput::ReadPipe(std::vector<std::string>& errors)
{
    // The lines read are added behind the events, all waiting for Advance: none has its frame yet.
    m_Pipe->events = &m_Events;
    m_Pipe->errors = &errors;
    char buffer[16384];
    size_t total = 0;
    while (total < kMaxPipeBytesPerFrame)
    {
        const ssize_t got = read(m_Pipe->fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Nothing written yet (EAGAIN), or no writer at the moment (0): a later one may write.
        if (got == 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            break;
        if (got < 0)
        {
            errors.push_back("Scripted input \"" + m_Pipe->path + "\" cannot be read: " + strerror(errno));
            m_Pipe.reset();
            return;
        }
        total += size_t(got);
        m_Pipe->splitter.Feed(std::string_view(buffer, size_t(got)), *m_Pipe);
    }
    m_Pipe->events = nullptr;
    m_Pipe->errors = nullptr;
}

void ScriptedInput::Advance(uint32_t frame, double gameTime, std::vector<std::string>& errors)
{
    if (frame <= m_AdvancedFrame)
        return;
    m_AdvancedFrame = frame;
    if (m_Pipe != nullptr)
        ReadPipe(errors);
    // A timed line waits from the frame that received the line before it.
    if (!m_LastDueReached && m_Events[m_Due - 1].frame <= frame)
    {
        m_LastDueTime = gameTime;
        m_LastDueReached = true;
    }
    // A frame line whose frame has passed (a pipe's line read late) comes on this frame, which
    // keeps the frames given sorted.
    while (m_Due < m_Events.size() && m_LastDueReached)
    {
        ScriptedInputEvent& event = m_Events[m_Due];
        if (event.IsTimed() ? gameTime - m_LastDueTime < event.after : event.frame > frame)
            break;
        event.frame = frame;
        m_LastDueTime = gameTime;
        ++m_Due;
    }
}

std::span<const ScriptedInputEvent> ScriptedInput::GetEventsOfFrame(uint32_t frame) const
{
    // The events given their frames are sorted by frame.
    const auto due = m_Events.begin() + static_cast<std::ptrdiff_t>(m_Due);
    const auto first = std::lower_bound(m_Events.begin(), due, frame,
                                        [](const ScriptedInputEvent& e, uint32_t f) { return e.frame < f; });
    const auto last = std::upper_bound(first, due, frame,
                                       [](uint32_t f, const ScriptedInputEvent& e) { return f < e.frame; });
    return {first, last};
}
}
