#include "connections/BaseSocket.h"

#include <cstring>

BaseSocket::BaseSocket()
    : m_Socket(INVALID_SOCKET),
      m_Port(0),
      m_SocketType(SOCK_STREAM),
      m_EventMask(AllEvents),
      m_hLookup(nullptr)
{
    memset(&m_RemoteAddress, 0, sizeof(m_RemoteAddress));
    memset(m_LookupBuffer, 0, sizeof(m_LookupBuffer));
    // Connections are owned by their sessions and slots: the window never deletes one.
    m_bAutoDelete = false;
    RECT empty = {0, 0, 0, 0};
    BaseWnd::Create("PWNetSocketWindow", "PWNet", 0, empty, nullptr, nullptr);
}

BaseSocket::~BaseSocket()
{
    BaseSocket::Close("", 0);
}

bool BaseSocket::IsDottedAddress(const char* text)
{
    if (!text || !*text)
        return false;
    int dots = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '.')
            ++dots;
        else if (*p < '0' || *p > '9')
            return false;
    }
    return dots == 3;
}

bool BaseSocket::Create(int localPort, int socketType, int eventMask)
{
    m_SocketType = socketType;
    m_EventMask = eventMask;
    SOCKET s = socket(AF_INET, socketType, 0);
    if (s == INVALID_SOCKET)
        return false;
    if (m_Socket != INVALID_SOCKET)
        Close("", 0);   // one socket per connection
    m_Socket = s;
    int size = ReceiveBufferSize;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size));
    if (localPort != 0) {
        sockaddr_in local;
        memset(&local, 0, sizeof(local));
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(static_cast<u_short>(localPort));
        bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    }
    SelectEvents(s, eventMask);
    return true;
}

int BaseSocket::SelectEvents(SOCKET s, int eventMask)
{
    m_EventMessage = WM_SOCKET_EVENT_FIRST + (m_EventMessage + 1 - WM_SOCKET_EVENT_FIRST) % WM_SOCKET_EVENT_COUNT;
    return WSAAsyncSelect(s, m_hWnd, m_EventMessage, eventMask);
}

bool BaseSocket::Connect(const char* host, int port)
{
    m_Host = host ? host : "";
    m_Port = port;
    if (IsDottedAddress(m_Host.c_str())) {
        memset(&m_RemoteAddress, 0, sizeof(m_RemoteAddress));
        m_RemoteAddress.sin_family = AF_INET;
        m_RemoteAddress.sin_addr.s_addr = inet_addr(m_Host.c_str());
        m_RemoteAddress.sin_port = htons(static_cast<u_short>(port));
        return ConnectRoutine();
    }
    if (m_hLookup)
        WSACancelAsyncRequest(m_hLookup);
    memset(m_LookupBuffer, 0, sizeof(m_LookupBuffer));
    m_hLookup = WSAAsyncGetHostByName(m_hWnd, WM_SOCKET_HOSTRESOLVED, m_Host.c_str(), m_LookupBuffer,
                                      sizeof(m_LookupBuffer));
    return m_hLookup != nullptr;
}

bool BaseSocket::ConnectRoutine()
{
    // The connection gets a socket of its own with the system's receive buffer: the
    // 16384 bytes of a socket made by Create would cap a download at a small TCP window.
    // Exactly one socket stays open per connection.
    // A failure here is reported by the result alone (the reason left for
    // WSAGetLastError): a caller inside Connect reports it itself, and a second report
    // through OnConnect would end its connect attempt twice.
    if (m_Socket != INVALID_SOCKET)
        Close("", 0);
    m_Socket = socket(AF_INET, m_SocketType, 0);
    if (m_Socket == INVALID_SOCKET)
        return false;
    if (SelectEvents(m_Socket, m_EventMask) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        Close("", 0);
        WSASetLastError(error);
        return false;
    }
    if (connect(m_Socket, reinterpret_cast<sockaddr*>(&m_RemoteAddress), sizeof(m_RemoteAddress)) ==
        SOCKET_ERROR) {
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            Close("", 0);
            WSASetLastError(error);
            return false;
        }
    }
    return true;
}

