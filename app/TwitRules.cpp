/*
 * Ties the global twit list to its file: LoadTwitRules sets the name that SaveTwitRules later
 * relies on, so loading must come first.
 */
#include "app/TwitRules.h"

#include "foundation/Paths.h"
#include "foundation/settings/Config.h"
#include "foundation/settings/ConfigRegistry.h"
#include "headers/SearchStringList.h"

std::string TwitRulesPath()
{
    const char* folder = GetTwitsFolder();
    return Paths::AppendPath(ExpandFolderWithSlash(folder ? folder : ""), "twits.txt");
}

bool LoadTwitRules()
{
    gTwitList.SetFileName(TwitRulesPath());
    return gTwitList.Load();
}

bool SaveTwitRules()
{
    return gTwitList.Save();
}
