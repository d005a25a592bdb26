#pragma once
// A virtual X server of a test's own, for the window back end's tests: started on a display
// number it picks itself, stopped (and its screen file removed) with the object.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

// An Xvfb on a display number it picks itself (-displayfd), its screen kept in a file.
class VirtualDisplay
{
public:
    // The screen's size and depth as Xvfb takes it ("320x240x24").
    explicit VirtualDisplay(std::string screen = "320x240x24") : m_Screen(std::move(screen)) {}

    bool Start(std::string& error)
    {
        char pattern[] = "/tmp/zentro-xvfb-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
        {
            error = "cannot make a folder for the screen file";
            return false;
        }
        m_Folder = pattern;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
        {
            error = "cannot make a pipe";
            return false;
        }
        const std::string fd = std::to_string(pipeEnds[1]);
        std::vector<std::string> arguments = {"Xvfb",   "-displayfd", fd,      "-screen",   "0",       m_Screen,
                                              "-fbdir", m_Folder,     "-br",   "-nolisten", "tcp",     "-noreset"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&m_Pid, "Xvfb", nullptr, nullptr, argv.data(), environ);
        close(pipeEnds[1]);
        if (spawned != 0)
        {
            close(pipeEnds[0]);
            m_Pid = 0;
            error = std::string("cannot run Xvfb: ") + std::strerror(spawned) + " (is the xvfb package installed?)";
            return false;
        }
        // Xvfb writes the display number and a newline once it accepts connections.
        std::string number;
        pollfd waitFor{pipeEnds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && poll(&waitFor, 1, 20000) > 0)
        {
            char buffer[16];
            const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
            if (got <= 0)
                break;
            number.append(buffer, static_cast<size_t>(got));
        }
        close(pipeEnds[0]);
        if (number.find('\n') == std::string::npos)
        {
            error = "Xvfb did not report a display number within 20 s";
            return false;
        }
        m_Display = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    ~VirtualDisplay()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            int status = 0;
            waitpid(m_Pid, &status, 0);
        }
        std::error_code ignored;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, ignored);
    }

    const std::string& Display() const { return m_Display; }
    std::string ScreenFile() const { return m_Folder + "/Xvfb_screen0"; }

private:
    std::string m_Screen;
    pid_t m_Pid = 0;
    std::string m_Folder;
    std::string m_Display;
};

// One virtual display for a whole test suite, made the window back end's target: Start in
// SetUpTestSuite, Stop in TearDownTestSuite; each test asserts that error is empty.
struct SuiteDisplay
{
    void Start(std::string screen)
    {
        display = new VirtualDisplay(std::move(screen));
        if (!display->Start(error))
            return;
        setenv("DISPLAY", display->Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void Stop()
    {
        delete display;
        display = nullptr;
    }

    VirtualDisplay* display = nullptr;
    std::string error;
};
