/*
 * Fills the class registry, then initialises it, and only then looks up the manager class IDs;
 * cleanup undoes it.
 */
#include "tools/DataBuilder/BuilderClasses.h"

#include "Classes/RegistrationTables.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"

void RegisterBuilderClasses()
{
    RegisterAllPlayerClasses();
    Object::InitializeAllClasses();
    InitializeManagerClassIDs();
}

void CleanupBuilderClasses() { Object::CleanupAllClasses(); }
