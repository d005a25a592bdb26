/*
 * Checks how a scripted input is turned into events and handed out frame by frame. Text goes in
 * through Parse, a file or named pipe through Load, and either a list of events or error texts
 * naming source, line and field come out. LookupKey is passed in to turn key names into codes.
 * Lines with a plain frame can be looked up right after parsing, while timed lines and lines from
 * a pipe need Advance for a frame before GetEventsOfFrame is asked about it. The pipe tests at the
 * end share a fixture that plays the writing program, so the order of its writes, closes and
 * frames is part of what they check.
 */
#include "Platform/Host/ScriptedInput.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using Host::ScriptedInput;
using Host::ScriptedInputEvent;
using Kind = Host::ScriptedInputKind;

namespace
{
// A few key names, standing in for the engine's key table.
int32_t LookupKey(std::string_view name)
{
    // The names are compared exactly, so "left  shift" with two blanks inside is a different name
    // from "left shift" and falls through to 0.
    if (name == "a")
        return 97;
    if (name == "space")
        return 32;
    // A name with a blank in it shows that the key name takes the rest of the line and not just
    // one word.
    if (name == "left shift")
        return 304;
    // The parser takes 0 as "no such key" and reports "not a key name", which the tests below use
    // with the name "b".
    return 0;
}

TEST(ScriptedInputTest, ReadsEveryKindOfLineInFileOrder)
{
    // The lines vary what must not matter: a carriage return before the line feed, tabs, leading
    // and trailing blanks, a plus sign, both cases of the exponent, and a last line without a line
    // feed. The space key goes up without having gone down before, which is accepted, although a
    // finger must be down before it can move or end.
    const char* text =
        "# two fingers and a key\n"
        "\n"
        "1 touch began 0 100 200\r\n"
        "  1\ttouch   began 5 -3.5 +7\n"
        "2 touch moved 0 110 200.25\n"
        "2 touch cancelled 5 0 0\n"
        "3 touch ended 0 1e2 2E2\n"
        "4 mouse move 1 1\n"
        "4 mouse down 40 41\n"
        "5 mouse up 40 41\n"
        "6 key down left shift  \n"
        "6 key up space\n"
        "   # an indented comment\n"
        "9 touch began 31 0 0";
    ScriptedInput script;
    std::vector<std::string> errors;
    ASSERT_TRUE(script.Parse(text, "events.txt", &LookupKey, errors));
    EXPECT_TRUE(errors.empty());

    struct Row
    {
        uint32_t frame;
        Kind kind;
        int32_t finger;
        float x, y;
        // Stays 0 for touch and mouse lines, just as finger, x and y stay 0 for key lines.
        int32_t keyCode;
        // Counted from 1 over the whole text, with blank and comment lines included.
        int32_t line;
    };
    const Row expected[] = {
        {1, Kind::kTouchBegan, 0, 100, 200, 0, 3},       {1, Kind::kTouchBegan, 5, -3.5f, 7, 0, 4},
        {2, Kind::kTouchMoved, 0, 110, 200.25f, 0, 5},   {2, Kind::kTouchCancelled, 5, 0, 0, 0, 6},
        {3, Kind::kTouchEnded, 0, 100, 200, 0, 7},       {4, Kind::kMouseMove, 0, 1, 1, 0, 8},
        {4, Kind::kMouseDown, 0, 40, 41, 0, 9},          {5, Kind::kMouseUp, 0, 40, 41, 0, 10},
        {6, Kind::kKeyDown, 0, 0, 0, 304, 11},           {6, Kind::kKeyUp, 0, 0, 0, 32, 12},
        {9, Kind::kTouchBegan, 31, 0, 0, 0, 14},
    };
    const std::vector<ScriptedInputEvent>& events = script.GetEvents();
    // Must stop the test on a mismatch, because the loop uses the index of an event for the
    // expected rows too.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(events[i].frame, expected[i].frame);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].finger, expected[i].finger);
        // Exact comparison of floats works here because values such as -3.5 and 200.25 have an
        // exact binary form.
        EXPECT_EQ(events[i].x, expected[i].x);
        EXPECT_EQ(events[i].y, expected[i].y);
        EXPECT_EQ(events[i].keyCode, expected[i].keyCode);
        EXPECT_EQ(events[i].line, expected[i].line);
    }
    EXPECT_EQ(script.GetLastFrame(), 9u);
}

