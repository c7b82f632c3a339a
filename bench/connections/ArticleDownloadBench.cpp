// Articles from a scripted loopback server through CPWNNTP::GetArticle into part files:
// MB/s and WriteFile calls per article, beside blocking recv loops that write the same bytes
// to a file in 256 KB writes (one asking article by article, one taking a single stream),
// measured in the same run.
#include <winsock2.h>
#include <windows.h>

#include "connections/ArticleLinks.h"
#include "connections/CPWNNTP.h"
#include "foundation/settings/Config.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Article count and size; the command line may change them (count, KB).
int kArticles = 60;
size_t kArticleBytes = 700 * 1024;

// A yEnc-like article: header, then 128-character lines; every 50th begins with a dot,
// which the server doubles.
std::string MakeArticleText()
{
    std::string a = "From: bench@example.invalid\r\nNewsgroups: bench.test\r\nSubject: bench (1/1)\r\n"
                    "Message-ID: <bench@example.invalid>\r\nLines: 5500\r\n\r\n=ybegin line=128 size=1 name=b\r\n";
    unsigned x = 12345;
    int n = 0;
    while (a.size() < kArticleBytes) {
        std::string line;
        for (int i = 0; i < 128; ++i) {
            x = x * 1103515245u + 12345u;
            char c = static_cast<char>(33 + (x >> 16) % 90);
            line += c == '.' ? 'a' : c;
        }
        if (++n % 50 == 0)
            line[0] = '.';
        a += line + "\r\n";
    }
    a += "=yend size=1\r\n";
    return a;
}

std::string Stuffed(const std::string& text)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos) + 2;
        if (text[pos] == '.')
            out += '.';
        out.append(text, pos, end - pos);
        pos = end;
    }
    return out + ".\r\n";
}

SOCKET Listen(int& port)
{
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(l, 1);
    int len = sizeof a;
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return l;
}

// Command lines from the client, read in blocks: one recv per byte costs a trip through
// the system each under Wine, which would charge the server's parsing to the client.
class LineReader {
public:
    explicit LineReader(SOCKET s) : m_Socket(s) {}
    std::string Next()
    {
        for (;;) {
            size_t lf = m_Held.find('\n');
            if (lf != std::string::npos) {
                std::string line = m_Held.substr(0, lf + 1);
                m_Held.erase(0, lf + 1);
                return line;
            }
            char block[4096];
            int n = recv(m_Socket, block, sizeof block, 0);
            if (n <= 0)
                return std::string();
            m_Held.append(block, static_cast<size_t>(n));
        }
    }

private:
    SOCKET m_Socket;
    std::string m_Held;
};

