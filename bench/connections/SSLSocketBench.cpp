// Received MB/s through the message-driven socket, plain and with TLS, each against a
// local server thread, beside a plain blocking recv loop measured in the same run.
#include <winsock2.h>
#include <windows.h>

#include "connections/OpenSSLLoader.h"
#include "connections/SSLSocket.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each sender counts down from this and the receivers add up to it: 268,435,456 bytes. The rates
// divide by 1e6, so a run of 0.1 s shows as 2684.4 MB/s.
const long long kBytes = 256LL * 1024 * 1024;
// The sender hands the socket this much per call, plain or encrypted (through a write
// buffer), so that neither server spends its time in socket calls of a few records each.
const int kChunk = 262144;

// Server-side OpenSSL calls, bound from the already loaded DLLs.
#define BENCH_SSL_FUNCTIONS(X)                                                        \
    X(Crypto, EVP_PKEY_Q_keygen) X(Crypto, EVP_PKEY_free) X(Crypto, X509_new)        \
    X(Crypto, X509_set_version) X(Crypto, X509_get_serialNumber)                     \
    X(Crypto, ASN1_INTEGER_set) X(Crypto, X509_gmtime_adj) X(Crypto, X509_getm_notBefore) \
    X(Crypto, X509_getm_notAfter) X(Crypto, X509_set_pubkey)                         \
    X(Crypto, X509_NAME_add_entry_by_txt) X(Crypto, X509_set_issuer_name)            \
    X(Crypto, X509_sign) X(Crypto, EVP_sha256) X(Ssl, TLS_server_method)             \
    X(Ssl, SSL_CTX_use_certificate) X(Ssl, SSL_CTX_use_PrivateKey) X(Ssl, SSL_set_fd) \
    X(Ssl, SSL_accept) X(Ssl, SSL_shutdown) X(Ssl, SSL_set_connect_state)   \
    X(Ssl, SSL_set0_wbio) X(Crypto, BIO_f_buffer) X(Crypto, BIO_new_socket)           \
    X(Crypto, BIO_push) X(Crypto, BIO_ctrl) X(Ssl, SSL_get_wbio)

// One pointer per entry of the list above, typed from OpenSSL's own declaration through decltype,
// so a new function needs adding to the list alone. The pointers are null until BindBench fills
// them.
struct BenchApi {
#define BENCH_MEMBER(lib, name) decltype(&::name) name = nullptr;
    BENCH_SSL_FUNCTIONS(BENCH_MEMBER)
#undef BENCH_MEMBER
};
BenchApi g_B;

