// The file side of the master list: reading "masterlist.txt" through FileBuf.
#include "foundation/FileBuf.h"
#include "headers/MasterList.h"

bool MasterList::Load(const char* path)
{
    m_names.clear();
    m_filtered.clear();
    FileBuf file;
    if (path == nullptr || !file.Load(path))
        return false;
    SetText(file.GetData(), file.GetSize());
    return true;
}
