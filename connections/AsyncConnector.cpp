#include <windows.h>
#include "connections/AsyncConnector.h"

#include "connections/BaseSocket.h"

#include <algorithm>
#include <cstring>
#include <new>

COpenSSLConnectorBase::COpenSSLConnectorBase(SSL_CTX* context)
{
    if (!context || !g_OpenSSL.SSL_new)
        return;
    m_SSL = g_OpenSSL.SSL_new(context);
    if (!m_SSL)
        return;
    m_ReadBIO = g_OpenSSL.BIO_new(g_OpenSSL.BIO_s_mem());
    m_WriteBIO = g_OpenSSL.BIO_new(g_OpenSSL.BIO_s_mem());
    if (!m_ReadBIO || !m_WriteBIO) {
        // SSL_free would not know them yet.
        if (m_ReadBIO)
            g_OpenSSL.SSL_set_bio(m_SSL, m_ReadBIO, m_ReadBIO);
        else if (m_WriteBIO)
            g_OpenSSL.SSL_set_bio(m_SSL, m_WriteBIO, m_WriteBIO);
        g_OpenSSL.SSL_free(m_SSL);
        m_SSL = nullptr;
        m_ReadBIO = m_WriteBIO = nullptr;
        return;
    }
    g_OpenSSL.SSL_set_bio(m_SSL, m_ReadBIO, m_WriteBIO);
}

COpenSSLConnectorBase::~COpenSSLConnectorBase()
{
    // The session owns both BIOs since SSL_set_bio.
    if (m_SSL && g_OpenSSL.SSL_free)
        g_OpenSSL.SSL_free(m_SSL);
}

void CAsyncConnector::BlockQueue::Append(const char* bytes, int count)
{
    while (count > 0) {
        Block* b = new (std::nothrow) Block;
        if (!b)
            return;
        b->length = std::min(count, static_cast<int>(BlockSize));
        memcpy(b->data, bytes, b->length);
        b->next = nullptr;
        if (tail)
            tail->next = b;
        else
            head = b;
        tail = b;
        bytes += b->length;
        count -= b->length;
    }
}

void CAsyncConnector::BlockQueue::FreeAll()
{
    while (head) {
        Block* next = head->next;
        SecureZeroMemory(head->data, sizeof(head->data));   // plain text may hold a password
        delete head;
        head = next;
    }
    tail = nullptr;
}

void CAsyncConnector::BlockQueue::Consume(int used)
{
    Block* b = head;
    if (!b || used <= 0)
        return;
    if (used >= b->length) {
        head = b->next;
        if (!head)
            tail = nullptr;
        SecureZeroMemory(b->data, sizeof(b->data));   // plain text may hold a password
        delete b;
        return;
    }
    memmove(b->data, b->data + used, b->length - used);
    b->length -= used;
    SecureZeroMemory(b->data + b->length, used);
}

CAsyncConnector::CAsyncConnector(SSL_CTX* context, IConnectorCallback* callback)
    : COpenSSLConnectorBase(context), m_Callback(callback)
{
    m_Buffer[0] = 0;
}

CAsyncConnector::~CAsyncConnector()
{
    m_ReadQueue.FreeAll();
    m_WriteQueue.FreeAll();
}

void CAsyncConnector::GetWants(bool& wantRead, bool& wantWrite) const
{
    wantRead = !m_ReadQueue.Empty();
    wantWrite = !m_WriteQueue.Empty();
}

char* CAsyncConnector::GetBuffer(int& size)
{
    size = BlockSize;
    return m_Buffer;
}

void CAsyncConnector::Trace(const char* text) const
{
    // Only worth the cost when someone is watching the debugger output.
    if (IsDebuggerPresent())
        OutputDebugStringA(text);
}

void CAsyncConnector::SetConnectState()
{
    if (m_SSL)
        g_OpenSSL.SSL_set_connect_state(m_SSL);
}

