// The alert view: its layout and picture, and in a window under a virtual X server of the test's
// own (no window manager), the alert drawn inside the window and answered by the window's events
// pushed into its queue, the engine's context current again afterwards; headless, the scripted
// answers.

#include "Platform/Host/AlertView.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/GLSurface.h"
#include "Platform/Host/Host.h"
#include "Platform/Host/ScreenFile.h"
#include "Platform/Host/SyntheticWindowEvents.h"
#include "Platform/Host/VirtualDisplay.h"

namespace
{
using Host::AlertColour;

// A button's place in this list is the answer ShowAlert gives, so OK is 0 and Cancel is 1 in the
// tests below.
const std::vector<std::string> kOkCancel = {"OK", "Cancel"};
const std::string kTitle = "Purchase failed";
const std::string kMessage = "The store could not complete the purchase.";

// Compares red, green and blue and leaves alpha out. Nothing checks the bounds, so the caller must
// keep x and y inside the image.
bool Is(const std::vector<uint8_t>& image, int width, int x, int y, AlertColour colour)
{
    // Four bytes a pixel, top row first. In a 480 x 320 image the pixel (479, 319) starts at (319
    // * 480 + 479) * 4 = 614396, the last four of 614400 bytes.
    const uint8_t* pixel = &image[(static_cast<size_t>(y) * width + x) * 4];
    return pixel[0] == colour.red && pixel[1] == colour.green && pixel[2] == colour.blue;
}

// The light (text) pixels inside a rectangle.
long Inked(const std::vector<uint8_t>& image, int width, const Host::AlertRect& rect)
{
    long count = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x)
        {
            const uint8_t* pixel = &image[(static_cast<size_t>(y) * width + x) * 4];
            // The condition is a bool that adds 1 or 0; a pixel counts when its three colour
            // channels are all above 200.
            count += pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200;
        }
    return count;
}

