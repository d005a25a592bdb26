/*
 * Builds the environment the resource tests run in and the serialized files they load. SetUp
 * registers the class table, starts the message system and creates the persistent manager, and
 * TearDown undoes this in an order that keeps the manager alive until the last object is gone.
 * Tests produce LinkAsset or LinkComponent based objects, fill their reference lists and pass them
 * to WriteFile. While the objects are being added to the writer, EncodingHooks replaces the
 * installed persistent hooks, so plain integers in the references turn into file and path IDs.
 */
#include "Runtime/Misc/ResourceTestSupport.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializeImplementation.h"
#include "Runtime/Serialize/SerializedFileWriter.h"

template <class TransferFunction>
void LinkAsset::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(NamedObject, transfer);
    TRANSFER(m_Links);
    // Transferred by a direct call because the flag has to go with it; the name is therefore
    // spelled out and must match the member.
    transfer.Transfer(m_Collected, "m_Collected", kCollectReferenceFlag);
}
ZENTRO_IMPLEMENT_TRANSFER(LinkAsset)

template <class TransferFunction>
void LinkComponent::Transfer(TransferFunction& transfer)
{
    ZENTRO_TRANSFER_BASE(Zentro::Component, transfer);
    TRANSFER(m_Links);
    transfer.Transfer(m_Collected, "m_Collected", kCollectReferenceFlag);
}
ZENTRO_IMPLEMENT_TRANSFER(LinkComponent)

namespace
{
// Stands in for the persistent manager while a file is written: fileID * 1000 + pathID.
class EncodingHooks : public PersistentObjectHooks
{
public:
    // Writing needs only InstanceIDToLocalIdentifier, so the loading side of the interface gives
    // empty answers.
    Object* LoadObject(int32_t) override { return nullptr; }
    Object* ReadObjectThreaded(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    int32_t LocalIdentifierToInstanceID(int32_t, int32_t) override { return 0; }
    void InstanceIDToLocalIdentifier(int32_t instanceID, int32_t& fileID, int32_t& pathID) override
    {
        // An instance ID of 2005 becomes file 2, path 5, and the null reference 0 becomes (0, 0).
        // Path IDs must stay below 1000, or they would spill into the file ID.
        fileID = instanceID / 1000;
        pathID = instanceID % 1000;
    }
};
}

void ResourceFixture::SetUp()
{
    size_t count;
    const NativeClassRegistration* natives = GetNativeClassRegistrations(count);
    // A copy, so the test classes can be appended without touching the engine's own table.
    std::vector<NativeClassRegistration> all(natives, natives + count);
    all.push_back({TestTextAsset::kClassID, &TestTextAsset::RegisterClassInfo, nullptr, nullptr});
    all.push_back({ResourceManager::kClassID, &ResourceManager::RegisterClassInfo, nullptr, nullptr});
    all.push_back({AssetBundle::kClassID, &AssetBundle::RegisterClassInfo, nullptr, nullptr});
    // The only entry added here that also passes an InitializeClass function.
    all.push_back({PlayerSettings::kClassID, &PlayerSettings::RegisterClassInfo, &PlayerSettings::InitializeClass,
                   nullptr});
    for (const NativeClassRegistration& test : std::vector<NativeClassRegistration>{
             {TestMaterial::kClassID, &TestMaterial::RegisterClassInfo, nullptr, nullptr},
             {TestTexture::kClassID, &TestTexture::RegisterClassInfo, nullptr, nullptr},
             {TestMesh::kClassID, &TestMesh::RegisterClassInfo, nullptr, nullptr},
             {TestShader::kClassID, &TestShader::RegisterClassInfo, nullptr, nullptr},
             {TestFont::kClassID, &TestFont::RegisterClassInfo, nullptr, nullptr},
             {TestTransformComponent::kClassID, &TestTransformComponent::RegisterClassInfo, nullptr, nullptr},
             {TestRenderer::kClassID, &TestRenderer::RegisterClassInfo, nullptr, nullptr},
             {TestScriptBehaviour::kClassID, &TestScriptBehaviour::RegisterClassInfo, nullptr, nullptr},
         })
        all.push_back(test);
    RegisterClassTable(all.data(), all.size());
    Object::InitializeAllClasses();
    MessageHandler& handler = MessageHandler::Instance();
    handler.AssignMessageIDs();
    Object::CallInitializeClass();
    handler.BuildDispatchTables();
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
}

void ResourceFixture::TearDown()
{
    // The slots are emptied first, so none still points to an object once the loop below destroys
    // it.
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        SetManagerSlot(slot, nullptr);
    // The objects are gathered before the first one is destroyed, so the enumeration is finished
    // by the time the set of live objects changes.
    std::vector<Object*> alive;
    Object::FindAllDerivedObjects(Object::kClassID, &alive, false);
    for (Object* object : alive)
        Object::DestroyObject(object);
    m_Created.clear();
    m_Manager.reset();
    ClassRegistryFixture::TearDown();
}

Zentro::GameObject* ResourceFixture::NewGameObject(const std::string& name, const std::vector<Object*>& components)
{
    Zentro::GameObject* gameObject = New<Zentro::GameObject>();
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    // The cast is unchecked: each object passed in must really be a Component.
    for (Object* component : components)
        gameObject->AddComponentInternal(static_cast<Zentro::Component*>(component));
    return gameObject;
}

std::string ResourceFixture::WriteFile(const std::string& name, const std::vector<std::pair<int32_t, Object*>>& objects,
                                       const std::vector<std::string>& externals)
{
    EncodingHooks encoding;
    PersistentObjectHooks* installed = GetPersistentObjectHooks();
    SetPersistentObjectHooks(&encoding);
    SerializedFileWriter writer;
    for (const std::string& external : externals)
    {
        ExternalFileReference reference;
        reference.pathName = external;
        EXPECT_NE(writer.AddExternalReference(reference), 0) << external;
    }
    for (const auto& [pathID, object] : objects)
    {
        EXPECT_TRUE(writer.AddObject(pathID, *object)) << "path ID " << pathID;
        // The caller's pointers dangle from here on. The object is gone before WriteToFile runs,
        // so AddObject must already have taken its data.
        Object::DestroyObject(object);
    }
    // The local hooks object dies with this function, so the former hooks have to be back before
    // it returns. The checks above are EXPECTs, which do not leave early and skip this.
    SetPersistentObjectHooks(installed);
    const std::string path = m_Folder.Path() + "/" + name;
    EXPECT_TRUE(writer.WriteToFile(path)) << path;
    return path;
}
