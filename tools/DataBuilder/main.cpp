// zentro-databuilder --content DIR --out DIR: builds the player's Data folder from the content
// folder. Exit code 0 on success; 1, after one error report, on any fault in the content.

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
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--content") == 0 && i + 1 < argc)
            content = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            output = argv[++i];
        else
        {
            std::fprintf(stderr, "usage: zentro-databuilder --content DIR --out DIR\n");
            return 1;
        }
    }
    if (content.empty() || output.empty())
    {
        std::fprintf(stderr, "usage: zentro-databuilder --content DIR --out DIR\n");
        return 1;
    }

    RegisterBuilderClasses();
    bool built = false;
    try
    {
        DataBuilder builder(content, output);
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