int BaseSocket::Close(const char* text, int flags)
{
    if (m_hLookup) {
        WSACancelAsyncRequest(m_hLookup);
        m_hLookup = nullptr;
    }
    if (m_Socket == INVALID_SOCKET)
        return 0;
    WSAAsyncSelect(m_Socket, m_hWnd, 0, 0);
    // Nothing here waits for the peer: the socket stays non-blocking and closes without
    // lingering (the system still sends what is queued). A blocking close with a linger
    // stalled the GUI thread a second per connection, and a send to a peer that reads
    // nothing more blocked it for good.
    u_long nonBlocking = 1;
    ioctlsocket(m_Socket, FIONBIO, &nonBlocking);
    linger l;
    l.l_onoff = 0;
    l.l_linger = 0;
    setsockopt(m_Socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof(l));
    if (text && *text)
        send(m_Socket, text, static_cast<int>(strlen(text)), 0);
    if (flags & CloseShutdownSend)
        shutdown(m_Socket, SD_SEND);
    if (flags & CloseDrain) {
        // What has arrived already; the drain ends where the socket would have to wait.
        char scratch[8191];
        int n;
        do {
            n = recv(m_Socket, scratch, sizeof(scratch), 0);
        } while (n != 0 && n != SOCKET_ERROR);
    }
    int result = closesocket(m_Socket);
    m_Socket = INVALID_SOCKET;
    return result;
}

void BaseSocket::OnConnect(int)
{
}

void BaseSocket::OnAccept(int)
{
}

void BaseSocket::OnReceive(int)
{
}

void BaseSocket::OnSend(int)
{
}

void BaseSocket::OnClose(int)
{
    // The field is cleared with the handle: a later Close must not close the same number
    // again, which by then may belong to another connection's socket.
    if (m_Socket != INVALID_SOCKET)
        closesocket(m_Socket);
    m_Socket = INVALID_SOCKET;
}

int BaseSocket::Send(const char* buffer, int length, int flags)
{
    return send(m_Socket, buffer, length, flags);
}

int BaseSocket::Receive(char* buffer, int length, int flags)
{
    return recv(m_Socket, buffer, length, flags);
}

bool BaseSocket::IOCtl(long command, u_long* argument)
{
    return ioctlsocket(m_Socket, command, argument) != SOCKET_ERROR;
}

bool BaseSocket::ShutDown(int how)
{
    if (m_Socket == INVALID_SOCKET)
        return true;
    return shutdown(m_Socket, how) != SOCKET_ERROR;
}

LRESULT BaseSocket::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SOCKET_HOSTRESOLVED) {
        if (!m_hLookup || reinterpret_cast<HANDLE>(wParam) != m_hLookup)
            return 0;
        m_hLookup = nullptr;
        int error = WSAGETASYNCERROR(lParam);
        const hostent* h = reinterpret_cast<const hostent*>(m_LookupBuffer);
        if (error != 0) {
            OnConnect(error);
        } else if (h->h_length == 4 && h->h_addr_list && h->h_addr_list[0]) {
            memset(&m_RemoteAddress, 0, sizeof(m_RemoteAddress));
            m_RemoteAddress.sin_family = AF_INET;
            memcpy(&m_RemoteAddress.sin_addr, h->h_addr_list[0], 4);
            m_RemoteAddress.sin_port = htons(static_cast<u_short>(m_Port));
            // No caller waits for this result: the failure goes to OnConnect.
            if (!ConnectRoutine())
                OnConnect(WSAGetLastError());
        } else {
            OnConnect(WSANO_RECOVERY);
        }
        return 0;
    }
    if (msg >= WM_SOCKET_EVENT_FIRST && msg < WM_SOCKET_EVENT_FIRST + WM_SOCKET_EVENT_COUNT) {
        SOCKET s = static_cast<SOCKET>(wParam);
        int event = WSAGETSELECTEVENT(lParam);
        int error = WSAGETSELECTERROR(lParam);
        // An event of an earlier socket: even with the same handle value it is not ours.
        if (msg != m_EventMessage || s != m_Socket || m_Socket == INVALID_SOCKET) {
            // A late event of a socket we left behind. Close already released it, so its
            // number is not closed again: it may belong to a new socket by now.
            (void)event;
            return 0;
        }
        switch (event) {
        case FD_READ: {
            u_long available = 0;
            if (ioctlsocket(m_Socket, FIONREAD, &available) == SOCKET_ERROR)
                error = WSAGetLastError();
            if (available == 0 && error == 0)
                break;
            OnReceive(error);
            break;
        }
        case FD_WRITE:
            OnSend(error);
            break;
        case FD_ACCEPT:
            OnAccept(error);
            break;
        case FD_CONNECT:
            OnConnect(error);
            break;
        case FD_CLOSE:
            OnClose(error);
            break;
        default:
            break;
        }
        return 0;
    }
    return BaseWnd::WindowProc(hWnd, msg, wParam, lParam);
}
