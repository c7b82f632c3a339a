/*
 * Turns the state of a TLS connection into status lines and a decision on whether to use it. A
 * missing session, failed handshake or missing certificate ends the report at once. After that the
 * checks all run, so one report can carry several warnings. Warn keeps both lists and the ok flag
 * in step, and no later check sets ok back to true.
 */
#include "connections/CertificateReport.h"

#include "connections/AsyncConnector.h"
#include "connections/BaseSocket.h"
#include "foundation/Log.h"

#include <cstdio>

namespace {

std::string NameEntry(X509_NAME* name, int nid)
{
    if (!name)
        return "<Unknown>";
    // A longer name is cut to 1023 characters plus the terminator; a negative result means the
    // field is absent.
    char text[1024];
    text[0] = 0;
    if (g_OpenSSL.X509_NAME_get_text_by_NID(name, nid, text, sizeof(text)) < 0)
        return "<Unknown>";
    return text;
}

void Warn(CertificateReport& r, const std::string& line)
{
    r.status.push_back(line);
    r.errors.push_back(line);
    r.ok = false;
}

} // namespace

CertificateReport MakeCertificateReport(const CAsyncConnector* connector, const std::string& server)
{
    CertificateReport r;
    if (!connector || !connector->GetSSL()) {
        Warn(r, "SSL connection to " + server + " failed: no SSL session.");
        return r;
    }
    if (connector->HasFailed()) {
        Warn(r, "SSL connection to " + server + " failed. " + connector->GetErrorText());
        return r;
    }
    if (!connector->IsHandshakeDone()) {
        Warn(r, "SSL connection to " + server + " failed: the handshake did not finish.");
        return r;
    }
    SSL* ssl = connector->GetSSL();
    r.ok = true;
    // This call returns a reference of its own, released by X509_free below. The names and dates
    // taken from it are only borrowed.
    X509* cert = g_OpenSSL.SSL_get1_peer_certificate(ssl);
    if (!cert) {
        Warn(r, "Warning: No certificate");
        return r;
    }
    r.commonName = NameEntry(g_OpenSSL.X509_get_subject_name(cert), NID_commonName);

    const ASN1_TIME* from = g_OpenSSL.X509_get0_notBefore(cert);
    // The comparison gives -1 for a past time, 1 for a future one and 0 on error. A start date
    // must give -1; one set for tomorrow gives 1.
    int cmp = from ? g_OpenSSL.X509_cmp_current_time(from) : 0;
    if (cmp == 0)
        Warn(r, "Warning: Certificate start date is invalid.");
    else if (cmp == 1)
        Warn(r, "Warning: Certificate is not valid yet.");
    const ASN1_TIME* until = g_OpenSSL.X509_get0_notAfter(cert);
    // Here the wanted answer is reversed: an expiry still ahead gives 1.
    cmp = until ? g_OpenSSL.X509_cmp_current_time(until) : 0;
    if (cmp == 0)
        Warn(r, "Warning: Certificate expiration date is invalid.");
    else if (cmp == -1)
        Warn(r, "Warning: Certificate has expired.");

    r.issuer = NameEntry(g_OpenSSL.X509_get_issuer_name(cert), NID_organizationName);
    r.status.push_back("Certificate issuer: " + r.issuer);

    // The same rule the handshake applied: subject alternative names, one-label wildcards.
    bool nameOk = BaseSocket::IsDottedAddress(server.c_str())
                      ? g_OpenSSL.X509_check_ip_asc(cert, server.c_str(), 0) == 1
                      : g_OpenSSL.X509_check_host(cert, server.c_str(), server.size(),
                                                  X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
    // Only a result of 1 passed, so an error in the check counts as a mismatch. "*.example.com"
    // fits "news.example.com" but not "a.news.example.com".
    if (nameOk) {
        r.status.push_back("Certificate signed by " + r.commonName);
    } else {
        Warn(r, "Warning: Certificate name does not match domain name. \"" + r.commonName +
                    "\" != \"" + server + "\"");
    }
    g_OpenSSL.X509_free(cert);

    // The chain result is separate from the name check. OpenSSL also gives X509_V_OK when no
    // certificate was sent, a case already returned above.
    long verify = g_OpenSSL.SSL_get_verify_result(ssl);
    if (verify != X509_V_OK)
        Warn(r, std::string("Warning: Certificate was not verified: ") +
                    g_OpenSSL.X509_verify_cert_error_string(verify));

    r.protocol = g_OpenSSL.SSL_get_version(ssl);
    const SSL_CIPHER* cipher = g_OpenSSL.SSL_get_current_cipher(ssl);
    if (cipher) {
        r.protocol += " ";
        r.protocol += g_OpenSSL.SSL_CIPHER_get_name(cipher);
    }
    // Failed calls above can leave entries in OpenSSL's error queue, which a later SSL_get_error
    // could mistake for its own.
    DrainSSLErrors(nullptr);
    return r;
}

void LogCertificateWarnings(const CertificateReport& report)
{
    for (const std::string& line : report.errors)
        ErrorLogPrintf("%T: %s\n", line.c_str());
}
