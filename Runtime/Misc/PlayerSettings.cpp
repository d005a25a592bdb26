/*
 * Moves the player options to and from serialized data, keeps two of them in range and registers
 * the class with the object system. One Transfer template serves every kind of transfer, so the
 * order of its calls is the layout of the record. The loaded object is reached through its manager
 * slot, while the colour space it reports also depends on a query installed separately by the
 * graphics layer.
 */
#include "Runtime/Misc/PlayerSettings.h"

#include <algorithm>

#include "Runtime/BaseClasses/ObjectFactory.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
constexpr int32_t kMaximumRenderingPath = 2;
constexpr int32_t kLinearColorSpace = 1;

// While this is null, GetActiveColorSpace answers 0 whatever the settings hold.
LinearColorSpaceQuery gLinearColorSpaceQuery = nullptr;
}

void SetLinearColorSpaceQuery(LinearColorSpaceQuery query)
{
    gLinearColorSpaceQuery = query;
}

template <class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    // The stored names are not valid identifiers, so they are spelled out here. The order is that
    // of the data, with the other ratios last, although the struct holds that flag first.
    transfer.Transfer(m_4_3, "4:3");
    transfer.Transfer(m_5_4, "5:4");
    transfer.Transfer(m_16_10, "16:10");
    transfer.Transfer(m_16_9, "16:9");
    transfer.Transfer(m_Others, "Others");
    transfer.Align();
}

PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

template <class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    // The base class data comes first in the record. Adding, removing or reordering a line below
    // changes the layout, the Align calls included, as they close runs of single-byte flags and
    // texts of varying length.
    ZENTRO_TRANSFER_BASE(GlobalGameManager, transfer);
    transfer.SetVersion(2);
    TRANSFER(AndroidProfiler);
    transfer.Align();
    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    TRANSFER(targetPlatform);
    TRANSFER(targetResolution);
    TRANSFER(accelerometerFrequency);
    transfer.Align();
    TRANSFER(companyName);
    transfer.Align();
    TRANSFER(productName);
    transfer.Align();
    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    TRANSFER(m_RenderingPath);
    TRANSFER(m_ActiveColorSpace);
    TRANSFER(m_MTRendering);
    transfer.Align();
    TRANSFER(iosShowActivityIndicatorOnLoading);
    TRANSFER(androidShowActivityIndicatorOnLoading);
    TRANSFER(displayResolutionDialog);
    TRANSFER(allowedAutorotateToPortrait);
    TRANSFER(allowedAutorotateToPortraitUpsideDown);
    TRANSFER(allowedAutorotateToLandscapeRight);
    TRANSFER(allowedAutorotateToLandscapeLeft);
    TRANSFER(useOSAutorotation);
    TRANSFER(use32BitDisplayBuffer);
    TRANSFER(use24BitDepthBuffer);
    transfer.Align();
    TRANSFER(defaultIsFullScreen);
    TRANSFER(runInBackground);
    TRANSFER(captureSingleScreen);
    // The name in the data contains spaces, so it is given explicitly instead of being taken from
    // the member.
    transfer.Transfer(m_OverrideIPodMusic, "Override IPod Music");
    TRANSFER(usePlayerLog);
    TRANSFER(xboxSkinOnGPU);
    TRANSFER(xboxEnableAvatar);
    TRANSFER(xboxEnableKinect);
    TRANSFER(xboxEnableKinectAutoTracking);
    TRANSFER(xboxEnableSpeech);
    transfer.Align();
    TRANSFER(wiiHio2Usage);
    TRANSFER(wiiLoadingScreenRectPlacement);
    TRANSFER(wiiLoadingScreenBackground);
    TRANSFER(wiiLoadingScreenPeriod);
    TRANSFER(wiiLoadingScreenFileName);
    transfer.Align();
    TRANSFER(wiiLoadingScreenRect);
    TRANSFER(m_SupportedAspectRatios);
    TRANSFER(debugUnloadMode);
}
ZENTRO_IMPLEMENT_TRANSFER(PlayerSettings)

void PlayerSettings::CheckConsistency()
{
    // Out-of-range values go to the nearest bound: a stored rendering path of 5 becomes 2, and -1
    // becomes 0.
    m_RenderingPath = std::clamp(m_RenderingPath, 0, kMaximumRenderingPath);
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, kLinearColorSpace);
}

bool PlayerSettings::GetAutorotationAllowed(int32_t orientation) const
{
    switch (orientation)
    {
    case 0:
        return allowedAutorotateToPortrait;
    case 1:
        return allowedAutorotateToPortraitUpsideDown;
    case 2:
        return allowedAutorotateToLandscapeRight;
    case 3:
        return allowedAutorotateToLandscapeLeft;
    default:
        // Index 4, which the default orientation uses for auto-rotation, has no flag of its own
        // and ends here too.
        ErrorStringAt("orientation out of range", "Runtime/Misc/ProjectSettings", 219);
        return false;
    }
}

int32_t PlayerSettings::GetActiveColorSpace() const
{
    // The device is asked on every call, and the stored choice is left untouched: a stored 1 reads
    // as 0 only as long as linear rendering is unavailable.
    const bool linearSupported = gLinearColorSpaceQuery != nullptr && gLinearColorSpaceQuery();
    return linearSupported ? m_ActiveColorSpace : 0;
}

void PlayerSettings::RegisterClassInfo()
{
    // The base class must be known before a class that names it as parent is added; the check
    // avoids registering it again when another manager already did.
    if (Object::FindClassInfo(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClassInfo();
    Object::AddClassInfo(kClassID, GlobalGameManager::kClassID, "PlayerSettings",
                         static_cast<int32_t>(sizeof(PlayerSettings)), &Object::ProduceInstance<PlayerSettings>, false);
}

void PlayerSettings::InitializeClass()
{
    // Data written with the old name on the left is read into the field on the right. The
    // right-hand names must match those in Transfer, so renaming such a field means changing both
    // places.
    RegisterFieldRename("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterFieldRename("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
}

PlayerSettings* GetPlayerSettings()
{
    GameManager* manager = GetManagerSlot(kPlayerSettingsSlot);
    // The class is checked before the cast, so a manager of another class in the slot gives null
    // and not a wrongly typed pointer.
    return Object::InheritsFromClass(manager, PlayerSettings::kClassID) ? static_cast<PlayerSettings*>(manager)
                                                                        : nullptr;
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return GetPlayerSettings();
}
