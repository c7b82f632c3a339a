#pragma once
// The program-wide compiled expressions, compiled from their settings when the settings
// are loaded or a settings page applies them, and shared by the search sessions and the
// download slots (GUI thread). Until compiled each holds nothing and matches nothing.
#include "headers/SearchString.h"

// The header filter ("gHeaderFilter"): an article whose header line matches it is refused.
extern SearchString gHeaderFilterExpr;
