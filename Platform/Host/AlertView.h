#pragma once
// A modal alert with a title, a message and one or more buttons, as the handheld's alert view
// shows one. In a window it is drawn inside the game's window, over the frame the window showed,
// dimmed (a dark backdrop where there is none): a box with the title, the message (wrapped) and a
// row of buttons, answered by a click on a button (Escape
// and Return answer the first); the call blocks until then, drawing and reading the window's
// events itself, and runs no frame of the player. It needs no window manager: nothing but the
// game's own window is drawn. A closed window (SDL_QUIT) answers the first button and leaves the
// quit for the player's loop. Should the window take no drawing context of the alert's own, an SDL
// message box is shown instead. Headless, the answer is scripted: the oldest answer queued with
// QueueAlertAnswer, else 0 (the first button, as when the alert goes away without a press). Every
// alert writes one journal line (Host::AppendJournalLine): "Alert <title> | <message> | <button>,
// <button>... -> <answer>". Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Host
{
// A frame the alert is drawn over: RGBA pixels, bottom row first, as OpenGL reads them.
struct AlertBackdrop
{
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
// The window back end hands the alert the frame it presented last through this reader, called
// with the engine's context current; false when it has none. An empty reader (the default, and
// headless) leaves the alert the plain dark backdrop.
void SetAlertBackdropReader(std::function<bool(AlertBackdrop&)> reader);

// Shows the alert and returns the index of the pressed button (0 for the first). An empty button
// list is shown as the one button "OK".
int ShowAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons);
// Why the player cannot start, for a player that would run in a window: its own window does not
// exist yet, and a player started from a desktop has no standard error anyone reads. The alert is
// drawn in a window of its own (SDL's message box where it takes no drawing context) with one
// button, OK, and answered as in the game's window; no journal line is written (the home may be
// another player's). Headless nothing is shown. Returns once it is answered; false when nothing
// could be shown.
bool ShowStartFailure(const std::string& title, const std::string& message, bool windowed);
// The next headless alert answers with this index (queued in order; an index outside the buttons
// counts as 0).
void QueueAlertAnswer(int index);

// Where the alert's parts stand on a drawable of the given size, in pixels from its top left.
struct AlertRect
{
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};
struct AlertLayout
{
    int width = 0, height = 0;
    AlertRect box;
    // The title's and the message's lines, each line's top.
    std::vector<std::string> lines;
    std::vector<int> lineTops;
    size_t titleLines = 0;
    std::vector<std::string> buttons;
    std::vector<AlertRect> buttonRects;
};
AlertLayout LayOutAlert(int width, int height, const std::string& title, const std::string& message,
                        const std::vector<std::string>& buttons);
// The alert as RGBA pixels, top row first, with the button at pressed (-1 for none) in its pressed
// look, over the backdrop frame dimmed (scaled to the layout's size) or, without one, over the dark
// backdrop colour.
std::vector<uint8_t> DrawAlert(const AlertLayout& layout, int pressed, const AlertBackdrop* under = nullptr);
// How much of a backdrop frame's colour shows under the alert, in 256ths.
inline constexpr int kAlertBackdropShown = 110;
// The colours DrawAlert uses (red, green, blue).
struct AlertColour
{
    uint8_t red, green, blue;
};
inline constexpr AlertColour kAlertBackdrop{16, 16, 24};
inline constexpr AlertColour kAlertBox{44, 52, 84};
inline constexpr AlertColour kAlertButton{60, 160, 200};
inline constexpr AlertColour kAlertButtonPressed{30, 90, 120};
inline constexpr AlertColour kAlertText{255, 255, 255};
}