// A home of the test's own, for the journal's alert lines.
class AlertHome
{
public:
    // The process id in the name keeps test processes running at the same time out of each other's
    // journal.
    AlertHome() : m_Folder(std::filesystem::temp_directory_path() / ("alert-view-" + std::to_string(getpid())))
    {
        // A folder left by an earlier process with the same id would bring its old journal along,
        // and the headless test compares the whole journal text.
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        Host::SetHomeFolder(m_Folder.string());
    }
    ~AlertHome() { std::filesystem::remove_all(m_Folder); }
    std::string Journal() const
    {
        // A journal that was never written fails to open and reads as an empty string, so a test
        // then fails on its comparison.
        std::ifstream in(m_Folder / "journal.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_Folder;
};

TEST(AlertLayout, TheButtonsStandSideBySideInTheBoxUnderTheWrappedTexts)
{
    struct Case
    {
        int width, height;
        std::string message;
        std::vector<std::string> buttons;
    };
    // The third message is 200 letters without a space, so wrapping cannot rely on word breaks
    // there; the fourth has spaces but a screen only 160 wide.
    const Case cases[] = {
        {480, 320, kMessage, kOkCancel},
        {480, 320, kMessage, {"OK"}},
        {1024, 768, std::string(200, 'W'), {"Rate now", "Not now", "Later"}},
        {160, 240, "a message with many words to wrap over several short lines of a narrow screen", kOkCancel},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.buttons.size()));
        const Host::AlertLayout layout = Host::LayOutAlert(c.width, c.height, kTitle, c.message, c.buttons);
        ASSERT_EQ(c.buttons.size(), layout.buttonRects.size());
        // The right margin must equal the left one exactly: in a width of 480, a box 300 wide has
        // to start at 90.
        EXPECT_EQ(c.width - layout.box.x - layout.box.width, layout.box.x) << "centred";
        EXPECT_GE(layout.box.x, 0);
        EXPECT_LE(layout.box.y + layout.box.height, c.height);
        // rfind with position 0 can match only at the start, so this is a "starts with" test. It
        // accepts a title wrapped over several lines, whose first line is just a part of it.
        EXPECT_EQ(0u, kTitle.rfind(layout.lines.at(0), 0)) << "the title first: " << layout.lines[0];
        EXPECT_GT(layout.lines.size(), 1u);
        for (size_t i = 1; i < layout.lineTops.size(); ++i)
            EXPECT_GT(layout.lineTops[i], layout.lineTops[i - 1]);
        for (size_t i = 0; i < layout.buttonRects.size(); ++i)
        {
            const Host::AlertRect& rect = layout.buttonRects[i];
            EXPECT_GE(rect.x, layout.box.x);
            EXPECT_LE(rect.x + rect.width, layout.box.x + layout.box.width);
            EXPECT_GT(rect.y, layout.lineTops.back()) << "under the texts";
            if (i > 0)
            {
                EXPECT_EQ(layout.buttonRects[i - 1].y, rect.y);
                // x + width is already the first column past the previous button, so the strict
                // comparison asks for at least one free column between them.
                EXPECT_GT(rect.x, layout.buttonRects[i - 1].x + layout.buttonRects[i - 1].width) << "apart";
            }
        }
        // The picture: the backdrop, the box, each button in its colour (the pressed one in its
        // own) with its label written on it.
        for (int pressed : {-1, 1})
        {
            const std::vector<uint8_t> image = Host::DrawAlert(layout, pressed);
            ASSERT_EQ(static_cast<size_t>(c.width) * c.height * 4, image.size());
            EXPECT_TRUE(Is(image, c.width, 0, 0, Host::kAlertBackdrop));
            // One pixel in from the corner lies inside the box yet clear of the texts and buttons;
            // the buttons are probed in the same way below.
            EXPECT_TRUE(Is(image, c.width, layout.box.x + 1, layout.box.y + 1, Host::kAlertBox));
            for (size_t i = 0; i < layout.buttonRects.size(); ++i)
            {
                const Host::AlertRect& rect = layout.buttonRects[i];
                const AlertColour look = static_cast<int>(i) == pressed ? Host::kAlertButtonPressed : Host::kAlertButton;
                EXPECT_TRUE(Is(image, c.width, rect.x + 1, rect.y + 1, look)) << c.buttons[i];
                EXPECT_GT(Inked(image, c.width, rect), 10) << c.buttons[i] << "'s label";
            }
        }
    }
}

// Over a frame the window showed, the alert dims that frame (stretched to the drawable, its rows
// bottom first) around its box instead of hiding it behind the flat backdrop; a frame too small for
// its size is not used.
TEST(AlertLayout, IsDrawnOverTheShownFrameDimmed)
{
    const Host::AlertLayout layout = Host::LayOutAlert(480, 320, kTitle, kMessage, kOkCancel);
    // A 2 x 2 frame: its bottom row red and green, its top row blue and white.
    Host::AlertBackdrop under;
    under.width = 2;
    under.height = 2;
    under.pixels = {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 250, 250, 250, 255};
    const std::vector<uint8_t> image = Host::DrawAlert(layout, -1, &under);
    // Integer arithmetic that rounds down, as the comparison is exact: a factor of 128 would turn
    // 200 into 100 and 250 into 125.
    const int dim = 200 * Host::kAlertBackdropShown / 256;
    const int white = 250 * Host::kAlertBackdropShown / 256;
    // The four corners of the picture lie outside the box, and each falls in a different pixel of
    // the stretched 2 x 2 frame, so a flipped or mirrored frame would show.
    EXPECT_TRUE(Is(image, 480, 0, 0, {0, 0, static_cast<uint8_t>(dim)})) << "top left: the frame's top row, blue";
    EXPECT_TRUE(Is(image, 480, 479, 0, {static_cast<uint8_t>(white), static_cast<uint8_t>(white), static_cast<uint8_t>(white)}));
    EXPECT_TRUE(Is(image, 480, 0, 319, {static_cast<uint8_t>(dim), 0, 0})) << "bottom left: red";
    EXPECT_TRUE(Is(image, 480, 479, 319, {0, static_cast<uint8_t>(dim), 0}));
    EXPECT_TRUE(Is(image, 480, layout.box.x + 1, layout.box.y + 1, Host::kAlertBox)) << "the box over it";
    EXPECT_TRUE(Is(image, 480, layout.buttonRects[1].x + 1, layout.buttonRects[1].y + 1, Host::kAlertButton));
    // 2 x 2 pixels need 16 bytes. With 8 left the size no longer fits, and the flat backdrop must
    // come back.
    under.pixels.resize(8);
    EXPECT_TRUE(Is(Host::DrawAlert(layout, -1, &under), 480, 0, 0, Host::kAlertBackdrop));
}

