#pragma once
// The program's TCP client socket: a non-blocking Winsock socket whose events arrive as
// messages to its own hidden window, with asynchronous host-name lookup. Each socket
// event becomes a call of one of the virtual notifications; everything runs on the thread
// that created the object, and nothing blocks (Close included).
#include <winsock2.h>
#include "foundation/BaseWnd.h"

#include <string>

#define WM_SOCKET_HOSTRESOLVED (WM_APP + 0)   // wParam lookup handle, HIWORD(lParam) error
// Socket events: wParam socket, LOWORD event, HIWORD error. Each socket a BaseSocket opens
// gets the next message of this range (its generation), so an event still queued for a
// closed socket is told apart from one of a new socket that reuses the handle value.
#define WM_SOCKET_EVENT_FIRST (WM_APP + 0x100)
#define WM_SOCKET_EVENT_COUNT 256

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
    // follows when the answer arrives). False when nothing could be started, with the
    // reason in WSAGetLastError and no OnConnect call; failures after that arrive through
    // OnConnect, once.
    bool Connect(const char* host, int port);
    int Send(const char* buffer, int length, int flags);
    int Receive(char* buffer, int length, int flags);
    bool IOCtl(long command, u_long* argument);
    // True when no socket is open.
    bool ShutDown(int how);

    SOCKET GetSocket() const { return m_Socket; }
    // The message the current socket's events arrive as.
    UINT GetEventMessage() const { return m_EventMessage; }
    const std::string& GetHost() const { return m_Host; }
    int GetPort() const { return m_Port; }
    bool IsLookupPending() const { return m_hLookup != nullptr; }

    // Not empty, only digits and dots, exactly three dots.
    static bool IsDottedAddress(const char* text);

protected:
    // Opens the socket and starts the connect; false (reason in WSAGetLastError) when
    // either fails at once.
    bool ConnectRoutine();
    // Registers a newly opened socket for its events under the next generation's message.
    int SelectEvents(SOCKET s, int eventMask);

    SOCKET m_Socket;
    std::string m_Host;
    int m_Port;
    int m_SocketType;
    int m_EventMask;
    sockaddr_in m_RemoteAddress;
    HANDLE m_hLookup;
    UINT m_EventMessage = WM_SOCKET_EVENT_FIRST;
    char m_LookupBuffer[LookupBufferSize];
};
