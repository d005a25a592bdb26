// zentro-databuilder --content DIR --out DIR [--managed DIR]: builds the player's Data folder from
// the content folder; scripts are hosted over the built Managed folder (by default the output
// folder's). Exit code 0 on success; 1, after one error report, on any fault in the content.

#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Utilities/LogAssert.h"
#include "tools/DataBuilder/BuilderClasses.h"
#include "tools/DataBuilder/ContentFile.h"
#include "tools/DataBuilder/DataBuilder.h"

int main(int argc, char** argv)
{
    std::string content;
    std::string output;
    std::string managed;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--content") == 0 && i + 1 < argc)
            content = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "--managed") == 0 && i + 1 < argc)
            managed = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: zentro-databuilder --content DIR --out DIR [--managed DIR]\n");
            return 1;
        }
    }
    if (content.empty() || output.empty())
    {
        std::fprintf(stderr, "usage: zentro-databuilder --content DIR --out DIR [--managed DIR]\n");
        return 1;
    }

    RegisterBuilderClasses();
    bool built = false;
    try
    {
        DataBuilder builder(content, output);
        builder.SetManagedFolder(managed);
        builder.Build();
        built = true;
    }
    catch (const ContentError& error)
    {
        ErrorString("Data builder: " + error.message);
    }
    CleanupBuilderClasses();
    return built ? 0 : 1;
}
