#pragma once
// Connects the settings loader and saver to the parts above the foundation that keep
// their own copies of options, and holds the program-wide compiled expressions.
#include "headers/SearchString.h"

// "gHeaderFilter", "gSearchString", "gFilterString" and "gFilenameFilter", compiled. The
// header filter is the one the downloads read (gHeaderFilterExpr), under the app's name.
extern SearchString& g_HeaderFilter;
extern SearchString g_GlobalSearch;
extern SearchString g_GlobalFilter;
extern SearchString g_FilenameFilter;

// Fills the gConfigLinks entries whose targets exist; called before the settings load.
void WireConfigLinks();
