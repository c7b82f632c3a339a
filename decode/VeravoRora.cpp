/*
 * Lets the user pick an article, splits its path into folder and name, and hands these to one of
 * two installed decoder calls, chosen by the extension. The picker and the decoder calls are
 * file-wide state that can be swapped. The decoder calls start out null, so until they are
 * installed a pick decodes nothing and only logs a failure.
 */
#include "decode/VeravoRora.h"

#include <commdlg.h>

#include "decode/PWTFile.h"
#include "foundation/Log.h"
#include "foundation/MessageBoxHook.h"
#include "foundation/ShellUtil.h"

namespace {

bool OpenArticleDialog(HWND owner, const char* startFolder, std::string& path)
{
    char buffer[MAX_PATH] = {};
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // The literal's own closing NUL supplies the second NUL that ends the filter list.
    ofn.lpstrFilter = "MIME\0*.TXT;*.PWT\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = sizeof buffer;
    ofn.lpstrInitialDir = startFolder;
    ofn.lpstrTitle = "Select the MIME article to decode.";
    ofn.lpstrDefExt = "TXT";
    ofn.Flags = OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Also false when the dialog itself fails, such as a path too long for the buffer; path is
    // then left untouched.
    if (!GetOpenFileNameA(&ofn)) return false;
    path = buffer;
    return true;
}

CVeravoRora::ArticlePicker g_articlePicker = &OpenArticleDialog;
MimeDecodeCalls g_mime;

} // namespace

MimeDecodeCalls SetMimeDecodeCalls(const MimeDecodeCalls& calls)
{
    MimeDecodeCalls before = g_mime;
    g_mime = calls;
    return before;
}

CVeravoRora::ArticlePicker CVeravoRora::SetArticlePicker(ArticlePicker picker)
{
    ArticlePicker before = g_articlePicker;
    // Null restores the dialog, so the pointer can be called unchecked.
    g_articlePicker = picker ? picker : &OpenArticleDialog;
    return before;
}

bool CVeravoRora::ForceDecode(HWND owner, const char* startFolder, const char* outputFolder)
{
    std::string path;
    if (!g_articlePicker(owner, startFolder ? startFolder : "", path)) return false;
    // The folder keeps its trailing separator: "C:\in\a.txt" gives "C:\in\" and "a.txt".
    size_t cut = path.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const char* output = outputFolder ? outputFolder : "";

    HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    uint32_t error = 0;
    bool decoded = false;
    // The length test keeps the subtraction from wrapping on names shorter than the extension.
    if (name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".PWT") == 0) {
        // One part of a stored set stands for the whole set.
        std::string setFolder, setName;
        int part = 1, total = 1;
        PWTFile::ParseName(path.c_str(), &setFolder, &setName, &part, &total);
        if (g_mime.DecodeArticle)
            decoded = g_mime.DecodeArticle(setName.c_str(), total, folder.c_str(), output, true, &error);
    } else if (g_mime.DecodeFile) {
        decoded = g_mime.DecodeFile(name.c_str(), folder.c_str(), output, &error);
    }
    SetCursor(before);
    if (!decoded) ErrorLogPrintf("%T: CDocotorMime::ForceDecode: MIMEDecoder failed to decode file.\n");
    // The question depends on the error code, not on decoded, so a file written with errors raises
    // it too.
    if (error != 0 &&
        PWMessageBox(owner,
                     "An error occured while decoding.  The file may not have decoded properly.  Would you like to "
                     "view errorlog.txt?",
                     "Dr. Partwell - Error", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES)
        OpenWithShell((GetLogFolderPath() + "errorlog.txt").c_str());
    return true;
}