TEST(AlertHeadless, ScriptedAnswersInOrderAndTheFirstButtonWithoutOne)
{
    AlertHome home;
    Host::QueueAlertAnswer(1);
    // 7 names no button of a two-button alert: it is used up by the second call, which answers 0,
    // and leaves nothing queued for the third.
    Host::QueueAlertAnswer(7);
    EXPECT_EQ(1, Host::ShowAlert(kTitle, kMessage, kOkCancel));
    EXPECT_EQ(0, Host::ShowAlert(kTitle, kMessage, kOkCancel)) << "outside the buttons";
    EXPECT_EQ(0, Host::ShowAlert(kTitle, kMessage, {})) << "none queued";
    // One line for each alert, in call order, with the answer given and not the one queued (0 for
    // the 7). The empty button list is written as OK.
    EXPECT_EQ("Alert " + kTitle + " | " + kMessage + " | OK, Cancel -> 1\n" + "Alert " + kTitle + " | " + kMessage +
                  " | OK, Cancel -> 0\n" + "Alert " + kTitle + " | " + kMessage + " | OK -> 0\n",
              home.Journal());
}

// The parameter is the GLES version of the engine's context. The virtual display is shared by the
// suite, while every test makes its own window and context.
class AlertWindow : public testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite() { s_Display.Start("320x240x24"); }
    static void TearDownTestSuite() { s_Display.Stop(); }

    void SetUp() override
    {
        // A display that failed to start is reported here, where a fatal failure keeps the test
        // body from running without a window.
        ASSERT_TRUE(s_Display.error.empty()) << s_Display.error;
        Host::GLSurfaceConfig config;
        config.kind = Host::GLSurfaceKind::kWindow;
        config.width = 240;
        config.height = 160;
        config.windowTitle = "Alert test";
        std::string error;
        m_View = Host::GLSurface::Create(config, error);
        ASSERT_NE(nullptr, m_View) << error;
        ASSERT_TRUE(m_View->CreateContext(GetParam(), error)) << error;
        ASSERT_TRUE(m_View->MakeCurrent());
        m_View->ShowWindow();
        // SDL knows the window through the current context, so this has to follow MakeCurrent.
        m_Window = SDL_GL_GetCurrentWindow();
        ASSERT_NE(nullptr, m_Window);
        // Pumping first brings the events of showing the window into the queue, and the flush then
        // drops them, so that the alert meets the test's own events.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { m_View.reset(); }

    // A click at the middle of a rectangle of the alert's layout, in the window's points.
    void Click(const Host::AlertRect& rect)
    {
        // The layout is in drawable pixels and the events in window points, so the click lands
        // right only where the two are the same size, as on this display.
        const int x = rect.x + rect.width / 2, y = rect.y + rect.height / 2;
        // ShowAlert returns only with an answer, so the press and the release must both be in the
        // queue before it is called.
        PushMouseButton(m_Window, true, SDL_BUTTON_LEFT, x, y);
        PushMouseButton(m_Window, false, SDL_BUTTON_LEFT, x, y);
    }
    Host::AlertLayout Layout(const std::vector<std::string>& buttons) const
    {
        int width = 0, height = 0;
        // The size must be the one ShowAlert lays out for, or the clicks would miss its buttons.
        SDL_GL_GetDrawableSize(m_Window, &width, &height);
        return Host::LayOutAlert(width, height, kTitle, kMessage, buttons);
    }

    std::unique_ptr<Host::GLSurface> m_View;
    SDL_Window* m_Window = nullptr;
    static SuiteDisplay s_Display;
};

