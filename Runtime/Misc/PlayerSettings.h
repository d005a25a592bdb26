#pragma once
// The project's player options: company and product name, default screen size and orientation,
// the allowed auto-rotations, display buffer formats, accelerometer frequency, rendering path and
// colour space, and the options of other target platforms that the same record carries. The
// global manager of slot 0, the first one loaded from the main data file. Main thread only.

#include <cstdint>
#include <string>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Serialize/SerializeUtility.h"

// The screen aspect ratios the player allows. Stored as "4:3", "5:4", "16:10", "16:9", "Others";
// held with the flag of the other ratios first.
struct AspectRatios
{
    bool m_Others = true;
    bool m_4_3 = true;
    bool m_5_4 = true;
    bool m_16_10 = true;
    bool m_16_9 = true;

    ZENTRO_DECLARE_TRANSFER_STRUCT(AspectRatios)
};

// Whether the graphics device can render in linear colour space. The graphics layer installs the
// query when it creates the device; without one the answer is no.
using LinearColorSpaceQuery = bool (*)();
void SetLinearColorSpaceQuery(LinearColorSpaceQuery query);

class PlayerSettings : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = ClassID::kPlayerSettings;

    PlayerSettings(MemoryLabel label, ObjectCreationMode mode);

    int32_t GetClassID() const override { return kClassID; }
    // Keeps m_RenderingPath in 0..2 and m_ActiveColorSpace in 0..1.
    void CheckConsistency() override;

    ZENTRO_DECLARE_TRANSFER()

    // The allowed-autorotation flag of orientation index 0 portrait, 1 portrait upside down,
    // 2 landscape right, 3 landscape left; any other index is reported and gives false.
    bool GetAutorotationAllowed(int32_t orientation) const;
    // The stored colour space (0 gamma, 1 linear) when the device renders in linear space, else 0.
    int32_t GetActiveColorSpace() const;

    bool GetRunInBackground() const { return runInBackground; }
    void SetRunInBackground(bool run) { runInBackground = run; }

    // 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left, 4 auto-rotation.
    int32_t GetDefaultScreenOrientation() const { return defaultScreenOrientation; }
    int32_t GetTargetDevice() const { return targetDevice; }
    int32_t GetTargetPlatform() const { return targetPlatform; }
    int32_t GetTargetResolution() const { return targetResolution; }
    // Updates per second; 0 keeps the accelerometer off.
    int32_t GetAccelerometerFrequency() const { return accelerometerFrequency; }
    const std::string& GetCompanyName() const { return companyName; }
    const std::string& GetProductName() const { return productName; }
    int32_t GetDefaultScreenWidth() const { return defaultScreenWidth; }
    int32_t GetDefaultScreenHeight() const { return defaultScreenHeight; }
    int32_t GetDefaultScreenWidthWeb() const { return defaultScreenWidthWeb; }
    int32_t GetDefaultScreenHeightWeb() const { return defaultScreenHeightWeb; }
    int32_t GetRenderingPath() const { return m_RenderingPath; }
    bool GetMTRendering() const { return m_MTRendering; }
    // Below 0: no activity indicator at start-up.
    int32_t GetIOSShowActivityIndicatorOnLoading() const { return iosShowActivityIndicatorOnLoading; }
    int32_t GetDisplayResolutionDialog() const { return displayResolutionDialog; }
    bool GetUseOSAutorotation() const { return useOSAutorotation; }
    bool GetUse32BitDisplayBuffer() const { return use32BitDisplayBuffer; }
    bool GetUse24BitDepthBuffer() const { return use24BitDepthBuffer; }
    bool GetDefaultIsFullScreen() const { return defaultIsFullScreen; }
    bool GetCaptureSingleScreen() const { return captureSingleScreen; }
    bool GetOverrideIPodMusic() const { return m_OverrideIPodMusic; }
    bool GetUsePlayerLog() const { return usePlayerLog; }
    const AspectRatios& GetSupportedAspectRatios() const { return m_SupportedAspectRatios; }
    // Above 1 the unused-asset collector logs what it unloads.
    int32_t GetDebugUnloadMode() const { return debugUnloadMode; }
    // The hosting page's URL and src value; empty in this player.
    const std::string& GetAbsoluteURL() const { return m_AbsoluteURL; }
    const std::string& GetSrcValue() const { return m_SrcValue; }

    static void RegisterClassInfo();
    // Registers the former names of the web screen size fields, so older data still loads.
    static void InitializeClass();

protected:
    ~PlayerSettings() override = default;

private:
    bool AndroidProfiler = false;
    int32_t defaultScreenOrientation = 0;
    int32_t targetDevice = 2;
    int32_t targetPlatform = 1;
    int32_t targetResolution = 0; // 0 and 2 use the screen's native scale
    int32_t accelerometerFrequency = 60;
    std::string companyName;
    std::string productName;
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    int32_t defaultScreenWidthWeb = 960;
    int32_t defaultScreenHeightWeb = 600;
    int32_t m_RenderingPath = 1;
    int32_t m_ActiveColorSpace = 0;
    bool m_MTRendering = true;
    int32_t iosShowActivityIndicatorOnLoading = -1;
    int32_t androidShowActivityIndicatorOnLoading = -1;
    int32_t displayResolutionDialog = 1;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = false;
    bool use24BitDepthBuffer = false;
    bool defaultIsFullScreen = false;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool m_OverrideIPodMusic = false; // "Override IPod Music" in the data
    bool usePlayerLog = true;
    bool xboxSkinOnGPU = true;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableSpeech = false;
    int32_t wiiHio2Usage = -1;
    int32_t wiiLoadingScreenRectPlacement = 0;
    ColorRGBAf wiiLoadingScreenBackground{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t wiiLoadingScreenPeriod = 1000;
    std::string wiiLoadingScreenFileName;
    Rectf wiiLoadingScreenRect;
    AspectRatios m_SupportedAspectRatios;
    int32_t debugUnloadMode = 0;

    // Not serialized.
    std::string m_AbsoluteURL;
    std::string m_SrcValue;
};

// The manager in slot 0; null until the main data file is loaded.
PlayerSettings* GetPlayerSettings();
// The same; the graphics device start-up uses it before the settings may be loaded.
PlayerSettings* GetPlayerSettingsPtr();