// Must follow LoadSSLLibraries, because GetModuleHandleA finds a DLL only if the process has
// already loaded it. One missing export makes the result false.
bool BindBench()
{
    HMODULE crypto = GetModuleHandleA("libcrypto-3-x64.dll");
    HMODULE ssl = GetModuleHandleA("libssl-3-x64.dll");
    bool ok = crypto && ssl;
// The list's first column is turned into a string and its first letter picks the DLL: 'C' from
// Crypto means libcrypto, anything else libssl.
#define BENCH_BIND(lib, name)                                                                   \
    g_B.name = reinterpret_cast<decltype(g_B.name)>(reinterpret_cast<void (*)()>(                \
        GetProcAddress(#lib[0] == 'C' ? crypto : ssl, #name)));                                 \
    ok = ok && g_B.name;
    if (ok) {
        BENCH_SSL_FUNCTIONS(BENCH_BIND)
    }
#undef BENCH_BIND
    return ok;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Listens on a loopback port chosen by the system. The constructor is already listening when it
// returns, so a client may connect before the server thread reaches Accept; the connection waits
// in the backlog.
class Listener {
public:
    Listener()
    {
        m_Socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is still 0 here, which asks the system for a free port; getsockname below reads
        // back the one it picked.
        bind(m_Socket, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(m_Socket, 1);
        int len = sizeof(a);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { closesocket(m_Socket); }
    SOCKET Accept() { return accept(m_Socket, nullptr, nullptr); }
    int port = 0;

private:
    SOCKET m_Socket;
};

// Sends kBytes to the first client, plain or through a TLS server session.
void Serve(Listener* listener, SSL_CTX* serverContext)
{
    // The accepted socket belongs to this function, which closes it on both ways out. The listener
    // is borrowed, so the caller has to join this thread before its Listener goes out of scope.
    SOCKET s = listener->Accept();
    std::vector<char> data(kChunk, 'x');
    SSL* ssl = nullptr;
    if (serverContext) {
        ssl = g_OpenSSL.SSL_new(serverContext);
        g_B.SSL_set_fd(ssl, static_cast<int>(s));
        if (g_B.SSL_accept(ssl) != 1) {
            g_OpenSSL.SSL_free(ssl);
            closesocket(s);
            return;
        }
        // Records are gathered in a write buffer and reach the socket kChunk at a time.
        BIO* buffer = g_OpenSSL.BIO_new(g_B.BIO_f_buffer());
        // A pointer to a non-zero int selects the write buffer for the size change, not the read
        // buffer.
        int writeSide = 1;
        g_B.BIO_ctrl(buffer, BIO_C_SET_BUFF_SIZE, kChunk, &writeSide);
        // BIO_NOCLOSE leaves the socket to closesocket below. SSL_set0_wbio takes over the whole
        // chain and replaces just the write side, so reads still use the BIO made by SSL_set_fd.
        g_B.BIO_push(buffer, g_B.BIO_new_socket(static_cast<int>(s), BIO_NOCLOSE));
        g_B.SSL_set0_wbio(ssl, buffer);
    }
    long long left = kBytes;
    while (left > 0) {
        // kBytes is exactly 1024 chunks, so n falls below kChunk only after a short send. The data
        // pointer need not advance then, since every byte is the same 'x'.
        int n = static_cast<int>(left < kChunk ? left : kChunk);
        int sent = ssl ? g_OpenSSL.SSL_write(ssl, data.data(), n) : send(s, data.data(), n, 0);
        if (sent <= 0)
            break;
        left -= sent;
    }
    if (ssl) {
        // The order matters: SSL_shutdown puts its close alert into the write buffer behind the
        // last records, the flush pushes both to the socket, and only then may SSL_free drop the
        // buffer.
        g_B.SSL_shutdown(ssl);
        g_B.BIO_ctrl(g_B.SSL_get_wbio(ssl), BIO_CTRL_FLUSH, 0, nullptr);
        g_OpenSSL.SSL_free(ssl);
    }
    // Ends the sending side, then waits until the client closes or the connection fails, so that
    // closing here does not cut off data still on its way. The thread therefore outlasts the
    // client's socket, and clients must close before they join it.
    shutdown(s, SD_SEND);
    char drain[256];
    while (recv(s, drain, sizeof(drain), 0) > 0) {
    }
    closesocket(s);
}

SOCKET ConnectBlocking(int port)
{
    SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u_short>(port));
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    return c;
}

// The baseline for the ratios: no messages, no TLS. The connection is made before the clock
// starts, so this measures the transfer alone.
double BlockingRecvLoop(int readSize)
{
    Listener l;
    std::thread server(Serve, &l, nullptr);
    SOCKET c = ConnectBlocking(l.port);
    std::vector<char> buf(readSize);
    long long got = 0;
    auto start = std::chrono::steady_clock::now();
    int n;
    while ((n = recv(c, buf.data(), readSize, 0)) > 0)
        got += n;
    double secs = Seconds(start);
    // Closing comes before the join, because Serve sits in its drain loop until this end is
    // closed.
    closesocket(c);
    server.join();
    return got / secs / 1e6;
}

// The same over TLS with OpenSSL on the blocking socket itself: what TLS costs without
// any message in between.
double BlockingTLSLoop(SSL_CTX* serverContext, int readSize)
{
    Listener l;
    std::thread server(Serve, &l, serverContext);
    SOCKET c = ConnectBlocking(l.port);
    // The client context accepts the server's certificate because MakeServerContext added it to
    // this context's store, so that function has to run first.
    SSL* ssl = g_OpenSSL.SSL_new(g_SSLContext);
    g_B.SSL_set_fd(ssl, static_cast<int>(c));
    // Certificate checking compares this name with the certificate's; it has to match the CN that
    // MakeServerContext writes.
    g_OpenSSL.SSL_set1_host(ssl, "localhost");
    std::vector<char> buf(readSize);
    long long got = 0;
    auto start = std::chrono::steady_clock::now();
    // The clock is already running, so the handshake counts towards the time, as it does in
    // MessageDriven. A failed handshake leaves got at 0 and the rate at 0.
    if (g_OpenSSL.SSL_connect(ssl) == 1) {
        int n;
        while ((n = g_OpenSSL.SSL_read(ssl, buf.data(), readSize)) > 0)
            got += n;
    }
    double secs = Seconds(start);
    g_OpenSSL.SSL_free(ssl);
    closesocket(c);
    server.join();
    return got / secs / 1e6;
}

double Now()
{
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) / double(f.QuadPart);
}

// Reads the way the news client does: one Receive of up to readSize bytes per read-ready
// message. Counts the socket's read events and read-ready messages and the time spent in
// each, so the rest of the run is the cost of getting messages to the window.
class CountingSocket : public SSLSocket {
public:
    // The buffer size is the limit of each Receive, so it sets the read size being measured.
    explicit CountingSocket(int readSize) : m_Buffer(readSize) {}
    void OnConnect(int error) override
    {
        SSLSocket::OnConnect(error);
        if (error)
            done = true;
    }
    LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // The time is taken around the base class call, so handlers that it calls directly are
        // included. That is why the report gives OnReceive as a part of the read events and does
        // not subtract it a second time.
        double t = Now();
        LRESULT r = SSLSocket::WindowProc(hWnd, msg, wParam, lParam);
        t = Now() - t;
        if (msg == GetEventMessage() && WSAGETSELECTEVENT(lParam) == FD_READ) {
            ++readEvents;
            readEventSeconds += t;
        } else if (msg == WM_SSL_READREADY) {
            readySeconds += t;
        }
        return r;
    }
    void OnReceive(int error) override
    {
        double t = Now();
        SSLSocket::OnReceive(error);
        onReceiveSeconds += Now() - t;
        ++onReceives;
    }
    // One Receive per message, with no loop until empty. The run ends as soon as kBytes have
    // arrived, without waiting for the close; a Receive that returns nothing still counts as a
    // read.
    void OnRead(int error) override
    {
        if (error) {
            done = true;
            return;
        }
        int n = Receive(m_Buffer.data(), static_cast<int>(m_Buffer.size()));
        ++reads;
        if (n > 0)
            got += n;
        if (got >= kBytes)
            done = true;
    }
    void OnWrite(int) override {}
    void OnClose(int error) override
    {
        // Whatever is still buffered is read before the close counts.
        while (true) {
            // These bytes go into got but not into reads, so the printed bytes per read-ready
            // message include them without counting a message for them.
            int n = Receive(m_Buffer.data(), static_cast<int>(m_Buffer.size()));
            if (n <= 0)
                break;
            got += n;
        }
        // The size is queried before the base class handles the close, while the socket handle can
        // still be asked.
        int size = 0, len = sizeof(size);
        getsockopt(GetSocket(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&size), &len);
        receiveBuffer = size;
        SSLSocket::OnClose(error);
        done = true;
    }
    long long got = 0;
    long long reads = 0;
    long long readEvents = 0;
    long long onReceives = 0;
    double readEventSeconds = 0;
    double onReceiveSeconds = 0;
    double readySeconds = 0;
    // Filled in by OnClose alone, so a 0 in the report means that the run ended before OnClose was
    // called.
    int receiveBuffer = 0;
    // Ends the loop in MessageDriven, which looks at it between messages. Set on an error, on the
    // full byte count or on the close.
    bool done = false;

private:
    std::vector<char> m_Buffer;
};

// Runs one transfer through CountingSocket, with this thread's message loop driving it. A null
// serverContext means plain on both ends. The byte count goes out through received, so that main
// can mark a run that stopped early.
double MessageDriven(SSL_CTX* serverContext, int readSize, long long* received)
{
    Listener l;
    std::thread server(Serve, &l, serverContext);
    CountingSocket s(readSize);
    s.SetTLS(serverContext != nullptr);
    s.Create(0, SOCK_STREAM, BaseSocket::AllEvents);
    s.SetContext(g_SSLContext);
    auto start = std::chrono::steady_clock::now();
    s.Connect("localhost", l.port);
    MSG msg;
    // GetMessageA returns 0 for WM_QUIT and -1 on an error; testing for above 0 ends the loop on
    // both.
    while (!s.done && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    double secs = Seconds(start);
    *received = s.got;
    printf("  %s, reads of %d KB: %lld read events (%.0f bytes each, %lld passed on), %lld read-ready "
           "messages (%.0f bytes each), SO_RCVBUF %d at the close\n",
           serverContext ? "TLS" : "plain", readSize / 1024, s.readEvents,
           s.readEvents ? double(s.got) / s.readEvents : 0.0, s.onReceives, s.reads,
           s.reads ? double(s.got) / s.reads : 0.0, s.receiveBuffer);
    // The rest is whatever lies outside the two timed message kinds: connecting, the handshake's
    // other messages, and waiting for and dispatching messages.
    printf("    time: total %.3f s, read events %.3f s (of which OnReceive %.3f s), read-ready %.3f s, "
           "rest (message loop) %.3f s\n",
           secs, s.readEventSeconds, s.onReceiveSeconds, s.readySeconds,
           secs - s.readEventSeconds - s.readySeconds);
    // Needed before the join, since the server thread drains until this socket closes.
    s.Close("", 0);
    server.join();
    return s.got / secs / 1e6;
}

// Builds a self-signed P-256 certificate for "localhost" and a server context that uses it. The
// OpenSSL pointers must be bound first, and the client context must exist because the certificate
// is added to its store.
SSL_CTX* MakeServerContext()
{
    EVP_PKEY* key = g_B.EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = g_B.X509_new();
    // The version field counts from zero, so 2 means X.509 version 3.
    g_B.X509_set_version(cert, 2);
    g_B.ASN1_INTEGER_set(g_B.X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until an hour from now, so handshakes that check the dates work for
    // an hour after this call.
    g_B.X509_gmtime_adj(g_B.X509_getm_notBefore(cert), -3600);
    g_B.X509_gmtime_adj(g_B.X509_getm_notAfter(cert), 3600);
    g_B.X509_set_pubkey(cert, key);
    // This points into the certificate itself, so the entry added below changes the certificate
    // directly, and the name is not freed separately.
    X509_NAME* name = g_OpenSSL.X509_get_subject_name(cert);
    g_B.X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer equal to subject makes it self-signed. The name must be complete before it is copied
    // here, and signing comes last because the signature covers the fields set above.
    g_B.X509_set_issuer_name(cert, name);
    g_B.X509_sign(cert, key, g_B.EVP_sha256());
    SSL_CTX* ctx = g_OpenSSL.SSL_CTX_new(g_B.TLS_server_method());
    g_B.SSL_CTX_use_certificate(ctx, cert);
    g_B.SSL_CTX_use_PrivateKey(ctx, key);
    // The client trusts this one certificate as its root for the run.
    g_OpenSSL.X509_STORE_add_cert(g_OpenSSL.SSL_CTX_get_cert_store(g_SSLContext), cert);
    // The server context and the client's store hold their own references, so the local ones can
    // be released.
    g_OpenSSL.X509_free(cert);
    g_B.EVP_PKEY_free(key);
    return ctx;
}

} // namespace

int main()
{
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    // The || keeps the order: BindBench runs only once the libraries have loaded.
    if (!LoadSSLLibraries() || !BindBench()) {
        printf("OpenSSL not available: %s\n", GetSSLLoadError().c_str());
        return 1;
    }
    SSL_CTX* serverContext = MakeServerContext();

    printf("received %lld MB per run over 127.0.0.1; the sender is a thread of this process for every "
           "loop and sends %d KB at a time (TLS records gathered in a write buffer of that size)\n",
           kBytes / (1024 * 1024), kChunk / 1024);
    // The client reads 32 KB per read-ready message today; 256 KB and 1 MB show what a
    // larger reader buffer gains. Each loop is compared with blocking loops reading the same size,
    // one before and one after it, to even out a machine whose load drifts.
    for (int readSize : {32768, 262144, 1048576}) {
        long long plainGot = 0, tlsGot = 0;
        double before = BlockingRecvLoop(readSize);
        double plain = MessageDriven(nullptr, readSize, &plainGot);
        double tls = MessageDriven(serverContext, readSize, &tlsGot);
        double tlsBase = BlockingTLSLoop(serverContext, readSize);
        double after = BlockingRecvLoop(readSize);
        // With 3000 MB/s before and 2800 after, the base is 2900, and a TLS run at 1450 prints a
        // ratio of 0.500.
        double base = (before + after) / 2;
        printf("reads of %d KB:\n", readSize / 1024);
        printf("  plain blocking recv loop:         %8.1f MB/s  (%.1f before, %.1f after)\n", base, before, after);
        printf("  SSLSocket, plain server:          %8.1f MB/s  ratio %.3f%s\n", plain, plain / base,
               plainGot == kBytes ? "" : "  (incomplete)");
        printf("  SSLSocket, TLS server:            %8.1f MB/s  ratio %.3f%s\n", tls, tls / base,
               tlsGot == kBytes ? "" : "  (incomplete)");
        printf("  blocking SSL_read loop (TLS):     %8.1f MB/s  ratio %.3f; SSLSocket TLS to it %.3f\n", tlsBase,
               tlsBase / base, tls / tlsBase);
    }
    // Every server thread has been joined by now, so no session still uses the context.
    g_OpenSSL.SSL_CTX_free(serverContext);
    return 0;
}