bool CAsyncConnector::SetServerName(const char* host)
{
    if (!m_SSL || !host || !*host)
        return false;
    if (BaseSocket::IsDottedAddress(host))
        return g_OpenSSL.X509_VERIFY_PARAM_set1_ip_asc(g_OpenSSL.SSL_get0_param(m_SSL), host) == 1;
    g_OpenSSL.SSL_ctrl(m_SSL, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                       const_cast<char*>(host));
    g_OpenSSL.SSL_set_hostflags(m_SSL, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return g_OpenSSL.SSL_set1_host(m_SSL, host) == 1;
}

void CAsyncConnector::Fail(const std::string& why)
{
    if (m_Failed)
        return;
    m_Failed = true;
    m_ErrorText = why;
}

bool CAsyncConnector::IsHandshakeDone() const
{
    return m_SSL && !m_Failed && g_OpenSSL.SSL_is_init_finished(m_SSL) == 1;
}

void CAsyncConnector::Connect()
{
    if (!m_SSL || m_Failed)
        return;
    int r = g_OpenSSL.SSL_connect(m_SSL);
    if (r <= 0)
        CheckError(r);
    FlushWriteBIO();
}

void CAsyncConnector::EncryptedIn(const char* bytes, int count)
{
    if (!m_SSL || m_Failed || count <= 0)
        return;
    m_ReadQueue.Append(bytes, count);
    Run();
}

int CAsyncConnector::PlainIn(const char* bytes, int count)
{
    if (!m_SSL || m_Failed || count <= 0)
        return 0;
    m_WriteQueue.Append(bytes, count);
    m_PendingOut += count;
    Run();
    return count;
}

int CAsyncConnector::TakePlain(char* dst, int max)
{
    int n = std::min(max, m_Held);
    if (n <= 0)
        return 0;
    memcpy(dst, m_Buffer + (m_Last - m_Held), n);
    m_Held -= n;
    m_Delivered += n;
    return n;
}

void CAsyncConnector::OnEncryptedOut(const char* bytes, int count)
{
    if (m_Callback)
        m_Callback->OnEncryptedOut(bytes, count);
}

void CAsyncConnector::OnPlainOut(int count)
{
    m_Last = count;
    m_Held = count;
    DeliverHeld();
}

void CAsyncConnector::DeliverHeld()
{
    // The reader takes what fits; what it cannot take yet stays held until Resume.
    while (m_Held > 0 && m_Callback) {
        int before = m_Held;
        m_Callback->OnPlainIn();
        if (m_Held == before)
            break;
    }
}

void CAsyncConnector::ReadDecrypted()
{
    while (m_Held == 0 && !m_Failed) {
        int r = g_OpenSSL.SSL_read(m_SSL, m_Buffer, BlockSize);
        if (r <= 0) {
            CheckError(r);
            break;
        }
        OnPlainOut(r);
    }
}

void CAsyncConnector::PerformRead()
{
    Trace("PerformRead\n");
    Block* b = m_ReadQueue.head;
    m_WriteBlocked = false;
    int used = g_OpenSSL.BIO_write(m_ReadBIO, b->data, b->length);
    if (used < 0)
        used = 0;
    ReadDecrypted();
    Trace(used == 0 ? "No data used\n" : used < b->length ? "partial data used\n" : "all data used\n");
    m_ReadQueue.Consume(used);
}

void CAsyncConnector::PerformWrite()
{
    Trace("PerformWrite\n");
    Block* b = m_WriteQueue.head;
    int used = g_OpenSSL.SSL_write(m_SSL, b->data, b->length);
    if (used <= 0) {
        if (g_OpenSSL.SSL_want(m_SSL) == SSL_READING) {
            Trace("SSL_want_read\n");
            m_WriteBlocked = true;
        }
        CheckError(used);
        used = 0;
    }
    Trace(used == 0 ? "No data used\n" : used < b->length ? "partial data used\n" : "all data used\n");
    m_PendingOut -= std::min(used, m_PendingOut);
    m_WriteQueue.Consume(used);
}

void CAsyncConnector::FlushWriteBIO()
{
    char out[BlockSize];
    while (m_WriteBIO && g_OpenSSL.BIO_ctrl_pending(m_WriteBIO) > 0) {
        Trace("Send pending data\n");
        int n = g_OpenSSL.BIO_read(m_WriteBIO, out, sizeof(out));
        if (n <= 0) {
            if (!g_OpenSSL.BIO_test_flags(m_WriteBIO, BIO_FLAGS_SHOULD_RETRY))
                CheckError(n);
            break;
        }
        OnEncryptedOut(out, n);
    }
}

void CAsyncConnector::Run()
{
    if (m_InRun)
        return;   // a callback fed us again: the running loop picks it up
    m_InRun = true;
    Trace("RunSSL\n");
    while (!m_Failed && (!m_ReadQueue.Empty() || (!m_WriteQueue.Empty() && !m_WriteBlocked))) {
        if (IsDebuggerPresent() && g_OpenSSL.SSL_in_init(m_SSL)) {
            std::string line = "Client waiting in connect: ";
            line += g_OpenSSL.SSL_state_string_long(m_SSL);
            line += "\n";
            Trace(line.c_str());
        }
        if (!m_ReadQueue.Empty())
            PerformRead();
        if (!m_WriteQueue.Empty() && !m_WriteBlocked && !m_Failed)
            PerformWrite();
        FlushWriteBIO();
    }
    if (m_Failed) {
        m_ReadQueue.FreeAll();
        m_WriteQueue.FreeAll();
        m_PendingOut = 0;
    }
    m_InRun = false;
}

void CAsyncConnector::Resume()
{
    if (!m_SSL || m_Failed)
        return;
    DeliverHeld();
    if (m_Held == 0)
        ReadDecrypted();
    FlushWriteBIO();
    if (!m_ReadQueue.Empty() || !m_WriteQueue.Empty())
        Run();
}

void CAsyncConnector::CheckError(int result)
{
    int e = g_OpenSSL.SSL_get_error(m_SSL, result);
    if (e == SSL_ERROR_NONE || e == SSL_ERROR_WANT_READ || e == SSL_ERROR_ZERO_RETURN)
        return;
    std::string last;
    DrainSSLErrors(&last);
    if (m_Failed)
        return;
    m_Failed = true;
    long verify = g_OpenSSL.SSL_get_verify_result(m_SSL);
    if (verify != X509_V_OK) {
        m_CertificateRejected = true;
        m_ErrorText = "The server's certificate was rejected: ";
        m_ErrorText += g_OpenSSL.X509_verify_cert_error_string(verify);
    } else if (!last.empty()) {
        m_ErrorText = "SSL error: " + last;
    } else {
        m_ErrorText = "SSL error " + std::to_string(e);
    }
}
