/*
 * Defines the program's single hook table; its entries start out null.
 */
#include "foundation/settings/ConfigLinks.h"

ConfigLinks gConfigLinks;
