#pragma once
// Captures what the engine prints on standard output while the object lives.

#include <gtest/gtest.h>

#include <string>

class ConsoleCapture
{
public:
    ConsoleCapture() { testing::internal::CaptureStdout(); }
    ~ConsoleCapture()
    {
        if (!m_Taken)
            testing::internal::GetCapturedStdout();
    }
    std::string Take()
    {
        m_Taken = true;
        return testing::internal::GetCapturedStdout();
    }

private:
    bool m_Taken = false;
};
