#pragma once
// Connects the settings loader and saver to the parts above the foundation that keep
// their own copies of options.
// The compiled expressions themselves live with the expressions (the settings pages
// recompile them too).
#include "headers/GlobalExpressions.h"

// Fills the gConfigLinks entries whose targets exist; called before the settings load.
void WireConfigLinks();
