/*
 * Lays out, paints and runs a modal alert, and turns the player's input into a button index.
 * ShowAlert tries three sources of an answer in order: the alert painted into the current SDL
 * window, SDL's message box, then the queue of scripted answers; a result of -1 passes control to
 * the next. The painted path is a loop in which LayOutAlert computes rectangles, DrawAlert turns
 * them into pixels, a Presenter shows them, and mouse hits are tested against the same rectangles.
 * ShowStartFailure reuses the first two sources on a temporary window. The scripted answers and
 * the backdrop reader are file-wide state that outlives a single alert.
 */
#include "Platform/Host/AlertView.h"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "AlertViewFont.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/WindowPresenter.h"

namespace Host
{
namespace
{
// Filled at the back by QueueAlertAnswer and emptied from the front, one entry for each alert that
// reaches ScriptedAnswer. Alerts answered in a window leave it untouched.
std::deque<int> g_ScriptedAnswers;
std::function<bool(AlertBackdrop&)> g_BackdropReader;

// Takes the oldest queued answer and never returns a negative number, so ShowAlert's chain of
// fallbacks ends here. An index outside the buttons is still removed from the queue and becomes 0:
// with two buttons, a queued 2 answers 0 and the next alert sees the entry after it.
int ScriptedAnswer(size_t buttonCount)
{
    if (g_ScriptedAnswers.empty())
        return 0;
    const int answer = g_ScriptedAnswers.front();
    g_ScriptedAnswers.pop_front();
    return answer >= 0 && size_t(answer) < buttonCount ? answer : 0;
}

// The box's widest size, its margin from the drawable's edges, its padding and the gaps between
// its parts, in pixels.
constexpr int kBoxWidth = 360;
constexpr int kMargin = 12;
constexpr int kPadding = 14;
constexpr int kGap = 10;
constexpr int kButtonHeight = 30;
constexpr int kButtonGap = 10;

// Works on single bytes, so a character stored as several bytes is measured byte by byte. A byte
// outside the font's range gets the width of '?', the same glyph Image::Text draws for it; the two
// must agree or wrapping and centring would drift from what is painted.
int CharacterWidth(char c)
{
    const int code = static_cast<unsigned char>(c);
    return code >= AlertFont::kFirst && code <= AlertFont::kLast ? AlertFont::kCells[code - AlertFont::kFirst].width
                                                                 : AlertFont::kCells['?' - AlertFont::kFirst].width;
}

int TextWidth(const std::string& text)
{
    int width = 0;
    for (char c : text)
        width += CharacterWidth(c);
    return width;
}

// The text's lines within width: broken at blanks, a word wider than a line broken where it
// meets the edge; its own line breaks kept.
std::vector<std::string> Wrap(const std::string& text, int width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size())
    {
        // The find returns npos when no line break is left, and min turns that into the end of the
        // text. Because the outer loop runs while start <= size, a text ending in a line break
        // yields one more, empty, line.
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string line;
        size_t at = start;
        while (at < end)
        {
            const size_t blank = std::min(text.find(' ', at), end);
            std::string word = text.substr(at, blank - at);
            // An empty line takes the word without a blank in front, so blanks at the start of a
            // line vanish, while repeated blanks inside a line are kept as empty words.
            const std::string joined = line.empty() ? word : line + " " + word;
            if (TextWidth(joined) <= width)
                line = joined;
            else
            {
                if (!line.empty())
                    lines.push_back(line);
                line.clear();
                // The word did not fit behind the line, so it starts a new one, and pieces are cut
                // off while it is still too wide by itself. The last piece stays in line, so that
                // following words can join it.
                while (TextWidth(word) > width && word.size() > 1)
                {
                    // Starting at one character guarantees progress even where a single glyph is
                    // wider than the line; with 0 the loop would erase nothing and never end.
                    size_t fits = 1;
                    while (fits < word.size() && TextWidth(word.substr(0, fits + 1)) <= width)
                        ++fits;
                    lines.push_back(word.substr(0, fits));
                    word.erase(0, fits);
                }
                line = word;
            }
            at = blank + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A canvas of four bytes per pixel (red, green, blue, alpha), top row first. Both drawing methods
// clip to its edges, so callers may pass rectangles or text that reach outside it.
struct Image
{
    int width, height;
    std::vector<uint8_t> pixels;

    void Fill(const AlertRect& rect, AlertColour colour)
    {
        // The limits are clamped before the loops, so a rectangle partly or wholly outside costs
        // nothing and writes nothing out of bounds.
        for (int y = std::max(0, rect.y); y < std::min(height, rect.y + rect.height); ++y)
            for (int x = std::max(0, rect.x); x < std::min(width, rect.x + rect.width); ++x)
            {
                uint8_t* pixel = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                pixel[0] = colour.red;
                pixel[1] = colour.green;
                pixel[2] = colour.blue;
                pixel[3] = 255;
            }
    }

    // The text with its top left at (x, y), each pixel blended by the glyph's coverage.
    void Text(const std::string& text, int x, int y, AlertColour colour)
    {
        for (char c : text)
        {
            const int code = static_cast<unsigned char>(c);
            const auto& cell = AlertFont::kCells[(code >= AlertFont::kFirst && code <= AlertFont::kLast ? code : '?') -
                                                 AlertFont::kFirst];
            for (int row = 0; row < AlertFont::kLineHeight; ++row)
                for (int column = 0; column < cell.width; ++column)
                {
                    const int px = x + column, py = y + row;
                    // Coverage is stored row by row for each glyph with the glyph's own width as
                    // the row length, so the index must use cell.width and not a fixed cell size.
                    const int cover = AlertFont::kCoverage[cell.offset + row * cell.width + column];
                    if (cover == 0 || px < 0 || py < 0 || px >= width || py >= height)
                        continue;
                    uint8_t* pixel = &pixels[(static_cast<size_t>(py) * width + px) * 4];
                    const uint8_t ink[] = {colour.red, colour.green, colour.blue};
                    // A weighted mean in integers: white ink 255 over a box value of 44 at
                    // coverage 128 gives (255 * 128 + 44 * 127) / 255 = 149. Alpha is not touched
                    // and keeps the 255 that Fill wrote.
                    for (int i = 0; i < 3; ++i)
                        pixel[i] = static_cast<uint8_t>((ink[i] * cover + pixel[i] * (255 - cover)) / 255);
                }
            x += cell.width;
        }
    }
};

// Draws the alert into the window through a context of its own and answers it from the window's
// events; -1 when it cannot draw there.
int WindowAnswer(const std::string& title, const std::string& message, const std::vector<std::string>& buttons)
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext engineContext = SDL_GL_GetCurrentContext();
    if (window == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return -1;
    // The frame the window shows, read before the alert's own context draws over it.
    AlertBackdrop under;
    const bool underRead = g_BackdropReader && g_BackdropReader(under);
    Presenter presenter;
    std::string error;
    const bool created = presenter.Create(window, error);
    // The engine's context is made current again whether or not the creation worked, so every way
    // out of this function leaves the caller with the context it came with.
    SDL_GL_MakeCurrent(window, engineContext);
    if (!created)
        return -1;
    // pressed is the button held down at the moment, answer the final choice; both use -1 for
    // none, and the loop runs until answer is set.
    int pressed = -1, answer = -1;
    bool quit = false, dirty = true;
    AlertLayout layout;
    while (answer < 0)
    {
        int width = 0, height = 0, windowWidth = 0, windowHeight = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        // The size is compared on each pass as well as the dirty flag, so a changed drawable gets
        // a new layout even if no event announced it. The layout is kept between passes because
        // the hit test below needs the rectangles that are on the screen.
        if (dirty || width != layout.width || height != layout.height)
        {
            layout = LayOutAlert(width, height, title, message, buttons);
            // The presenter takes the bottom row first.
            std::vector<uint8_t> image = DrawAlert(layout, pressed, underRead ? &under : nullptr);
            const size_t row = static_cast<size_t>(width) * 4;
            // Swaps row y with row height - 1 - y up to the middle. With 5 rows, 0 and 4 then 1
            // and 3 change places, and row 2 stays where it is.
            for (int y = 0; y < height / 2; ++y)
                std::swap_ranges(image.begin() + y * row, image.begin() + (y + 1) * row, image.end() - (y + 1) * row);
            const bool drawn = presenter.Draw(window, image.data(), width, height);
            SDL_GL_MakeCurrent(window, engineContext);
            if (!drawn)
                return -1;
            dirty = false;
        }
        SDL_Event event;
        // The wait ends after 100 ms at the latest, so the size check above runs about ten times a
        // second while nothing happens. No event means nothing to handle, and event must not be
        // read then.
        if (SDL_WaitEventTimeout(&event, 100) == 0)
            continue;
        // A pointer position in the window's points, as drawable pixels.
        auto hit = [&](int x, int y) {
            // Mouse events come in window points, while the layout is in drawable pixels, and the
            // two differ on high-density screens. In a window 480 points wide with a drawable of
            // 960 pixels, x = 100 becomes 200.
            const int px = windowWidth > 0 ? x * width / windowWidth : x, py = windowHeight > 0 ? y * height / windowHeight : y;
            for (size_t i = 0; i < layout.buttonRects.size(); ++i)
                if (layout.buttonRects[i].Contains(px, py))
                    return static_cast<int>(i);
            return -1;
        };
        switch (event.type)
        {
            case SDL_QUIT:
                quit = true;
                // Sets the answer to end the loop; the quit itself is put back into the queue only
                // after the loop, since taking the event removed it.
                answer = 0;
                break;
            case SDL_WINDOWEVENT:
                // The window may have been uncovered or restored, which can lose its contents, so
                // the alert is painted again.
                dirty = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT)
                {
                    pressed = hit(event.button.x, event.button.y);
                    dirty = true;
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT)
                {
                    // A click counts only when the button is released over the rectangle where it
                    // went down. Dragging off before the release cancels it, and a press outside
                    // the buttons left pressed at -1.
                    if (pressed >= 0 && hit(event.button.x, event.button.y) == pressed)
                        answer = pressed;
                    pressed = -1;
                    dirty = true;
                }
                break;
            case SDL_KEYDOWN:
                if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_RETURN ||
                    event.key.keysym.sym == SDLK_KP_ENTER)
                    answer = 0;
                break;
            default:
                break;
        }
    }
    // The player's loop ends on the quit as it would have without the alert.
    if (quit)
    {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
    return answer;
}

// SDL's own message box, where the alert cannot draw in the window; -1 when SDL cannot show one.
int MessageBoxAnswer(const std::string& title, const std::string& message, const std::vector<std::string>& buttons)
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (window == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return -1;
    std::vector<SDL_MessageBoxButtonData> data(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // Gives the Escape key to the first button, in keeping with the drawn alert, where Escape
        // also answers 0.
        data[i].flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
        data[i].buttonid = static_cast<int>(i);
        // SDL gets bare pointers into the caller's strings and into data, so both must stay alive
        // and unchanged until SDL_ShowMessageBox returns.
        data[i].text = buttons[i].c_str();
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = window;
    box.title = title.c_str();
    box.message = message.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return -1;
    // Closing the box without a button reports -1: the cancel button, as on the device.
    return pressed >= 0 && size_t(pressed) < buttons.size() ? pressed : 0;
}
}

// Pure arithmetic without SDL, so it can run for any size. lines and lineTops run in parallel, as
// do buttons and buttonRects, and an index into buttonRects is the answer the alert returns.
AlertLayout LayOutAlert(int width, int height, const std::string& title, const std::string& message,
                        const std::vector<std::string>& buttons)
{
    AlertLayout layout;
    layout.width = width;
    layout.height = height;
    layout.buttons = buttons;
    // A drawable 480 wide gives the full 360, and one 320 wide gives 320 - 24 = 296. The clamp to
    // 0, and to 1 for the inner width, keeps tiny windows from producing negative sizes.
    layout.box.width = std::max(0, std::min(kBoxWidth, width - 2 * kMargin));
    const int inner = std::max(1, layout.box.width - 2 * kPadding);
    std::vector<std::string> titleLines = title.empty() ? std::vector<std::string>{} : Wrap(title, inner);
    std::vector<std::string> messageLines = message.empty() ? std::vector<std::string>{} : Wrap(message, inner);
    layout.titleLines = titleLines.size();
    layout.lines = titleLines;
    layout.lines.insert(layout.lines.end(), messageLines.begin(), messageLines.end());
    const int between = !titleLines.empty() && !messageLines.empty() ? kGap : 0;
    const int texts = static_cast<int>(layout.lines.size()) * AlertFont::kLineHeight + between;
    // Must add up the same parts that the line tops and button rectangles below are placed by.
    // Without any text the gap falls away and the height is 14 + 30 + 14 = 58.
    layout.box.height = kPadding + texts + (layout.lines.empty() ? 0 : kGap) + kButtonHeight + kPadding;
    layout.box.x = (width - layout.box.width) / 2;
    // A box taller than the drawable starts at the top edge, so its title stays visible and the
    // lower end is cut.
    layout.box.y = std::max(0, (height - layout.box.height) / 2);
    int top = layout.box.y + kPadding;
    for (size_t i = 0; i < layout.lines.size(); ++i)
    {
        if (i == layout.titleLines && i > 0)
            top += between;
        layout.lineTops.push_back(top);
        top += AlertFont::kLineHeight;
    }
    // Counts at least one button so that the division below is defined for an empty list.
    const int count = static_cast<int>(std::max<size_t>(1, buttons.size()));
    // Equal shares of the inner width after the gaps. Two buttons in a box 360 wide get (332 - 10)
    // / 2 = 161 pixels each; with the box at x = 60 they start at 74 and 245, and the second ends
    // at 406, just inside the right padding.
    const int buttonWidth = std::max(1, (inner - (count - 1) * kButtonGap) / count);
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i)
        layout.buttonRects.push_back({layout.box.x + kPadding + i * (buttonWidth + kButtonGap),
                                      layout.box.y + layout.box.height - kPadding - kButtonHeight, buttonWidth,
                                      kButtonHeight});
    return layout;
}

void SetAlertBackdropReader(std::function<bool(AlertBackdrop&)> reader)
{
    // Replaces any earlier reader. It is called later, once for each alert drawn in a window, so
    // whatever the function captures must live until it is replaced.
    g_BackdropReader = std::move(reader);
}

std::vector<uint8_t> DrawAlert(const AlertLayout& layout, int pressed, const AlertBackdrop* under)
{
    Image image{layout.width, layout.height, std::vector<uint8_t>(static_cast<size_t>(layout.width) * layout.height * 4)};
    image.Fill({0, 0, layout.width, layout.height}, kAlertBackdrop);
    // A frame with an empty size or too few pixels is ignored and the plain colour filled above
    // remains, so the copy below never reads past the buffer.
    const bool usable = under != nullptr && under->width > 0 && under->height > 0 &&
                        under->pixels.size() >= static_cast<size_t>(under->width) * under->height * 4;
    if (usable)
    {
        // The frame dimmed, each pixel of the layout from its nearest one of the frame (whose rows
        // run bottom first).
        for (int y = 0; y < layout.height; ++y)
        {
            // Row 0 of the layout is the top and reads the last row of the frame. With a frame 320
            // high and a layout 640 high, y = 0 reads row 319 and y = 639 reads row 0.
            const int fromY = under->height - 1 - static_cast<int>(static_cast<long>(y) * under->height / layout.height);
            for (int x = 0; x < layout.width; ++x)
            {
                const int fromX = static_cast<int>(static_cast<long>(x) * under->width / layout.width);
                const uint8_t* from = &under->pixels[(static_cast<size_t>(fromY) * under->width + fromX) * 4];
                uint8_t* to = &image.pixels[(static_cast<size_t>(y) * layout.width + x) * 4];
                // Keeps 110/256 of each colour: a value of 200 becomes 85.
                for (int i = 0; i < 3; ++i)
                    to[i] = static_cast<uint8_t>(from[i] * kAlertBackdropShown / 256);
                to[3] = 255;
            }
        }
    }
    image.Fill(layout.box, kAlertBox);
    // Each line centred in the box.
    for (size_t i = 0; i < layout.lines.size(); ++i)
        image.Text(layout.lines[i], layout.box.x + (layout.box.width - TextWidth(layout.lines[i])) / 2, layout.lineTops[i],
                   kAlertText);
    for (size_t i = 0; i < layout.buttonRects.size(); ++i)
    {
        const AlertRect& rect = layout.buttonRects[i];
        image.Fill(rect, static_cast<int>(i) == pressed ? kAlertButtonPressed : kAlertButton);
        // A label wider than its button is cut to it.
        std::string label = layout.buttons[i];
        // The 4 pixels leave at least 2 free on each side. On a very narrow button the label may
        // shrink to nothing, which draws no text.
        while (!label.empty() && TextWidth(label) > rect.width - 4)
            label.pop_back();
        image.Text(label, rect.x + (rect.width - TextWidth(label)) / 2, rect.y + (rect.height - AlertFont::kLineHeight) / 2,
                   kAlertText);
    }
    // The pixels are a member of a local object, which a plain return would copy; the move hands
    // over the buffer instead.
    return std::move(image.pixels);
}

int ShowAlert(const std::string& title, const std::string& message, const std::vector<std::string>& givenButtons)
{
    // From here on there is at least one button, so an answer of 0 always names an existing one.
    const std::vector<std::string> buttons = givenButtons.empty() ? std::vector<std::string>{"OK"} : givenButtons;
    int answer = WindowAnswer(title, message, buttons);
    if (answer < 0)
        answer = MessageBoxAnswer(title, message, buttons);
    if (answer < 0)
        answer = ScriptedAnswer(buttons.size());
    std::string line = "Alert " + title + " | " + message + " |";
    for (size_t i = 0; i < buttons.size(); ++i)
        line += (i == 0 ? " " : ", ") + buttons[i];
    line += " -> " + std::to_string(answer);
    AppendJournalLine(line);
    return answer;
}

// Calls the two window-based sources directly instead of ShowAlert, so it neither uses up a
// scripted answer nor writes to the journal.
bool ShowStartFailure(const std::string& title, const std::string& message, bool windowed)
{
    if (!windowed)
        return false;
    // Remembers whether video was running already, so that the function shuts down only what it
    // started itself.
    const bool videoWasUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!videoWasUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // A window of the alert's own, drawn as the alert draws in the game's; SDL's message box on it
    // where it takes no drawing context.
    constexpr int kWidth = 480, kHeight = 320;
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = nullptr;
    if (window != nullptr)
    {
        // SDL reads the context attributes when it creates a context, so they have to be set
        // before the next call.
        SetContextAttributes(2, 0);
        context = SDL_GL_CreateContext(window);
    }
    int answer = -1;
    const std::vector<std::string> buttons{"OK"};
    if (context != nullptr && SDL_GL_MakeCurrent(window, context) == 0)
        answer = WindowAnswer(title, message, buttons);
    if (answer < 0 && window != nullptr)
        answer = MessageBoxAnswer(title, message, buttons);
    if (context != nullptr)
    {
        // Torn down in reverse order of creation: the context is released, then deleted, and only
        // then its window destroyed.
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
    }
    if (window != nullptr)
        SDL_DestroyWindow(window);
    if (!videoWasUp)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return answer >= 0;
}

// The index is stored unchecked, because the number of buttons is known only when the alert is
// shown; ScriptedAnswer checks it then.
void QueueAlertAnswer(int index) { g_ScriptedAnswers.push_back(index); }
}
