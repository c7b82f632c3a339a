#pragma once
// The program's TCP client socket: a non-blocking Winsock socket whose events arrive as
// messages to its own hidden window, with asynchronous host-name lookup. Each socket
// event becomes a call of one of the virtual notifications; everything runs on the thread
// that created the object, and only Close may block (for its one-second linger).
#include <winsock2.h>
#include "foundation/BaseWnd.h"

#include <string>

#define WM_SOCKET_HOSTRESOLVED (WM_APP + 0)   // wParam lookup handle, HIWORD(lParam) error
#define WM_SOCKET_EVENT (WM_APP + 1)          // wParam socket, LOWORD event, HIWORD error

class BaseSocket : public BaseWnd {
public:
    enum { LookupBufferSize = 1024, ReceiveBufferSize = 16384, AllEvents = 63 };
    enum { CloseShutdownSend = 1, CloseDrain = 2 };

    BaseSocket();
    ~BaseSocket() override;

    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Sends the text (when not empty) and closes the socket; flag CloseShutdownSend shuts
    // the sending side first, CloseDrain reads until the peer is done. Cancels a pending
    // lookup. Returns closesocket's result, 0 when no socket is open.
    virtual int Close(const char* text, int flags);
    // Notifications, each with the Winsock error of the event (0 = success). OnClose
    // closes the handle and forgets it; the others do nothing here.
    virtual void OnConnect(int error);
    virtual void OnAccept(int error);
    virtual void OnReceive(int error);
    virtual void OnSend(int error);
    virtual void OnClose(int error);

    // Opens the socket ahead of Connect, with a 16384-byte receive buffer, bound to the
    // local port when not 0, registered for the events. Connect then uses this socket.
    bool Create(int localPort, int socketType, int eventMask);
    // A dotted IPv4 address connects at once; a name is looked up first (the connect
    // follows when the answer arrives). False when nothing could be started; failures
    // after that arrive through OnConnect.
    bool Connect(const char* host, int port);
    int Send(const char* buffer, int length, int flags);
    int Receive(char* buffer, int length, int flags);
    bool IOCtl(long command, u_long* argument);
    // True when no socket is open.
    bool ShutDown(int how);

    SOCKET GetSocket() const { return m_Socket; }
    const std::string& GetHost() const { return m_Host; }
    int GetPort() const { return m_Port; }
    bool IsLookupPending() const { return m_hLookup != nullptr; }

    // Not empty, only digits and dots, exactly three dots.
    static bool IsDottedAddress(const char* text);

protected:
    bool ConnectRoutine();

    SOCKET m_Socket;
    std::string m_Host;
    int m_Port;
    int m_SocketType;
    int m_EventMask;
    sockaddr_in m_RemoteAddress;
    HANDLE m_hLookup;
    char m_LookupBuffer[LookupBufferSize];
};
