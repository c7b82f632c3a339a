#include "connections/SSLSocket.h"

#include "foundation/Log.h"

#include <algorithm>
#include <cstring>

namespace {

// Encrypted input is taken from the socket in pieces of this size, and only while the
// plain buffer is empty. Decrypted bytes that do not fit stay in the session and are
// handed over as the reader makes room, so the piece can be large and keep the number of
// socket calls per megabyte low; past this size decryption, not the socket, sets the pace.
const int kTLSReadPiece = 262144;

} // namespace

SSLSocket::SSLSocket() : m_Plain(PlainBufferSize)
{
    m_Out.reserve(BufferSize);
}

SSLSocket::~SSLSocket()
{
    DeleteConnector();
}

bool SSLSocket::SetContext(SSL_CTX* context)
{
    DeleteConnector();
    if (!m_TLSOn)
        return true;
    m_Connector = new CAsyncConnector(context, this);
    if (!m_Connector->IsValid()) {
        DeleteConnector();
        return false;
    }
    m_Connector->SetConnectState();
    return true;
}

void SSLSocket::DeleteConnector()
{
    delete m_Connector;
    m_Connector = nullptr;
    m_FailureLogged = false;
}

bool SSLSocket::IsSessionReady() const
{
    return m_Connector && m_Connector->IsHandshakeDone();
}

std::string SSLSocket::GetTLSError() const
{
    if (m_TLSOn && !m_Connector)
        return "No SSL session: " + std::string(SSLNeedsLibrariesText());
    return m_Connector ? m_Connector->GetErrorText() : std::string();
}

CertificateReport SSLSocket::ReportCertificate() const
{
    return MakeCertificateReport(m_Connector, m_Host);
}

int DefaultNewsPort(bool tls)
{
    return tls ? 563 : 119;
}

void SSLSocket::PostRead(int error)
{
    // A message still on its way needs no second one: it looks for bytes when it arrives.
    // Posting one per Receive cost a trip through the system per 32 KB read and most of a
    // download's time. An error goes out unless one is on its way already: the message on
    // its way may carry none. Only a post that failed leaves nothing on the way.
    if (m_ReadPosted && (error == 0 || m_ReadErrorPosted))
        return;
    if (!PostMessageA(m_hWnd, WM_SSL_READREADY, static_cast<WPARAM>(error), 0))
        return;
    m_ReadPosted = true;
    m_ReadErrorPosted = m_ReadErrorPosted || error != 0;
}

void SSLSocket::PostWrite(int error)
{
    if (m_WritePosted)
        return;
    m_WritePosted = true;
    PostMessageA(m_hWnd, WM_SSL_WRITEREADY, static_cast<WPARAM>(error), 0);
}

void SSLSocket::ClearOut()
{
    // Sent bytes may hold a password (AUTHINFO PASS): they are wiped, not just dropped,
    // so that no freed or reused buffer keeps them.
    if (!m_Out.empty())
        SecureZeroMemory(m_Out.data(), m_Out.size());
    m_Out.clear();
}

void SSLSocket::CompactPlain()
{
    if (m_PlainRead == m_PlainWrite) {
        m_PlainRead = m_PlainWrite = 0;
    } else if (m_PlainRead > 0 && m_PlainWrite >= m_PlainLimit) {
        memmove(m_Plain.data(), m_Plain.data() + m_PlainRead, m_PlainWrite - m_PlainRead);
        m_PlainWrite -= m_PlainRead;
        m_PlainRead = 0;
    }
}

void SSLSocket::NoteTLSFailure()
{
    if (!m_Connector || !m_Connector->HasFailed() || m_FailureLogged)
        return;
    m_FailureLogged = true;
    ErrorLogPrintf("%T: SSL connection to %s failed. %s\n", m_Host.c_str(),
                   m_Connector->GetErrorText().c_str());
    OnTLSFailure("SSL connection to " + m_Host + " failed. " + m_Connector->GetErrorText(),
                 m_Connector->IsCertificateRejected());
    // Nothing more will come through this session: a waiting reader hears it now, not
    // at its time-out.
    PostRead(-1);
}

void SSLSocket::OnTLSFailure(const std::string&, bool)
{
}

void SSLSocket::OnConnect(int error)
{
    m_PlainRead = m_PlainWrite = 0;
    ClearOut();
    m_OutRead = 0;
    m_ReadPosted = m_ReadErrorPosted = m_WritePosted = m_SocketHasMore = false;
    if (error != 0 || !m_TLSOn || !m_Connector)
        return;
    // Without the name to check the certificate against, any certificate would do: no
    // handshake at all then.
    if (!m_Connector->SetServerName(m_Host.c_str())) {
        m_Connector->Fail("The server name \"" + m_Host + "\" cannot be checked against a certificate.");
        NoteTLSFailure();
        return;
    }
    m_Connector->Connect();
    NoteTLSFailure();
}

