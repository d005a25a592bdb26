#pragma once
// A scripted input file: the touches, mouse events and keys that a run (the player's --input FILE)
// receives, each on a given frame. A small text file, or a named pipe (see below), one event a line:
//
//   # a comment line; blank lines are skipped
//   <frame> touch began|moved|ended|cancelled <finger> <x> <y>
//   <frame> mouse down|up|move <x> <y>
//   <frame> key down|up <key name>
//   <frame> accel <x> <y> <z>
//   <frame> text <rest of line>
//   <frame> keyboard done|offscreen
//   <frame> keyboard frame <x> <y> <width> <height>
//   <frame> notification remote|local <JSON object>
//   <frame> app resign|active
//
// for example
//
//   10 touch began 0 100 200
//   12 touch moved 0 110 200.5
//   14 touch ended 0 110 200.5
//   20 mouse down 40 40
//   21 mouse up 40 40
//   30 key down left shift
//   31 key up left shift
//   40 accel 0 -1 0.25
//   50 text hello there
//   51 keyboard done
//   60 notification remote {"aps": {"alert": "Your squad is ready", "badge": 2}, "mission": 7}
//   61 notification local {"alertBody": "Come back", "alertAction": "Play", "fireDate": 400000000}
//   70 app resign
//   90 app active
//
// frame: the frame that receives the event, counted from 1; frames never decrease down the file,
// and the events of one frame keep their order. In place of a frame, "+<seconds>s" (such as
// +7.75s) times a line by the game's clock: it comes on the first frame that starts at least that
// many seconds of game time after the frame that received the line before it (the run's start for
// a first line), and the frame lines after it wait for it. A scripted walk or a held button then
// lasts the same game time, so carries a soldier as far, however fast the machine runs its frames. finger: 0-31 (the screen tells 32 fingers apart;
// the touch layer has 16 slots). x, y: points in the view, origin top-left, y downward; any finite
// number. The mouse is finger 0 while its button is held. key name: the rest of the line, one of the
// engine's key names ("a", "space", "left shift", "mouse 0"). Fields are separated by spaces or
// tabs. A finger must be up to begin and down to move, end or be cancelled; the mouse likewise for
// down and up.
//
// The device's other inputs: accel is one accelerometer sample in g (x, y, z, finite numbers).
// text is what the user edited the shown on-screen keyboard's text to: the whole text, the rest of
// the line without the blanks around it (may be empty). keyboard done presses the keyboard's Done
// button; offscreen moves the keyboard off the screen; frame moves it to that rectangle (view points,
// like x and y; width and height not negative). These do nothing while no keyboard is shown.
// notification hands the application a received notification: remote with the payload as the
// system delivers it (a JSON object, "aps" and any keys of the sender), local with the keys
// "fireDate" (seconds since 1 January 2001, universal time), "alertBody" and "alertAction" (texts),
// each optional, no others. app resign is the application leaving the foreground (the player
// pauses and draws nothing; its frames still count) and app active its return.
//
// A line is at most 4096 bytes long (kMaxLineLength). A file with any bad line is refused as a
// whole; every bad line gets one error text naming the file, the line, the field and what was found
// there.
//
// The script may also be a named pipe that another program writes while the player runs. It is
// opened without waiting for a writer and read, without blocking, once a frame before that frame's
// events are handed out. Each line is taken once its line feed has come (a line may arrive in
// pieces, and from several writers in turn), checked as a file's line is (numbered from 1 over the
// pipe's whole life, the fingers' states and the last frame carried from line to line) and added
// behind the lines before it. A line never comes before the frame that reads it: a frame line whose
// frame has passed comes on the reading frame, and a timed line waits from the frame that received
// the line before it, as in a file. A bad line cannot refuse the run: its error text is handed to
// the caller and the line is skipped. No writer, or a writer gone, only means nothing new this
// frame; a failed read ends the pipe's reading, with one error text.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Host
{
enum class ScriptedInputKind : uint8_t
{
    kTouchBegan,
    kTouchMoved,
    kTouchEnded,
    kTouchCancelled,
    kMouseDown,
    kMouseUp,
    kMouseMove,
    kKeyDown,
    kKeyUp,
    kAcceleration,
    kKeyboardText,
    kKeyboardDone,
    kKeyboardOffscreen,
    kKeyboardFrame,
    kRemoteNotification,
    kLocalNotification,
    kAppResign,
    kAppActive,
};

struct ScriptedInputEvent
{
    // The frame that receives the event; for a timed line ("+<seconds>s") 0 until it is due.
    uint32_t frame = 0;
    // A timed line's wait: game seconds after the frame that received the line before; -1 otherwise.
    double after = -1.0;
    bool IsTimed() const { return after >= 0.0; }
    ScriptedInputKind kind = ScriptedInputKind::kTouchBegan;
    // Touches only.
    int32_t finger = 0;
    // Touches, the mouse, the accelerometer (x, y, z) and the keyboard's frame (x, y, width in z,
    // height in w).
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
    // The keyboard's text; a notification's JSON object.
    std::string text;
    // Keys only.
    int32_t keyCode = 0;
    // Where the event stands in the file, counted from 1.
    int32_t line = 0;
};

// The key code of a key name; 0 for a name that is no key. The engine's key table answers this.
using KeyNameLookup = int32_t (*)(std::string_view name);

class ScriptedInput
{
public:
    static constexpr int32_t kFingerCount = 32;
    static constexpr int32_t kMouseFinger = 0;
    // More bad lines than this are summed up in one last error text.
    static constexpr size_t kMaxErrors = 20;
    // A longer line (without its line feed) is a bad line; its text is not kept.
    static constexpr size_t kMaxLineLength = 4096;

    ScriptedInput();
    ~ScriptedInput();
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    // Reads and checks a regular file whole, or opens a named pipe to be read frame by frame (see
    // Advance); a folder or a device is refused. On failure the events are empty and errors holds
    // the reasons.
    bool Load(const std::string& path, KeyNameLookup lookup, std::vector<std::string>& errors);
    // The same for a text; fileName is only used in the error texts.
    bool Parse(std::string_view text, const std::string& fileName, KeyNameLookup lookup,
               std::vector<std::string>& errors);

    const std::vector<ScriptedInputEvent>& GetEvents() const { return m_Events; }
    // Whether there is anything to hand out, now or later: events, or a pipe still read.
    bool HasInput() const { return !m_Events.empty() || m_Pipe != nullptr; }
    // Takes the lines written to the pipe so far (errors gets one text per bad line, and one for a
    // failed read), then gives the timed lines that are due by this frame, and the frame lines
    // waiting behind them, this frame. Called once a frame before the frame's events are read,
    // with the game time the frame starts at; a frame not later than the last one given does
    // nothing.
    void Advance(uint32_t frame, double gameTime, std::vector<std::string>& errors);
    // The events of one frame, in file order; empty for a frame without events (and for the
    // events not yet given a frame).
    std::span<const ScriptedInputEvent> GetEventsOfFrame(uint32_t frame) const;
    // The frame of the last event; 0 without events.
    uint32_t GetLastFrame() const { return m_Events.empty() ? 0 : m_Events.back().frame; }

private:
    struct Pipe;

    bool Finished(bool parsed);
    void ReadPipe(std::vector<std::string>& errors);

    std::vector<ScriptedInputEvent> m_Events;
    // The named pipe being read; null for a file, or once a read failed.
    std::unique_ptr<Pipe> m_Pipe;
    // The events before m_Due have their frames; the last of them was due at m_LastDueTime (once
    // m_LastDueReached: its frame has come).
    size_t m_Due = 0;
    uint32_t m_AdvancedFrame = 0;
    double m_LastDueTime = 0.0;
    bool m_LastDueReached = true;
};
}