SuiteDisplay AlertWindow::s_Display;

TEST_P(AlertWindow, IsDrawnInTheWindowAndAnsweredByAClickOnAButton)
{
    AlertHome home;
    const Host::AlertLayout layout = Layout(kOkCancel);
    // A press that leaves its button answers nothing; the click on Cancel does.
    const Host::AlertRect& cancel = layout.buttonRects[1];
    // The left press on Cancel is let go in the box's corner, and the right button's release over
    // Cancel must not complete it.
    PushMouseButton(m_Window, true, SDL_BUTTON_LEFT, cancel.x + 2, cancel.y + 2);
    PushMouseButton(m_Window, false, SDL_BUTTON_LEFT, layout.box.x + 2, layout.box.y + 2);
    PushMouseButton(m_Window, false, SDL_BUTTON_RIGHT, cancel.x + 2, cancel.y + 2);
    Click(cancel);
    EXPECT_EQ(1, Host::ShowAlert(kTitle, kMessage, kOkCancel));
    EXPECT_TRUE(m_View->IsCurrent()) << "the engine's context is current again";
    // The window shows the alert as drawn (the pressed look is gone once the button is let go).
    const std::vector<uint8_t> image = Host::DrawAlert(layout, -1);
    // The expected number of box-coloured pixels comes from the drawn picture, so texts and
    // buttons covering the box are already taken off.
    long box = 0;
    for (size_t at = 0; at < image.size(); at += 4)
        box += image[at] == Host::kAlertBox.red && image[at + 1] == Host::kAlertBox.green &&
               image[at + 2] == Host::kAlertBox.blue;
    // The count covers the whole screen, so it matches only if the window is fully visible and
    // nothing else there has the box's colour.
    EXPECT_EQ(box, WaitForScreenPixels(s_Display.display->ScreenFile(), Host::kAlertBox.red, Host::kAlertBox.green,
                                       Host::kAlertBox.blue, box));
    EXPECT_NE(std::string::npos, home.Journal().find("| OK, Cancel -> 1\n"));
}

TEST_P(AlertWindow, EscapeAndAClosedWindowAnswerTheFirstButton)
{
    AlertHome home;
    // The press alone is enough; the answer is the first button, 0, and not the one labelled
    // Cancel.
    PushKey(m_Window, true, SDLK_ESCAPE);
    EXPECT_EQ(0, Host::ShowAlert(kTitle, kMessage, kOkCancel));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    PushEvent(quit);
    EXPECT_EQ(0, Host::ShowAlert(kTitle, kMessage, kOkCancel));
    bool quitLeft = false;
    SDL_Event left{};
    // Emptying the queue also keeps the quit from answering the next alert before its click does.
    while (SDL_PollEvent(&left) == 1)
        quitLeft = quitLeft || left.type == SDL_QUIT;
    EXPECT_TRUE(quitLeft) << "the quit is left for the player's loop";
    // The layout for a lone OK must equal the one ShowAlert makes from an empty list, or this
    // click would miss.
    Click(Layout({"OK"}).buttonRects.at(0));
    EXPECT_EQ(0, Host::ShowAlert(kTitle, kMessage, {})) << "the one button OK";
    EXPECT_NE(std::string::npos, home.Journal().find("| OK -> 0\n"));
}

// The versions 1 and 2 give the test names the endings GLES1 and GLES2.
INSTANTIATE_TEST_SUITE_P(BothAPIs, AlertWindow, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "GLES" + std::to_string(info.param); });
}