// Reads what the socket holds into the plain buffer (through the session with TLS).
// Returns the plain bytes held afterwards, or -1 on a socket error.
int SSLSocket::FillFromSocket()
{
    if (m_TLSOn) {
        if (!m_Connector)
            return -1;   // TLS was asked for: never read the server's bytes as plain text
        if (m_Piece.empty())
            m_Piece.resize(kTLSReadPiece);
        char* piece = m_Piece.data();
        int n = BaseSocket::Receive(piece, kTLSReadPiece, 0);
        if (n == SOCKET_ERROR)
            return WSAGetLastError() == WSAEWOULDBLOCK ? GetPlainHeld() : -1;
        // A full piece means the socket very likely holds more: the next Receive reads it
        // at once instead of waiting for the socket's next read event.
        if (n == kTLSReadPiece)
            m_SocketHasMore = true;
        if (n > 0) {
            m_Connector->EncryptedIn(piece, n);
            NoteTLSFailure();
        }
        return GetPlainHeld();
    }
    CompactPlain();
    int room = std::max(m_PlainLimit - m_PlainWrite, 0);
    if (room == 0)
        return GetPlainHeld();
    int n = BaseSocket::Receive(m_Plain.data() + m_PlainWrite, room, 0);
    if (n == SOCKET_ERROR)
        return WSAGetLastError() == WSAEWOULDBLOCK ? GetPlainHeld() : -1;
    if (n == room)
        m_SocketHasMore = true;
    m_PlainWrite += n;
    return GetPlainHeld();
}

void SSLSocket::OnReceive(int error)
{
    if (error != 0) {
        OnRead(error);
        return;
    }
    if (GetPlainHeld() > 0) {
        m_SocketHasMore = true;
        return;
    }
    int held = FillFromSocket();
    if (held < 0)
        PostRead(-1);
    else if (!m_TLSOn || held > 0)
        PostRead(0);
}

// Bytes for the reader: what the buffer holds, what the session kept back, or what the
// socket holds when the last read filled the buffer. False when there are none; error
// becomes -1 when the socket failed.
bool SSLSocket::MakeReadReady(int& error)
{
    if (GetPlainHeld() == 0 && m_Connector)
        m_Connector->Resume();
    if (GetPlainHeld() == 0 && m_SocketHasMore) {
        m_SocketHasMore = false;
        if (FillFromSocket() < 0) {
            error = -1;
            return true;
        }
    }
    return GetPlainHeld() > 0;
}

int SSLSocket::Receive(char* buffer, int size)
{
    if (GetPlainHeld() == 0 && m_Connector)
        m_Connector->Resume();   // decrypted bytes the session kept back
    if (GetPlainHeld() == 0) {
        if (!m_SocketHasMore)
            return 0;
        m_SocketHasMore = false;
        if (FillFromSocket() < 0)
            return -1;
    }
    int n = std::min(size, GetPlainHeld());
    if (n <= 0)
        return 0;
    memcpy(buffer, m_Plain.data() + m_PlainRead, n);
    m_PlainRead += n;
    if (m_PlainRead == m_PlainWrite) {
        m_PlainRead = m_PlainWrite = 0;
        if (m_Connector)
            m_Connector->Resume();
    }
    // A read that filled the buffer exactly may have left nothing behind in the socket:
    // look now instead of promising the reader bytes. When the socket has none, that read
    // re-armed the socket's read event, which reports the next bytes.
    int error = 0;
    if (MakeReadReady(error))
        PostRead(error);
    return n;
}

void SSLSocket::OnPlainIn()
{
    if (!m_Connector)
        return;
    CompactPlain();
    m_PlainWrite += m_Connector->TakePlain(m_Plain.data() + m_PlainWrite, PlainBufferSize - m_PlainWrite);
}

void SSLSocket::OnEncryptedOut(const char* bytes, int count)
{
    if (m_OutRead > 0 && m_OutRead == m_Out.size()) {
        ClearOut();
        m_OutRead = 0;
    }
    m_Out.insert(m_Out.end(), bytes, bytes + count);
    Flush();
}

int SSLSocket::Send(const char* bytes, int count)
{
    if (count <= 0 || !bytes)
        return 0;
    if (m_OutRead == m_Out.size()) {
        ClearOut();
        m_OutRead = 0;
    }
    int room = BufferSize - GetOutgoingHeld();
    int taken = 0;
    if (m_TLSOn) {
        if (m_Connector && !m_Connector->HasFailed()) {
            int half = room / 2 - m_Connector->PendingPlainOut();
            taken = std::min(count, std::max(half, 0));
            if (taken > 0)
                taken = m_Connector->PlainIn(bytes, taken);
            NoteTLSFailure();
        }
    } else {
        taken = std::min(count, std::max(room, 0));
        m_Out.insert(m_Out.end(), bytes, bytes + taken);
    }
    if (taken < count)
        m_WritePosted = false;
    Flush();
    return taken;
}

void SSLSocket::Flush()
{
    while (m_OutRead < m_Out.size()) {
        int left = static_cast<int>(m_Out.size() - m_OutRead);
        int n = BaseSocket::Send(m_Out.data() + m_OutRead, left, 0);
        if (n == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                return;   // the next FD_WRITE goes on
            Close("", 0);
            ClearOut();
            m_OutRead = 0;
            break;
        }
        m_OutRead += n;
    }
    ClearOut();
    m_OutRead = 0;
    PostWrite(0);
}

void SSLSocket::OnSend(int error)
{
    if (error != 0) {
        m_WritePosted = false;
        PostWrite(error);
        return;
    }
    if (GetOutgoingHeld() == 0)
        PostWrite(0);
    Flush();
}

LRESULT SSLSocket::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SSL_READREADY) {
        m_ReadPosted = false;
        m_ReadErrorPosted = false;
        int error = static_cast<int>(wParam);
        // A message posted before the reader drained the buffer in an earlier call finds
        // nothing left: the reader is told only about bytes or errors, never about nothing.
        if (error == 0 && !MakeReadReady(error))
            return 0;
        OnRead(error);
        return 0;
    }
    if (msg == WM_SSL_WRITEREADY) {
        m_WritePosted = false;
        OnWrite(static_cast<int>(wParam));
        return 0;
    }
    return BaseSocket::WindowProc(hWnd, msg, wParam, lParam);
}
