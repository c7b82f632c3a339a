// Reading and writing ".nws" post files; the format itself is UsenetArticle.cpp's.
#include "headers/UsenetArticle.h"

#include <windows.h>

#include <cstdio>

#include "foundation/FileBuf.h"
#include "foundation/Log.h"
#include "foundation/SafeSave.h"

bool UsenetArticle::Load(const std::string& path)
{
    FileBuf file;
    if (!file.Load(path.c_str())) {
        // A file that is there but cannot be read is not an empty post: the caller leaves
        // it in place and the article as it was.
        ErrorLogPrintf("%T: UsenetArticle::Load(): cannot read %s (error %d).\n", path.c_str(),
                       static_cast<int>(GetLastError()));
        return false;
    }
    UsenetArticle read;
    size_t used = read.ParsePostFile(file.GetData(), file.GetSize());
    if (used < file.GetSize()) {
        // The file itself stays as it is; only this copy of the text ends early.
        ErrorLogPrintf("%T: UsenetArticle::Load(): %s holds a NUL byte at offset %I64d; "
                       "the text after it is left out.\n",
                       path.c_str(), static_cast<long long>(used));
    }
    *this = read;
    return true;
}

bool UsenetArticle::Save(const std::string& path) const
{
    const std::string text = PostFileText();
    bool ok = SafeSave(path, [&text](FILE* f) {
        return text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
    });
    if (!ok)
        ErrorLogPrintf("%T: UsenetArticle::Save(): cannot write %s (error %d).\n", path.c_str(),
                       static_cast<int>(GetLastError()));
    return ok;
}
