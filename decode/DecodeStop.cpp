#include "decode/DecodeStop.h"

#include "foundation/BaseThread.h"

namespace {
thread_local int t_scopes = 0;
} // namespace

DecodeStopScope::DecodeStopScope() { ++t_scopes; }
DecodeStopScope::~DecodeStopScope() { --t_scopes; }

bool DecodeStopRequested()
{
    if (t_scopes <= 0) return false;
    // Asked per decoded line: the flag the stop raises before it sets the event answers
    // the same question without a kernel call (under Wine a wineserver round trip each,
    // which held UU and base64 sets to well under 1 MB/s). The event stays for waits.
    return BaseThread::CurrentStopRequested();
}
