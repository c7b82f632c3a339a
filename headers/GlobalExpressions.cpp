/*
 * Holds the single definitions of the program-wide expression objects.
 */
#include "headers/GlobalExpressions.h"

SearchString g_HeaderFilter;
SearchString g_GlobalSearch;
SearchString g_GlobalFilter;
SearchString g_FilenameFilter;
