#pragma once
// The program-wide compiled expressions, compiled from their settings when the settings
// are loaded or a settings page applies them, and shared by the search sessions and the
// download slots (GUI thread). Until compiled each holds nothing and matches nothing.
#include "headers/SearchString.h"

// The header filter ("gHeaderFilter"): an article whose header line matches it is refused.
extern SearchString g_HeaderFilter;
// The global search ("gSearchString") and global filter ("gFilterString") of every search.
extern SearchString g_GlobalSearch;
extern SearchString g_GlobalFilter;
// The file-name filter ("gFilenameFilter") over decoded names.
extern SearchString g_FilenameFilter;
