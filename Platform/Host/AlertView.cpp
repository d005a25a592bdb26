#include "Platform/Host/AlertView.h"

#include <SDL.h>

#include <deque>

#include "Platform/Host/Host.h"

namespace Host
{
namespace
{
std::deque<int> g_ScriptedAnswers;

int ScriptedAnswer(size_t buttonCount)
{
    if (g_ScriptedAnswers.empty())
        return 0;
    const int answer = g_ScriptedAnswers.front();
    g_ScriptedAnswers.pop_front();
    return answer >= 0 && size_t(answer) < buttonCount ? answer : 0;
}

// Blocks in SDL's own modal loop; -1 when SDL cannot show a box here.
int WindowAnswer(const std::string& title, const std::string& message, const std::vector<std::string>& buttons)
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (window == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return -1;
    std::vector<SDL_MessageBoxButtonData> data(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        data[i].flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
        data[i].buttonid = static_cast<int>(i);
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

int ShowAlert(const std::string& title, const std::string& message, const std::vector<std::string>& givenButtons)
{
    const std::vector<std::string> buttons = givenButtons.empty() ? std::vector<std::string>{"OK"} : givenButtons;
    int answer = WindowAnswer(title, message, buttons);
    if (answer < 0)
        answer = ScriptedAnswer(buttons.size());
    std::string line = "Alert " + title + " | " + message + " |";
    for (size_t i = 0; i < buttons.size(); ++i)
        line += (i == 0 ? " " : ", ") + buttons[i];
    line += " -> " + std::to_string(answer);
    AppendJournalLine(line);
    return answer;
}

void QueueAlertAnswer(int index) { g_ScriptedAnswers.push_back(index); }
}
