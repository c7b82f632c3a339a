#include "decode/DecodeStop.h"

#include <windows.h>

#include "foundation/BaseThread.h"

namespace {
thread_local int t_scopes = 0;
} // namespace

DecodeStopScope::DecodeStopScope() { ++t_scopes; }
DecodeStopScope::~DecodeStopScope() { --t_scopes; }

bool DecodeStopRequested()
{
    if (t_scopes <= 0) return false;
    HANDLE stop = BaseThread::CurrentStopEvent();
    return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
}
