#pragma once
// The report on the server's certificate that the greeting step writes for a TLS
// connection, and the decision whether the session may be used.
#include <string>
#include <vector>

class CAsyncConnector;

struct CertificateReport {
    bool ok = false;                     // the session may be used
    std::vector<std::string> status;     // lines for the connection's status log
    std::vector<std::string> errors;     // the same warnings for "errorlog.txt" (no time stamp)
    std::string commonName;
    std::string issuer;
    std::string protocol;                // e.g. "TLSv1.3 TLS_AES_256_GCM_SHA384"
};

// Looks at the session of the connector for the server name the connection was made to:
// the chain must have been verified against the trusted roots, the name must match the
// certificate's subject alternative names (a "*" stands for exactly one leftmost label)
// or its IP address, and the validity period must hold now. A connector without a
// finished handshake gives a report that says why and is not ok.
CertificateReport MakeCertificateReport(const CAsyncConnector* connector, const std::string& server);
// Writes the report's warnings to "errorlog.txt", each as "%T: <warning>".
void LogCertificateWarnings(const CertificateReport& report);
