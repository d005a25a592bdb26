/*
 * Registers the static modules, logs their table's address and returns PlayerMain's result as the
 * exit code.
 */
#include <cstdio>

#include "Classes/AppController.h"
#include "Classes/RegistrationTables.h"

int main(int argc, char** argv)
{
    const char* const* modules = RegisterStaticModules();
    printf("-> registered mono modules %p\n", static_cast<const void*>(modules));
    fflush(stdout);
    return PlayerMain(argc, argv);
}
