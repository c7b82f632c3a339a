/*
 * Runs a newsgroup list download behind a modal dialog, keeping the dialog, its connection and its
 * log in three shared pointers. Start sets them and hands the job to the connection, whose
 * callback OnNewsgroupListDone posts the result to the window. NewsgroupListDlgProc then closes
 * the dialog on success, or leaves it open with the log readable. The connection holds the log
 * pointer, so closing stops the connection first and releases the log after it.
 */
#include "dialogs/lists/NewsgroupListDialog.h"

#include <cstdlib>

#include "connections/CPWNNTP.h"
#include "dialogs/res/ListDialogIds.h"
#include "foundation/CListLog.h"
#include "foundation/DialogUtils.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"

namespace {

// The end of the job reaches the dialog as a message, so the connection is never deleted
// inside its own callback. wParam: the job's result.
const UINT kJobDone = WM_APP + 0x125;

HWND gDialog = nullptr;
CPWNNTP* gConnection = nullptr;
CListLog* gLog = nullptr;

const char* Text(const char* s) { return s ? s : ""; }

// Does nothing without a connection, so closing the dialog after a failed job, which has already
// come through here, is harmless.
void StopConnection()
{
    if (!gConnection)
        return;
    gConnection->CloseHandle();
    gConnection->CloseSocket();
    delete gConnection;
    gConnection = nullptr;
}

void ReleaseLog()
{
    delete gLog;
    gLog = nullptr;
}

void Start(HWND dialog)
{
    gDialog = dialog;
    CenterChildWindow(GetDesktopWindow(), dialog);
    ReleaseLog();
    gLog = new CListLog();
    gLog->Attach(dialog, IDC_NGL_LOG, 100);
    gLog->AddLine("Downloading master newsgroup list.");
    gLog->AddLine("(See Newsgroups tab in Settings for options.)");
    // The type only picks the log line here; GetNewsgroups receives the number and all three masks
    // whichever it is.
    int type = static_cast<int>(GetNewsgroupMaskType());
    if (type == 1)
        gLog->AddLine("Matching groups with search & filter strings.");
    else if (type == 2)
        gLog->AddLine("Matching groups with wildmat pattern.");
    else
        gLog->AddLine("Downloading ALL newsgroups.");
    gConnection = new CPWNNTP(GetDialPhoneBookEntry(), GetDialUsername(), GetDialPassword(), gLog);
    std::string target = Paths::AppendPath(ExpandPathMacros(Text(GetMasterListFolder())), "masterlist.txt");
    // The port setting is text: "119" gives 119, while a null or non-numeric one gives 0.
    int port = static_cast<int>(std::strtoul(Text(GetNewsPort()), nullptr, 10));
    gConnection->GetNewsgroups(target.c_str(), GetNewsServer(), GetUsername(), GetPassword(), type,
                               GetNewsgroupWildmatMask(), GetNewsgroupSearchMask(), GetNewsgroupFilterMask(),
                               GetDlgItem(dialog, IDC_NGL_COUNT), OnNewsgroupListDone,
                               reinterpret_cast<uintptr_t>(dialog), 0, port);
}

void Finish(HWND dialog, INT_PTR result)
{
    StopConnection();
    ReleaseLog();
    // Cleared before EndDialog, so the WM_DESTROY that follows finds nothing to release and a
    // kJobDone still in the queue is ignored.
    gDialog = nullptr;
    EndDialog(dialog, result);
}

} // namespace

bool IsNewsgroupListRunning() { return gConnection != nullptr; }

void OnNewsgroupListDone(uintptr_t value1, uintptr_t)
{
    HWND dialog = reinterpret_cast<HWND>(value1);
    int result = gConnection ? gConnection->GetLastResult() : CPWNNTP::ResultFailure;
    if (gConnection)
        gConnection->CloseHandle();
    // A dialog that is no longer the current one gets no message.
    if (dialog && dialog == gDialog)
        PostMessageA(dialog, kJobDone, static_cast<WPARAM>(result), 0);
}

INT_PTR CALLBACK NewsgroupListDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        Start(dialog);
        return TRUE;
    case kJobDone:
        if (dialog != gDialog)
            return TRUE;
        if (wParam == CPWNNTP::ResultSuccess) {
            Finish(dialog, IDOK);
        } else {
            // A refused or failed list was not stored: the user keeps the old one and
            // reads why in the log before closing.
            StopConnection();
            if (gLog)
                gLog->AddLine("The newsgroup list was not stored. The previous list is kept.");
            // Only the caption changes: the button still sends IDCANCEL, which ends the dialog
            // through Finish.
            SetDlgItemTextA(dialog, IDCANCEL, "Close");
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            Finish(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // However the dialog goes, nothing is left running or allocated.
        if (gDialog == dialog) {
            StopConnection();
            ReleaseLog();
            gDialog = nullptr;
        }
        break;
    }
    return FALSE;
}

INT_PTR OpenNewsgroupListDialog(HWND owner)
{
    // A second dialog would overwrite the shared pointers while the first still uses them.
    if (IsNewsgroupListRunning())
        return 0;
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_NEWSGROUP_LIST), owner,
                           NewsgroupListDlgProc, 0);
}