TEST(ScriptedInputTest, EventsAreHandedOutByFrame)
{
    ScriptedInput script;
    std::vector<std::string> errors;
    // Three lines share frame 2, and frames 3 and 4 have none, so the look-up must give a whole
    // run of events in file order and nothing for a gap. Advance is not needed, since no line is
    // timed.
    ASSERT_TRUE(script.Parse("2 key down a\n2 key up a\n2 key down space\n5 key up space\n", "f", &LookupKey, errors));

    const struct
    {
        uint32_t frame;
        // The source lines of the events stand for the events themselves, which keeps the rows
        // short and checks the order too.
        std::vector<int32_t> lines;
    } rows[] = {{0, {}}, {1, {}}, {2, {1, 2, 3}}, {3, {}}, {4, {}}, {5, {4}}, {6, {}}, {UINT32_MAX, {}}};
    // The rows also ask before the first event, after the last one, and at UINT32_MAX, where a
    // search that goes by frame + 1 would wrap round to 0.
    for (const auto& row : rows)
    {
        std::vector<int32_t> lines;
        for (const ScriptedInputEvent& event : script.GetEventsOfFrame(row.frame))
            lines.push_back(event.line);
        EXPECT_EQ(lines, row.lines) << "frame " << row.frame;
    }
}

// A held touch timed by the game's clock: its end comes on the first frame that starts 0.5 s of game
// time after the frame of its beginning, however many frames that is, and the frame lines behind it
// wait for it.
TEST(ScriptedInputTest, TimedLinesComeAfterTheirGameTimeAndTheFrameLinesBehindThemWait)
{
    ScriptedInput script;
    std::vector<std::string> errors;
    ASSERT_TRUE(script.Parse("2 touch began 0 1 1\n+0.5s touch ended 0 1 1\n+0s key down a\n3 key up a\n"
                             "9 key down space\n",
                             "f", &LookupKey, errors));
    // The wait is kept in seconds on the event of the timed line itself, here the second line.
    EXPECT_EQ(script.GetEvents()[1].after, 0.5);
    const struct
    {
        const char* pace;
        double frameSeconds;
        // The inner lists hold source lines, and the list at index 0 belongs to frame 1. The +0s
        // line comes on the same frame as the touch end before it, and the line for frame 3 comes
        // there too when its own frame has already passed.
        std::vector<std::vector<int32_t>> linesByFrame; // frames 1 to 10
    } rows[] = {
        // At 0.1 s a frame the end comes on frame 7 (0.6 s, 0.5 s after frame 2's 0.1 s).
        {"ten a second", 0.1, {{}, {1}, {}, {}, {}, {}, {2, 3, 4}, {}, {5}, {}}},
        // At 0.25 s a frame it comes on frame 4 (0.75 s), and the frame line 9 keeps its frame.
        {"four a second", 0.25, {{}, {1}, {}, {2, 3, 4}, {}, {}, {}, {}, {5}, {}}},
        // At 1 s a frame, on frame 3; the frame line 3 goes with it.
        {"one a second", 1.0, {{}, {1}, {2, 3, 4}, {}, {}, {}, {}, {}, {5}, {}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.pace);
        // Each pace needs the script parsed afresh, because the run before has already given the
        // timed lines their frames.
        ASSERT_TRUE(script.Parse("2 touch began 0 1 1\n+0.5s touch ended 0 1 1\n+0s key down a\n3 key up a\n"
                                 "9 key down space\n",
                                 "f", &LookupKey, errors));
        for (uint32_t frame = 1; frame <= 10; ++frame)
        {
            // Frame 1 starts at 0 s, so frame n starts at (n - 1) * frameSeconds. At 0.25 s a
            // frame, the touch begins on frame 2 at 0.25 s and its end is due at 0.75 s, the start
            // of frame 4.
            script.Advance(frame, (frame - 1) * row.frameSeconds, errors);
            // At 1000 s any wait in the script would be over, so if this call counted, the touch
            // end would already come on frame 2.
            script.Advance(frame, 1000.0, errors); // a second call in the same frame changes nothing
            std::vector<int32_t> lines;
            for (const ScriptedInputEvent& event : script.GetEventsOfFrame(frame))
                lines.push_back(event.line);
            EXPECT_EQ(lines, row.linesByFrame[frame - 1]) << "frame " << frame;
        }
    }
    // A timed first line waits from the run's start; nothing is handed out before its time.
    ASSERT_TRUE(script.Parse("+1s key down a\n", "f", &LookupKey, errors));
    // At 0 s the wait of 1 s has not passed. The next call is at exactly 1 s, which shows that a
    // wait is over when its time is reached and need not be exceeded.
    script.Advance(1, 0.0, errors);
    EXPECT_TRUE(script.GetEventsOfFrame(1).empty());
    script.Advance(2, 1.0, errors);
    ASSERT_EQ(script.GetEventsOfFrame(2).size(), 1u);
    EXPECT_TRUE(errors.empty());
}

TEST(ScriptedInputTest, AnEmptyOrCommentOnlyFileHasNoEvents)
{
    ScriptedInput script;
    std::vector<std::string> errors;
    // Having no events is a success, not an error, for empty text as well as for text with only
    // comments and blanks.
    EXPECT_TRUE(script.Parse("", "empty", &LookupKey, errors));
    EXPECT_TRUE(script.Parse("# nothing\n\n   \n", "comments", &LookupKey, errors));
    EXPECT_TRUE(script.GetEvents().empty());
    // Frames in a script start at 1, so 0 as the last frame can't be mistaken for a real one.
    EXPECT_EQ(script.GetLastFrame(), 0u);
    EXPECT_TRUE(script.GetEventsOfFrame(1).empty());
    EXPECT_TRUE(errors.empty());
}

TEST(ScriptedInputTest, EachBadLineIsNamedByFileLineAndField)
{
    struct Row
    {
        const char* text; // the whole file; the bad line is its last
        // A part of the expected error text, searched for inside the whole message, so most rows
        // can leave out the common beginning.
        const char* error;
    };
    // Several rows sit just past a limit: 4294967296 is one more than 32 bits hold, finger 32
    // follows the highest finger 31, and 1e99 is finite as a double but too large for a float.
    // "+2" lacks the closing s, so it is judged as a frame and not as a wait. A timed line in
    // between does not reset the frame order: after frame 5 and +1s, frame 4 is still refused.
    // Unprintable bytes appear in the message as \x01 and \xFF.
    const Row rows[] = {
        {"x touch began 0 1 1",
         "Scripted input \"in.txt\" line 1, field \"frame\": expected a whole number from 1 to 4294967295, found \"x\""},
        {"0 touch began 0 1 1", "line 1, field \"frame\": expected a whole number from 1 to 4294967295, found \"0\""},
        {"-1 key down a", "field \"frame\": expected a whole number from 1 to 4294967295, found \"-1\""},
        {"4294967296 key down a", "field \"frame\": expected a whole number from 1 to 4294967295, found \"4294967296\""},
        {"1", "field \"kind\": expected touch, mouse, key, accel, text, keyboard, notification or app, found nothing"},
        {"1 finger began 0 1 1",
         "field \"kind\": expected touch, mouse, key, accel, text, keyboard, notification or app, found \"finger\""},
        {"1 touch start 0 1 1", "field \"action\": expected began, moved, ended or cancelled, found \"start\""},
        {"1 mouse click 1 1", "field \"action\": expected down, up or move, found \"click\""},
        {"1 key press a", "field \"action\": expected down or up, found \"press\""},
        {"1 touch began 32 1 1", "field \"finger\": expected a whole number from 0 to 31, found \"32\""},
        {"1 touch began 1.5 1 1", "field \"finger\": expected a whole number from 0 to 31, found \"1.5\""},
        {"1 touch began 0 abc 1", "field \"x\": expected a finite number, found \"abc\""},
        {"1 touch began 0 1 inf", "field \"y\": expected a finite number, found \"inf\""},
        {"1 touch began 0 1 nan", "field \"y\": expected a finite number, found \"nan\""},
        {"1 touch began 0 1 1e99", "field \"y\": expected a finite number, found \"1e99\""},
        {"1 touch began 0 1 +-1", "field \"y\": expected a finite number, found \"+-1\""},
        {"1 touch began 0 1", "field \"y\": expected a finite number, found nothing"},
        {"1 mouse down 1 2 3", "field \"y\": unexpected text after this field, found \"3\""},
        {"1 key down", "field \"key name\": expected a key name, found nothing"},
        {"1 key down left  shift", "field \"key name\": not a key name, found \"left  shift\""},
        {"1 key up \x01\xff", "field \"key name\": not a key name, found \"\\x01\\xFF\""},
        {"1 touch began 3 1 1\n2 touch began 3 1 1",
         "line 2, field \"finger\": the finger is already down (since line 1), found \"3\""},
        {"1 touch moved 3 1 1", "field \"finger\": the finger is not down, found \"3\""},
        {"1 touch began 3 1 1\n2 touch ended 3 1 1\n3 touch cancelled 3 1 1",
         "line 3, field \"finger\": the finger is not down, found \"3\""},
        {"1 mouse up 1 1", "field \"action\": the mouse button (finger 0) is not down, found \"0\""},
        {"1 touch began 0 1 1\n2 mouse down 1 1",
         "line 2, field \"action\": the mouse button (finger 0) is already down (since line 1), found \"0\""},
        {"5 key down a\n\n4 key up a",
         "line 3, field \"frame\": frames must not decrease (line 1 has frame 5), found \"4\""},
        {"5 key down a\n+1s key up a\n4 key down a",
         "line 3, field \"frame\": frames must not decrease (line 1 has frame 5), found \"4\""},
        {"+-1s key down a", "field \"frame\": expected a frame or +<seconds>s with seconds a finite number not below 0, found \"+-1s\""},
        {"+nans key down a", "field \"frame\": expected a frame or +<seconds>s with seconds a finite number not below 0, found \"+nans\""},
        {"+1e999s key down a", "field \"frame\": expected a frame or +<seconds>s with seconds a finite number not below 0, found \"+1e999s\""},
        {"+1.5.2s key down a", "field \"frame\": expected a frame or +<seconds>s with seconds a finite number not below 0, found \"+1.5.2s\""},
        {"+2 key down a", "field \"frame\": expected a whole number from 1 to 4294967295, found \"+2\""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        // A new script for each row keeps fingers and frames of one row from influencing the next.
        ScriptedInput script;
        std::vector<std::string> errors;
        EXPECT_FALSE(script.Parse(row.text, "in.txt", &LookupKey, errors));
        // The good lines before the bad one add no error, and a bad line is reported for one field
        // only.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(row.error), std::string::npos) << errors[0];
        // With 0 as its start position, rfind can match only at the beginning, so this checks a
        // prefix without searching the whole message.
        EXPECT_EQ(errors[0].rfind("Scripted input \"in.txt\" line ", 0), 0u) << errors[0];
        // This covers the rows whose first lines are good as well: their events are dropped
        // together with the bad line.
        EXPECT_TRUE(script.GetEvents().empty());
    }
}

TEST(ScriptedInputTest, AFileWithBadLinesIsRefusedWholeWithEveryBadLineReported)
{
    ScriptedInput script;
    std::vector<std::string> errors;
    // A good script comes first so that the refused one has events to clear away.
    ASSERT_TRUE(script.Parse("1 key down a\n", "good", &LookupKey, errors));
    ASSERT_EQ(script.GetEvents().size(), 1u);

    EXPECT_FALSE(script.Parse("1 key down a\n2 key down b\n3 key up a\n4 mouse up 0 0\n", "bad", &LookupKey, errors));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("line 2, field \"key name\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("line 4, field \"action\""), std::string::npos) << errors[1];
    EXPECT_TRUE(script.GetEvents().empty()) << "a refused file leaves no events from before";

    std::string many;
    for (int i = 0; i < 25; ++i)
        many += "1 nonsense\n";
    // The two errors of the parse before must not be counted in the size checked below.
    errors.clear();
    EXPECT_FALSE(script.Parse(many, "many", &LookupKey, errors));
    ASSERT_EQ(errors.size(), ScriptedInput::kMaxErrors + 1);
    EXPECT_NE(errors[19].find("line 20,"), std::string::npos);
    EXPECT_EQ(errors.back(), "Scripted input \"many\": 5 more bad lines");
}

TEST(ScriptedInputTest, KeyNamesNeedALookup)
{
    ScriptedInput script;
    std::vector<std::string> errors;
    // "a" is a name LookupKey would know, so the error comes from the missing look-up alone. A
    // null look-up makes a key name unknown and is not called.
    EXPECT_FALSE(script.Parse("1 key down a", "f", nullptr, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("not a key name, found \"a\""), std::string::npos);
}

TEST(ScriptedInputTest, LoadsAFileAndNamesAFileItCannotOpen)
{
    // Must be a writable array, because mkstemp puts the name it picked in place of the X
    // characters.
    char path[] = "/tmp/zentro-input-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0) << strerror(errno);
    const std::string text = "3 touch began 2 10 20\n4 touch ended 2 10 20\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);

    ScriptedInput script;
    std::vector<std::string> errors;
    EXPECT_TRUE(script.Load(path, &LookupKey, errors));
    EXPECT_EQ(script.GetEvents().size(), 2u);
    EXPECT_EQ(script.GetEventsOfFrame(4).size(), 1u);
    // Removing the file lets the second load use the same path and fail because nothing is there
    // any more.
    unlink(path);

    EXPECT_FALSE(script.Load(path, &LookupKey, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::string("Scripted input \"") + path + "\" cannot be opened: No such file or directory");
    // A file that can't be opened also clears the events of the earlier load.
    EXPECT_TRUE(script.GetEvents().empty());
}
}

namespace
{
// A scratch folder of the test's own, removed with everything in it.
struct ScratchFolder
{
    std::string path;
    // mkdtemp fills in the name in place and returns null on failure. The path is then left empty,
    // which the tests check before using the folder, since a constructor can't stop a test with an
    // ASSERT.
    ScratchFolder()
    {
        char name[] = "/tmp/zentro-input-folder-XXXXXX";
        path = mkdtemp(name) != nullptr ? name : "";
    }
    ~ScratchFolder()
    {
        // An empty path means no folder was made, so there is nothing to remove.
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
};
}

// Besides a regular file only a named pipe is read: a device without end and a folder are refused
// at once, by name and kind.
TEST(ScriptedInputTest, WhatIsNotARegularFileOrAPipeIsRefusedByKind)
{
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());

    const struct
    {
        // /dev/zero delivers bytes for ever, so a load that first read to the end would never
        // return. The kind has to be looked at before reading.
        std::string path;
        const char* kind;
    } rows[] = {
        {"/dev/zero", "a character device"},
        {folder.path, "a folder"},
    };
    for (const auto& row : rows)
    {
        ScriptedInput script;
        std::vector<std::string> errors;
        EXPECT_FALSE(script.Load(row.path, &LookupKey, errors)) << row.path;
        ASSERT_EQ(errors.size(), 1u) << row.path;
        // The whole message is compared. It has no line number, since nothing of the content was
        // read as a script.
        EXPECT_EQ(errors[0], "Scripted input \"" + row.path + "\" is " + row.kind + ", expected a regular file");
    }
}

// A line over the bound is one bad line, whether read from a file or given as text; it is not
// kept, and the lines after it are still numbered and checked.
TEST(ScriptedInputTest, ALineOverTheBoundIsABadLine)
{
    // The beginning "1 touch began 0 1 " has 18 characters, so 4096 - 18 = 4078 zeros fill the
    // line exactly up to the bound. The zeros form the y value 0, which makes this a good line and
    // shows that the bound itself is still allowed.
    const std::string fitting = "1 touch began 0 1 " + std::string(ScriptedInput::kMaxLineLength - 18, '0');
    ASSERT_EQ(fitting.size(), ScriptedInput::kMaxLineLength);
    // One byte over the bound, 4097 in all.
    const std::string tooLong(ScriptedInput::kMaxLineLength + 1, '7');
    // A line of 3 MiB that starts with # would be a comment if it were short. It is still
    // reported, so the length counts before the content does.
    const std::string huge(3 * 1024 * 1024, '#');
    const std::string texts[] = {
        fitting + "\n" + tooLong + "\n2 touch moved 9 0 0\n",
        "1 touch began 0 1 2\n" + huge + "\n2 touch moved 9 0 0",
    };
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    for (const std::string& text : texts)
    {
        const std::string path = folder.path + "/long.txt";
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        // Load and Parse must give the same errors for the same content, so the path also serves
        // as the name for Parse.
        for (const bool fromFile : {true, false})
        {
            ScriptedInput script;
            std::vector<std::string> errors;
            EXPECT_FALSE(fromFile ? script.Load(path, &LookupKey, errors)
                                  : script.Parse(text, path, &LookupKey, errors));
            ASSERT_EQ(errors.size(), 2u);
            // No field is named, because a line that is too long is not taken apart.
            EXPECT_EQ(errors[0], "Scripted input \"" + path + "\" line 2: longer than 4096 bytes");
            EXPECT_EQ(errors[1].rfind("Scripted input \"" + path + "\" line 3, field \"finger\": the finger is not down",
                                      0),
                      0u)
                << errors[1];
            EXPECT_TRUE(script.GetEvents().empty());
        }
    }
}

TEST(ScriptedInputTest, ReadsTheDevicesLines)
{
    ScriptedInput script;
    std::vector<std::string> errors;
    // Text and JSON take the rest of their line, including blanks inside. There are no blank or
    // comment lines here, so the event at index i comes from line i + 1.
    ASSERT_TRUE(script.Parse("1 accel 0 -1 0.25\n"
                             "2 text   hello there  \n"
                             "2 text\n"
                             "3 keyboard done\n"
                             "3 keyboard offscreen\n"
                             "4 keyboard frame 0 264 320 216\n"
                             "5 notification remote {\"aps\": {\"alert\": \"hi\"}, \"mission\": 7}\n"
                             "5 notification local {\"alertBody\": \"Come back\", \"fireDate\": 4e8}\n"
                             "6 notification local {}\n"
                             "7 app resign\n"
                             "8 app active\n",
                             "in.txt", &LookupKey, errors))
        << (errors.empty() ? "" : errors[0]);
    const std::vector<ScriptedInputEvent>& events = script.GetEvents();
    ASSERT_EQ(events.size(), 11u);
    EXPECT_EQ(events[0].kind, Kind::kAcceleration);
    EXPECT_EQ(events[0].x, 0.0f);
    EXPECT_EQ(events[0].y, -1.0f);
    EXPECT_EQ(events[0].z, 0.25f);
    EXPECT_EQ(events[1].kind, Kind::kKeyboardText);
    EXPECT_EQ(events[1].text, "hello there") << "the blanks around the text are not typed";
    EXPECT_EQ(events[2].kind, Kind::kKeyboardText);
    EXPECT_EQ(events[2].text, "") << "an empty text clears the field";
    EXPECT_EQ(events[3].kind, Kind::kKeyboardDone);
    EXPECT_EQ(events[4].kind, Kind::kKeyboardOffscreen);
    EXPECT_EQ(events[5].kind, Kind::kKeyboardFrame);
    // The four numbers of a keyboard frame, x, y, width and height, are carried in x, y, z and w
    // in that order.
    EXPECT_EQ(events[5].x, 0.0f);
    EXPECT_EQ(events[5].y, 264.0f);
    EXPECT_EQ(events[5].z, 320.0f);
    EXPECT_EQ(events[5].w, 216.0f);
    EXPECT_EQ(events[6].kind, Kind::kRemoteNotification);
    // The JSON is checked but handed on as the text that was written, with its blanks and quotes
    // unchanged.
    EXPECT_EQ(events[6].text, "{\"aps\": {\"alert\": \"hi\"}, \"mission\": 7}");
    EXPECT_EQ(events[7].kind, Kind::kLocalNotification);
    EXPECT_EQ(events[8].kind, Kind::kLocalNotification);
    EXPECT_EQ(events[8].line, 9);
    EXPECT_EQ(events[9].kind, Kind::kAppResign);
    EXPECT_EQ(events[10].kind, Kind::kAppActive);
}

TEST(ScriptedInputTest, BadDeviceLinesAreNamedByFieldAndValue)
{
    struct Row
    {
        const char* text;
        const char* error;
    };
    // JSON is judged in steps: broken text first, then valid JSON that is not an object, such as
    // [1, 2], then the keys and their types. Only the three named keys are allowed for a local
    // notification, while a remote one may have others, as "mission" in the test above. A negative
    // width is shown as the number read, "-2.000000", and quotes inside a found value are written
    // as \x22.
    const Row rows[] = {
        {"1 accel 0 1", "field \"z\": expected a finite number, found nothing"},
        {"1 accel 0 1 nan", "field \"z\": expected a finite number, found \"nan\""},
        {"1 accel 0 1 2 3", "field \"z\": unexpected text after this field, found \"3\""},
        {"1 keyboard", "field \"action\": expected done, offscreen or frame, found nothing"},
        {"1 keyboard close", "field \"action\": expected done, offscreen or frame, found \"close\""},
        {"1 keyboard done now", "field \"action\": unexpected text after this field, found \"now\""},
        {"1 keyboard frame 0 1 2", "field \"height\": expected a finite number, found nothing"},
        {"1 keyboard frame 0 1 -2 3", "field \"width\": expected a number not below 0, found \"-2.000000\""},
        {"1 keyboard frame 0 1 2 -3", "field \"height\": expected a number not below 0, found \"-3.000000\""},
        {"1 notification push {}", "field \"origin\": expected remote or local, found \"push\""},
        {"1 app pause", "field \"action\": expected resign or active, found \"pause\""},
        {"1 app", "field \"action\": expected resign or active, found nothing"},
        {"1 app resign now", "field \"action\": unexpected text after this field, found \"now\""},
        {"1 notification remote", "field \"JSON\": expected a valid JSON object, found nothing"},
        {"1 notification remote {\"aps\":", "field \"JSON\": expected a valid JSON object, found \"{\\x22aps\\x22:\""},
        {"1 notification remote [1, 2]", "field \"JSON\": expected a JSON object, found \"[1, 2]\""},
        {"1 notification local {\"fireDate\": \"soon\"}",
         "field \"JSON\": \"fireDate\" must be a finite number, found \"\\x22soon\\x22\""},
        {"1 notification local {\"alertBody\": 5}", "field \"JSON\": \"alertBody\" must be a text, found \"5\""},
        {"1 notification local {\"badge\": 5}",
         "field \"JSON\": expected only the keys fireDate, alertBody and alertAction, found \"badge\""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        ScriptedInput script;
        std::vector<std::string> errors;
        EXPECT_FALSE(script.Parse(row.text, "in.txt", &LookupKey, errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(row.error), std::string::npos) << errors[0];
        EXPECT_EQ(errors[0].rfind("Scripted input \"in.txt\" line 1, ", 0), 0u) << errors[0];
    }
}

namespace
{
// A named pipe in a scratch folder, loaded as a script, and the other end that the test writes as
// another program would: opened, written in pieces, closed, opened again.
class ScriptedPipeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here keeps the test body from running without a folder or pipe.
        ASSERT_FALSE(m_Folder.path.empty());
        m_Path = m_Folder.path + "/input";
        ASSERT_EQ(mkfifo(m_Path.c_str(), 0600), 0) << strerror(errno);
        // Without a writer the pipe is opened at once, and holds no events yet.
        std::vector<std::string> errors;
        ASSERT_TRUE(m_Script.Load(m_Path, &LookupKey, errors));
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(m_Script.GetEvents().empty());
        EXPECT_TRUE(m_Script.HasInput()) << "a pipe brings its lines later";
    }

    // Also runs when a test stopped early with the writer still open.
    void TearDown() override { CloseWriter(); }

    void OpenWriter()
    {
        // One writer at a time: a second open would overwrite the descriptor of the first, which
        // could then no longer be closed.
        ASSERT_LT(m_Writer, 0);
        // The script holds the reading end, so the open does not wait.
        m_Writer = open(m_Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_Writer, 0) << strerror(errno);
    }

    void CloseWriter()
    {
        if (m_Writer >= 0)
            close(m_Writer);
        // Back to -1, so that closing twice does nothing and OpenWriter may be called again.
        m_Writer = -1;
    }

    void Write(const std::string& text)
    {
        ASSERT_GE(m_Writer, 0);
        // A write that does not wait can fail or take only a part when the pipe is full, so the
        // count is checked and not just the absence of an error.
        ASSERT_EQ(write(m_Writer, text.data(), text.size()), ssize_t(text.size())) << strerror(errno);
    }

    // Runs a frame (a quarter of a second of game time each) and gives the file lines of its
    // events and the error texts of the lines it read.
    std::vector<int32_t> Frame(uint32_t frame, std::vector<std::string>* errors = nullptr)
    {
        std::vector<std::string> found;
        // Frame n runs at n * 0.25 s, so frame 1 is at 0.25 s and not at 0, unlike in the timing
        // test above.
        m_Script.Advance(frame, frame * 0.25, found);
        // A caller that passes no list states that the frame must read no bad line. found[0] is
        // evaluated only when that check fails, so it is not touched on an empty list. A list that
        // is passed gets replaced, so errors of earlier frames do not pile up in it.
        if (errors != nullptr)
            *errors = found;
        else
            EXPECT_TRUE(found.empty()) << found[0];
        return LinesOf(frame);
    }

    // Asks without advancing, so a test can look at past frames again.
    std::vector<int32_t> LinesOf(uint32_t frame) const
    {
        std::vector<int32_t> lines;
        for (const ScriptedInputEvent& event : m_Script.GetEventsOfFrame(frame))
            lines.push_back(event.line);
        return lines;
    }

    // The rest starts with its own punctuation, since a field is introduced by a comma and a line
    // over the bound by a colon.
    std::string Error(int32_t line, const std::string& rest) const
    {
        return "Scripted input \"" + m_Path + "\" line " + std::to_string(line) + rest;
    }

    // Members are destroyed in reverse order, so the folder, declared first, is removed only after
    // the script is gone.
    ScratchFolder m_Folder;
    std::string m_Path;
    ScriptedInput m_Script;
    // -1 means that no writer is open.
    int m_Writer = -1;
};

using Lines = std::vector<int32_t>;

// Lines come no earlier than the frame that reads them, each once its line feed has come: a frame
// line whose frame has passed on the reading frame, one whose frame is ahead on its frame, a timed
// line after the frame that received the line before it.
TEST_F(ScriptedPipeTest, LinesComeOnTheFrameThatReadsThemOrLater)
{
    EXPECT_EQ(Frame(1), Lines{}) << "no writer yet";
    OpenWriter();
    EXPECT_EQ(Frame(2), Lines{}) << "a writer that has written nothing";
    Write("1 key down a\n5 key u");
    EXPECT_EQ(Frame(3), Lines{1}) << "frame 1 has passed; the cut line waits for the rest";
    // The cut line "5 key u" must not show up as an event, nor as a bad line, before its line feed
    // has come.
    ASSERT_EQ(m_Script.GetEvents().size(), 1u);
    Write("p a\n+0s key down space\n");
    EXPECT_EQ(Frame(4), Lines{}) << "line 2 waits for its frame 5, the timed line 3 behind it";
    // The +0s line counts from the frame that gave out the line before it, so it follows on frame
    // 5 although it was read on frame 4.
    EXPECT_EQ(Frame(5), (Lines{2, 3}));
    Write("+0.5s key up space\n");
    // 0.5 s after frame 5 (1.25 s) is frame 7 (1.75 s).
    EXPECT_EQ(Frame(6), Lines{});
    EXPECT_EQ(Frame(7), Lines{4});
    // These two frames let the wait after frame 7 run out (1.75 s + 0.5 s = 2.25 s, which is frame
    // 9) before the line that asks for it is written.
    Frame(8);
    Frame(9);
    // A wait already over (0.5 s after frame 7 is frame 9) and a wait of 0 s come on the frame
    // that reads the line.
    Write("+0.5s key down a\n+0s key up a\n");
    EXPECT_EQ(Frame(10), (Lines{5, 6}));
    // The frames given stay in order for the look-up by frame.
    const Lines byFrame[] = {{}, {}, {1}, {}, {2, 3}, {}, {4}, {}, {}, {5, 6}};
    // Goes over all ten frames again after the run, since lines added later must not disturb what
    // earlier frames return.
    for (uint32_t frame = 1; frame <= std::size(byFrame); ++frame)
        EXPECT_EQ(LinesOf(frame), byFrame[frame - 1]) << "frame " << frame;
    const std::vector<ScriptedInputEvent>& events = m_Script.GetEvents();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[1].kind, Kind::kKeyUp);
    // This event was put together from the two pieces "5 key u" and "p a", so its key code shows
    // that they were joined without loss.
    EXPECT_EQ(events[1].keyCode, 97);
}

// A bad line is named by the pipe, the line (counted over everything written, blank and comment
// lines too) and the field, and skipped; the good lines around it are taken. The fingers' states
// and the last frame carry from line to line as in a file.
TEST_F(ScriptedPipeTest, BadLinesAreNamedAndSkippedAndTheStateCarriesAcrossLines)
{
    OpenWriter();
    Write("# a finger down\n\n1 touch began 0 1 1\n");
    EXPECT_EQ(Frame(1), Lines{3});
    std::vector<std::string> errors;
    Write("2 touch began 0 5 5\n2 touch moved 0 2 2\n");
    EXPECT_EQ(Frame(2, &errors), Lines{5});
    EXPECT_EQ(errors, std::vector<std::string>{Error(
                          4, ", field \"finger\": the finger is already down (since line 3), found \"0\"")});
    // A line too long, written in pieces over two frames, is one bad line; the rest of it is not kept.
    Write("3 text " + std::string(ScriptedInput::kMaxLineLength, 'x'));
    // 4103 bytes have come by now, more than the bound, but the error is held back until the line
    // feed ends the line.
    EXPECT_EQ(Frame(3, &errors), Lines{});
    EXPECT_TRUE(errors.empty());
    Write(std::string(100, 'x') + "\n4 nonsense\n4 key down a\n2 key up a\n4 touch ended 0 2 2\n");
    EXPECT_EQ(Frame(4, &errors), (Lines{8, 10}));
    EXPECT_EQ(errors,
              (std::vector<std::string>{
                  Error(6, ": longer than 4096 bytes"),
                  Error(7, ", field \"kind\": expected touch, mouse, key, accel, text, keyboard, notification or "
                           "app, found \"nonsense\""),
                  Error(9, ", field \"frame\": frames must not decrease (line 8 has frame 4), found \"2\"")}));
    Write("5 touch moved 0 2 2\n5 touch began 0 3 3\n");
    EXPECT_EQ(Frame(5, &errors), Lines{12});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Error(11, ", field \"finger\": the finger is not down, found \"0\""));
    EXPECT_TRUE(m_Script.HasInput()) << "bad lines do not end the pipe's reading";
}

// The writer may close, even inside a line, and another open the pipe later: the frames between
// read nothing, and the stream goes on where it stopped.
TEST_F(ScriptedPipeTest, AWriterGoneAndAnotherLaterContinueTheStream)
{
    OpenWriter();
    Write("1 key down a\n2 key u");
    // The pipe keeps bytes not yet read as long as the script holds its reading end, so closing
    // the writer before the first frame loses nothing.
    CloseWriter();
    // What the first writer wrote before it closed is still read.
    EXPECT_EQ(Frame(1), Lines{1});
    // With no writer, a read finds the end of the data. That must not count as the end of the
    // line, or "2 key u" would be reported as bad here.
    EXPECT_EQ(Frame(2), Lines{}) << "the cut line waits";
    EXPECT_EQ(Frame(3), Lines{});
    OpenWriter();
    Write("p a\n");
    // The second writer's "p a" completes the line of the first. Its frame 2 has passed, so it
    // comes on the frame that reads the rest.
    EXPECT_EQ(Frame(4), Lines{2});
    Write("4 key down space\n");
    CloseWriter();
    EXPECT_EQ(Frame(5), Lines{3});
    EXPECT_EQ(m_Script.GetEvents().back().keyCode, 32);

    // Loading another script closes the pipe.
    std::vector<std::string> errors;
    ASSERT_TRUE(m_Script.Parse("", "empty", &LookupKey, errors));
    // An empty text succeeds and brings no lines later, so unlike with the pipe there is no more
    // input to wait for.
    EXPECT_FALSE(m_Script.HasInput());
}
}
