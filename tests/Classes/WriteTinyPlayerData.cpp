// Writes a small main data file for the player's end-to-end test, before the sample data of the
// data builder exist: the global managers at local identifier slot + 1, made by the engine's own
// classes and written by the engine's own transfer.
//   WriteTinyPlayerData <path> good          every manager the player reads
//   WriteTinyPlayerData <path> wrong-input   a time manager where the input manager belongs
//   WriteTinyPlayerData <path> no-time       no time manager (the player makes a default one)
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Classes/RegistrationTables.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Serialize/SerializedFileWriter.h"

int main(int argc, char** argv)
{
    const std::string variant = argc == 3 ? argv[2] : "";
    if (variant != "good" && variant != "wrong-input" && variant != "no-time")
    {
        fprintf(stderr, "usage: %s <path> good|wrong-input|no-time\n", argv[0]);
        return 2;
    }
    RegisterAllPlayerClasses();
    Object::InitializeAllClasses();
    MessageHandler::Instance().AssignMessageIDs();
    Object::CallInitializeClass();
    MessageHandler::Instance().BuildDispatchTables();

    const bool wrongInput = variant == "wrong-input";
    std::vector<std::pair<int32_t, const char*>> managers = {
        {kPlayerSettingsSlot, "PlayerSettings"},
        {kInputManagerSlot, wrongInput ? "TimeManager" : "InputManager"},
        {kTagManagerSlot, "TagManager"},
        {kScriptMapperSlot, "ScriptMapper"},
        {kRenderManagerSlot, "RenderManager"},
        {kTimeManagerSlot, "TimeManager"},
        {kDelayedCallManagerSlot, "DelayedCallManager"},
        {kBuildSettingsSlot, "BuildSettings"},
        {kNotificationManagerSlot, "NotificationManager"},
        {kQualitySettingsSlot, "QualitySettings"},
        {kResourceManagerSlot, "ResourceManager"},
    };
    if (variant == "no-time")
        std::erase_if(managers, [](const auto& manager) { return manager.first == kTimeManagerSlot; });
    SerializedFileWriter writer;
    for (const auto& [slot, className] : managers)
    {
        Object* manager = Object::Produce(Object::ClassIDFromName(className), 0, kMemBaseObject, kCreationModeNormal);
        if (manager == nullptr)
        {
            fprintf(stderr, "cannot make %s\n", className);
            return 1;
        }
        manager->Reset();
        if (!writer.AddObject(slot + 1, *manager))
            return 1;
        Object::DestroyObject(manager);
    }
    if (!writer.WriteToFile(argv[1]))
        return 1;
    Object::CleanupAllClasses();
    return 0;
}
