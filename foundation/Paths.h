#pragma once
// Folder macros ($(MyDocuments), $(ExePath) ...), the user's special folders, and the
// path utilities the whole program shares.
#include <string>

class Paths {
public:
    // Creates the folders of a path: every component followed by "\" or "/" (a last
    // component without a separator is taken for a file name and not created). Reports
    // nothing (the log folder is created this way). False only for a null or empty path.
    static bool CreateFolderChain(const char* path);
};
