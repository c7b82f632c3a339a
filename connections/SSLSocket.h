#pragma once
// The socket the news client reads and writes through: with TLS on it runs a client
// session over memory BIOs (CAsyncConnector) between the socket and the reader, without
// TLS it passes bytes through a plain buffer. Readiness is reported by messages posted to
// the socket's own window (OnRead / OnWrite), never by calls from inside a socket event.
#include "connections/AsyncConnector.h"
#include "connections/BaseSocket.h"
#include "connections/CertificateReport.h"

#include <algorithm>
#include <string>
#include <vector>

#define WM_SSL_READREADY (WM_APP + 10)    // wParam: error, 0 for none
#define WM_SSL_WRITEREADY (WM_APP + 11)   // wParam: error, 0 for none

// The port of a server whose settings give none: NNTP, or NNTP over TLS.
int DefaultNewsPort(bool tls);

class SSLSocket : public BaseSocket, public CAsyncConnector::IConnectorCallback {
public:
    // BufferSize bounds the outgoing side. Received bytes wait in a larger buffer: on a fast
    // link each socket read event and each read-ready message costs far more than copying
    // bytes, so one event takes as much as the socket holds, up to PlainBufferSize (1 MB per
    // connection), and a reader asking for a lot gets it in few messages.
    enum { BufferSize = 32768, PlainBufferSize = 1048576 };

    SSLSocket();
    ~SSLSocket() override;

    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Resets both buffers and flags; with TLS on and no error starts the handshake for
    // the host given to Connect (sent as SNI and checked against the certificate).
    // A class that overrides it calls it before it uses the connection.
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;

    // Plain bytes are ready for Receive / the outgoing side has room again.
    virtual void OnRead(int error) = 0;
    virtual void OnWrite(int error) = 0;
    // The TLS session failed (once per session): why, and whether it was the server's
    // certificate that was refused. A reader waiting for bytes then gets OnRead(-1).
    virtual void OnTLSFailure(const std::string& reason, bool certificateRefused);

    void OnEncryptedOut(const char* bytes, int count) override;
    void OnPlainIn() override;

    // TLS for the next connection; give the context (SetContext) after creating the socket.
    void SetTLS(bool on) { m_TLSOn = on; }
    bool IsTLS() const { return m_TLSOn; }
    // Replaces the connector: with TLS on, a new client session on the context. False when
    // TLS is on and no session could be made (no context: the libraries are not loaded).
    bool SetContext(SSL_CTX* context);
    void DeleteConnector();
    CAsyncConnector* GetConnector() const { return m_Connector; }

    // Queues bytes for the peer; returns how many were taken (the caller sends the rest
    // after the next OnWrite).
    int Send(const char* bytes, int count);
    // Up to size plain bytes; 0 when none are ready, -1 on a socket error.
    int Receive(char* buffer, int size);

    // The TLS session is up: handshake finished and not failed.
    bool IsSessionReady() const;
    // Why the session failed; empty while it has not.
    std::string GetTLSError() const;
    // The certificate report for the host given to Connect (see CertificateReport.h).
    CertificateReport ReportCertificate() const;

    int GetPlainHeld() const { return m_PlainWrite - m_PlainRead; }
    // Caps how many bytes one socket read may put into the plain buffer (1 to
    // PlainBufferSize), so tests can fill it exactly with a few bytes.
    void SetPlainReadLimit(int bytes) { m_PlainLimit = std::max(1, std::min(bytes, static_cast<int>(PlainBufferSize))); }
    int GetOutgoingHeld() const { return static_cast<int>(m_Out.size() - m_OutRead); }

private:
    int FillFromSocket();
    bool MakeReadReady(int& error);
    void Flush();
    void PostRead(int error);
    void PostWrite(int error);
    void CompactPlain();
    void ClearOut();
    void NoteTLSFailure();

    std::vector<char> m_Plain;   // PlainBufferSize bytes
    std::vector<char> m_Piece;   // encrypted input on its way to the session
    int m_PlainRead = 0;
    int m_PlainWrite = 0;
    int m_PlainLimit = PlainBufferSize;
    bool m_ReadPosted = false;        // a read-ready message is on its way
    bool m_ReadErrorPosted = false;   // one carrying an error is among them
    std::vector<char> m_Out;   // encrypted output may briefly exceed BufferSize
    size_t m_OutRead = 0;
    bool m_WritePosted = false;
    CAsyncConnector* m_Connector = nullptr;
    bool m_TLSOn = false;
    bool m_SocketHasMore = false;
    bool m_FailureLogged = false;
};
