// The dial step of the connect chain and the dial events that end it.
#include "connections/CPWNNTP.h"

#include "connections/CRas.h"
#include "foundation/Log.h"
#include "foundation/LogFormat.h"

namespace {

// Window message that carries dial events to the main window, as the main window sets it.
const UINT kRasNotify = WM_APP + 5;

const char* DialStateText(unsigned state)
{
    switch (state) {
    case RASCS_OpenPort: return "Opening port.";
    case RASCS_Authenticate: return "Authenticating";
    case RASCS_AuthRetry: return "Retrying authorization";
    case RASCS_WaitForModemReset: return "Waiting for modem reset";
    case RASCS_WaitForCallback: return "Waiting for callback";
    case RASCS_StartAuthentication: return "Starting authentication";
    case RASCS_CallbackComplete: return "Callback complete";
    case RASCS_LogonNetwork: return "Logging on to network";
    case RASCS_PasswordExpired: return "Password expired";
    default: return nullptr;
    }
}

} // namespace

void CPWNNTP::Dial()
{
    int result = g_Ras.Dial(m_DialEntry.c_str(), m_DialUser.c_str(), m_DialPassword.c_str(),
                            g_hMainWnd, kRasNotify);
    switch (result) {
    case CRas::Connected:
        MetaReturn(ResultSuccess);
        break;
    case CRas::AlreadyDialing:
        MetaCall(cmdGenericDelay10, cmdDial);
        break;
    case CRas::Pending:
        // The chain rests until OnDial hears how the dial ended; no time-out runs meanwhile.
        m_Dialing = 1;
        break;
    default:
        MetaReturn(ResultFailure);
        break;
    }
}

void CPWNNTP::OnDial(unsigned state, unsigned error)
{
    if (error != 0) {
        g_Ras.HangUp(false);
        g_Ras.SetDialing(false);
        m_Dialing = 0;
        SetState(StateClosed);
        g_Ras.ReportError(error);
        MetaReturn(ResultFailure);
        return;
    }
    if (state == RASCS_Connected) {
        g_Ras.ReportStatus("Dialer connected");
        g_Ras.SetDialing(false);
        m_Dialing = 0;
        MetaReturn(ResultSuccess);
        return;
    }
    if (state == RASCS_Disconnected) {
        Debug("%T: RAS Disconnected.  Hanging up.\n");
        g_Ras.ReportStatus("Dialer disconnected");
        SetState(StateClosed);
        g_Ras.HangUp(false);
        g_Ras.SetDialing(false);
        m_Dialing = 0;
        MetaReturn(ResultFailure);
        return;
    }
    if (const char* text = DialStateText(state))
        g_Ras.ReportStatus(text);
}

void CPWNNTP::OnDialAll(unsigned state, unsigned error)
{
    // An event may end a job whose owner then deletes its connection: the list can
    // shrink under the loop.
    for (int i = g_NNTPList.GetCount() - 1; i >= 0; --i) {
        if (i >= g_NNTPList.GetCount())
            continue;
        CPWNNTP* c = g_NNTPList.GetAt(i);
        if (c && c->m_Dialing)
            c->OnDial(state, error);
    }
}

void CPWNNTP::CloseAndHangUp()
{
    CloseSocket();
    g_Ras.HangUp(false);
    g_Ras.SetDialing(false);
    m_Dialing = 0;
}
