#pragma once
// The world the touch layer lives in: the engine's classes with an input manager in its slot, a
// 320 x 480 screen, the touch state of a fresh start-up, and the GUI mouse events it queues.

#include <gtest/gtest.h>

#include <vector>

#include "Classes/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/BaseClasses/ClassRegistryFixture.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputManager.h"
#include "support/EngineClasses.h"

class TouchFixture : public ClassRegistryFixture
{
protected:
    static constexpr int32_t kScreenWidth = 320;
    static constexpr int32_t kScreenHeight = 480;

    void SetUp() override
    {
        RegisterClassesWith({
            {InputManager::kClassID, &InputManager::RegisterClassInfo, nullptr, nullptr},
        });

        m_Input = Make<InputManager>(InputManager::kClassID);
        ASSERT_NE(m_Input, nullptr);
        SetManagerSlot(kInputManagerSlot, m_Input);

        CreateScreenManager();
        SetScreenManagerSize(kScreenWidth, kScreenHeight);
        SetTouchContentScale(1.0f);
        sEvents = &m_MouseEvents;
        SetEmulatedMouseEventSink(&RecordMouseEvent);
        InitInput();
    }

    void TearDown() override
    {
        ShutdownInput();
        SetEmulatedMouseEventSink(nullptr);
        sEvents = nullptr;
        SetTouchContentScale(1.0f);
        ReleaseScreenManager();
        SetManagerSlot(kInputManagerSlot, nullptr);
        ClassRegistryFixture::TearDown();
    }

    // The touches scripts see after the last frame close.
    std::vector<Touch> VisibleTouches() const
    {
        std::vector<Touch> touches;
        Touch touch;
        for (int i = 0; GetTouch(i, touch); ++i)
            touches.push_back(touch);
        EXPECT_EQ(int(touches.size()), GetActiveTouchCount());
        return touches;
    }

    // The input step of one player-loop step; the input manager then forgets this frame's edges, as
    // the end of the step does.
    void Frame()
    {
        m_Input->EndFrame();
        m_MouseEvents.clear();
        CloseTouchFrame();
    }

    InputManager* m_Input = nullptr;
    std::vector<EmulatedMouseEvent> m_MouseEvents;

private:
    static void RecordMouseEvent(const EmulatedMouseEvent& event) { sEvents->push_back(event); }
    static inline std::vector<EmulatedMouseEvent>* sEvents = nullptr;
};