void SendAll(SOCKET s, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        int n = send(s, bytes.data() + sent, static_cast<int>(std::min<size_t>(bytes.size() - sent, 1 << 20)), 0);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// Answers the news client: greeting, MODE READER, GROUP, then every ARTICLE with the text.
void NewsServer(SOCKET listener, const std::string* wire)
{
    SOCKET s = accept(listener, nullptr, nullptr);
    SendAll(s, "200 bench\r\n");
    LineReader commands(s);
    for (;;) {
        std::string cmd = commands.Next();
        if (cmd.empty() || cmd.compare(0, 4, "QUIT") == 0)
            break;
        if (cmd.compare(0, 4, "MODE") == 0)
            SendAll(s, "200 reader\r\n");
        else if (cmd.compare(0, 5, "GROUP") == 0)
            SendAll(s, "211 1 1 1000 bench.test\r\n");
        else if (cmd.compare(0, 7, "ARTICLE") == 0)
            SendAll(s, "220 1 <bench@example.invalid> article\r\n" + *wire);
        else
            SendAll(s, "500 what\r\n");
    }
    closesocket(s);
}

// The reference: the same bytes pushed at a blocking recv loop that writes 256 KB at a time.
void RawServer(SOCKET listener, const std::string* wire)
{
    SOCKET s = accept(listener, nullptr, nullptr);
    for (int i = 0; i < kArticles; ++i)
        SendAll(s, *wire);
    closesocket(s);
}

int g_Done = 0;
void JobDone(uintptr_t, uintptr_t)
{
    ++g_Done;
}

std::string PartName(const char* name, int part, int total)
{
    return std::string(name) + "." + std::to_string(part) + "." + std::to_string(total) + ".PWT";
}

// CPU seconds (user and kernel) of the calling thread so far.
double ThreadCpuSeconds()
{
    FILETIME c, e, k, u;
    GetThreadTimes(GetCurrentThread(), &c, &e, &k, &u);
    auto v = [](const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7; };
    return v(k) + v(u);
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        kArticles = atoi(argv[1]);
        kArticleBytes = static_cast<size_t>(atoi(argv[2])) * 1024;
    }
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = std::string(temp) + "pwbench_articles";
    CreateDirectoryA(folder.c_str(), nullptr);
    SetLowDiskOption(0);
    SetMsgIdSkip(0);
    SetServerTimeout(60);
    SetDelMethodParts(0);
    g_ArticleLinks.partFileName = &PartName;

    const std::string text = MakeArticleText();
    const std::string wire = Stuffed(text);
    const double mb = static_cast<double>(wire.size()) * kArticles / 1e6;

    // The news client.
    int port = 0;
    SOCKET listener = Listen(port);
    std::thread server(NewsServer, listener, &wire);
    double clientSeconds = 0;
    double clientCpu = 0;
    uint64_t writes = 0;
    {
        CPWNNTP c(nullptr, nullptr, nullptr, nullptr);
        auto start = std::chrono::steady_clock::now();
        const double cpu0 = ThreadCpuSeconds();
        for (int i = 0; i < kArticles; ++i) {
            const std::string name = "bench" + std::to_string(i);
            c.GetArticle(nullptr, name.c_str(), folder.c_str(), folder.c_str(), 1, 1, "127.0.0.1", "", "",
                         "bench.test", 1 + i, 0, 1, nullptr, nullptr, JobDone, 0, 0, port, nullptr);
            while (g_Done <= i) {
                MSG msg;
                if (GetMessageA(&msg, nullptr, 0, 0) <= 0)
                    break;
                DispatchMessageA(&msg);
            }
            c.CloseHandle();
        }
        clientSeconds = Seconds(start);
        clientCpu = ThreadCpuSeconds() - cpu0;
        writes = c.GetPartFileWrites();
        c.Disconnect(true, 0);
    }
    server.join();
    closesocket(listener);
    for (int i = 0; i < kArticles; ++i)
        DeleteFileA((folder + "\\" + PartName(("bench" + std::to_string(i)).c_str(), 1, 1)).c_str());

    // The references: the same bytes taken by a blocking recv loop that writes 256 KB at a
    // time; once asked for article by article over the same protocol (the like-for-like
    // figure: one command, one reply, as the news client works), once pushed as one stream
    // with no commands at all (the upper bound of the socket and disk path).
    const std::string path = folder + "\\raw.bin";
    auto blockingLoop = [&](bool askEachArticle) {
        int refPort = 0;
        SOCKET l = Listen(refPort);
        std::thread peer(askEachArticle ? NewsServer : RawServer, l, &wire);
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(refPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string buffer(256 * 1024, '\0');
        size_t fill = 0;
        auto flush = [&] {
            DWORD w;
            WriteFile(f, buffer.data(), static_cast<DWORD>(fill), &w, nullptr);
            fill = 0;
        };
        auto start = std::chrono::steady_clock::now();
        if (askEachArticle) {
            LineReader greeting(s);
            greeting.Next();
            for (int i = 0; i < kArticles; ++i) {
                const std::string cmd = "ARTICLE " + std::to_string(1 + i) + "\r\n";
                send(s, cmd.data(), static_cast<int>(cmd.size()), 0);
                // Until the reply's terminating dot line; the last five bytes received are
                // kept across reads so a terminator split between two reads is seen.
                char tail[5] = {};
                for (;;) {
                    if (fill == buffer.size())
                        flush();
                    int n = recv(s, &buffer[fill], static_cast<int>(buffer.size() - fill), 0);
                    if (n <= 0)
                        break;
                    for (int k = 0; k < n; ++k) {
                        memmove(tail, tail + 1, 4);
                        tail[4] = buffer[fill + static_cast<size_t>(k)];
                    }
                    fill += static_cast<size_t>(n);
                    if (memcmp(tail, "\r\n.\r\n", 5) == 0)
                        break;
                }
            }
            send(s, "QUIT\r\n", 6, 0);
        } else {
            for (;;) {
                int n = recv(s, &buffer[fill], static_cast<int>(buffer.size() - fill), 0);
                if (n <= 0)
                    break;
                fill += static_cast<size_t>(n);
                if (fill == buffer.size())
                    flush();
            }
        }
        flush();
        const double seconds = Seconds(start);
        CloseHandle(f);
        DeleteFileA(path.c_str());
        closesocket(s);
        peer.join();
        closesocket(l);
        return seconds;
    };
    const double askedSeconds = blockingLoop(true);
    const double rawSeconds = blockingLoop(false);
    RemoveDirectoryA(folder.c_str());

    const double clientRate = mb / clientSeconds;
    const double askedRate = mb / askedSeconds;
    const double rawRate = mb / rawSeconds;
    printf("article download: %d articles of %.0f KB, %.1f MB\n", kArticles, wire.size() / 1024.0, mb);
    printf("  GetArticle into part files: %.1f MB/s, %.1f WriteFile calls per article\n", clientRate,
           static_cast<double>(writes) / kArticles);
    printf("  news client thread CPU: %.0f%% of its time\n", 100.0 * clientCpu / clientSeconds);
    printf("  blocking client, same commands, 256 KB writes: %.1f MB/s\n", askedRate);
    printf("  blocking recv loop, one stream, 256 KB writes: %.1f MB/s\n", rawRate);
    printf("  ratio (GetArticle / blocking client, same commands): %.2f\n", clientRate / askedRate);
    printf("  ratio (GetArticle / one stream): %.2f\n", clientRate / rawRate);
    WSACleanup();
    return 0;
}
