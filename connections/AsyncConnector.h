#pragma once
// A TLS client session over two OpenSSL memory BIOs. The owner feeds it the bytes that
// came from the server (EncryptedIn) and the plain bytes it wants to send (PlainIn); the
// connector hands encrypted bytes for the server and decrypted bytes for the reader back
// through its callback. It never touches a socket, so the socket stays message-driven.
#include "connections/OpenSSLLoader.h"

#include <string>

class COpenSSLConnectorBase {
public:
    // SSL_new on the context and two memory BIOs joined to it; IsValid tells whether it worked.
    explicit COpenSSLConnectorBase(SSL_CTX* context);
    virtual ~COpenSSLConnectorBase();
    COpenSSLConnectorBase(const COpenSSLConnectorBase&) = delete;
    COpenSSLConnectorBase& operator=(const COpenSSLConnectorBase&) = delete;

    bool IsValid() const { return m_SSL != nullptr; }
    SSL* GetSSL() const { return m_SSL; }

protected:
    bool m_WriteBlocked = false;   // a write waits for data from the server
    SSL* m_SSL = nullptr;
    BIO* m_ReadBIO = nullptr;      // server -> OpenSSL
    BIO* m_WriteBIO = nullptr;     // OpenSSL -> server
};

class CAsyncConnector : public COpenSSLConnectorBase {
public:
    class IConnectorCallback {
    public:
        virtual ~IConnectorCallback() = default;
        // Encrypted bytes that must go to the server.
        virtual void OnEncryptedOut(const char* bytes, int count) = 0;
        // Decrypted bytes are held: take them with CAsyncConnector::TakePlain.
        virtual void OnPlainIn() = 0;
    };

    enum { BlockSize = 1024 };

    CAsyncConnector(SSL_CTX* context, IConnectorCallback* callback);
    ~CAsyncConnector() override;

    // Queue states: read queue not empty, write queue not empty.
    virtual void GetWants(bool& wantRead, bool& wantWrite) const;
    virtual void PerformRead();
    virtual void PerformWrite();
    virtual void OnEncryptedOut(const char* bytes, int count);
    virtual void OnPlainOut(int count);
    virtual char* GetBuffer(int& size);

    // Client mode, and the name the server's certificate must carry: sent as SNI and
    // checked against the subject alternative names (one-label wildcards only); a dotted
    // IPv4 address is checked against the certificate's IP addresses instead.
    void SetConnectState();
    bool SetServerName(const char* host);
    // Starts the handshake (the ClientHello goes out through the callback).
    void Connect();

    // Bytes from the server.
    void EncryptedIn(const char* bytes, int count);
    // Plain bytes for the server; all are queued (in blocks) and the count returned.
    int PlainIn(const char* bytes, int count);
    // Plain bytes queued but not yet encrypted (they wait for the handshake).
    int PendingPlainOut() const { return m_PendingOut; }

    // Decrypted bytes held for the reader; TakePlain copies up to max of them out.
    int HeldPlain() const { return m_Held; }
    int TakePlain(char* dst, int max);
    // The reader made room: hand over what is held and decrypt what OpenSSL still buffers.
    void Resume();

    bool IsHandshakeDone() const;
    // The session failed (handshake refused, certificate rejected, protocol error);
    // the text says why. Nothing more is read or written after a failure.
    bool HasFailed() const { return m_Failed; }
    const std::string& GetErrorText() const { return m_ErrorText; }
    // The failure was the server's certificate being refused: another attempt meets the
    // same certificate.
    bool IsCertificateRejected() const { return m_CertificateRejected; }
    // Ends the session as failed for a reason found outside OpenSSL.
    void Fail(const std::string& why);

private:
    struct Block {
        int length;
        char data[BlockSize];
        Block* next;
    };
    struct BlockQueue {
        Block* head = nullptr;
        Block* tail = nullptr;
        bool Empty() const { return head == nullptr; }
        void Append(const char* bytes, int count);
        void FreeAll();
        // Drops used bytes of the head block; frees it when all were used.
        void Consume(int used);
    };

    void Run();
    void DeliverHeld();
    void ReadDecrypted();
    void FlushWriteBIO();
    void CheckError(int result);
    void Trace(const char* text) const;

    char m_Buffer[BlockSize];
    int m_Last = 0;        // bytes the last SSL_read delivered into m_Buffer
    int m_Held = 0;        // of those, bytes the reader has not taken yet
    long long m_Delivered = 0;
    BlockQueue m_WriteQueue;
    BlockQueue m_ReadQueue;
    IConnectorCallback* m_Callback;
    int m_PendingOut = 0;
    bool m_Failed = false;
    bool m_CertificateRejected = false;
    bool m_InRun = false;
    std::string m_ErrorText;
};
