#pragma once
// Progress of the article a connection is receiving, for the queue list.
#include <cstdint>
#include <string>

class TransferProgress {
public:
    uint32_t total = 0;     // expected lines of the article
    uint32_t done = 0;      // lines received so far
    int32_t changed = 1;    // set whenever the connection state changes
    int32_t state = 0;      // the connection state last reported
    uint32_t queueId = 0;   // the download-queue item being fetched (0: none)

    void Reset() { total = done = 0; }
    // "n lines" when more lines came than expected, else the percentage ("0%" for none).
    std::string Format() const;
};
