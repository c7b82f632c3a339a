#pragma once
// Runs the calling thread's messages until a condition holds or the time is up, for tests
// of objects that work through hidden windows and posted messages.
#include <functional>

namespace pwtest {

// True when the condition held before the time-out (milliseconds).
bool PumpUntil(const std::function<bool()>& done, unsigned timeoutMs = 10000);
// Runs messages for the given time.
void PumpFor(unsigned ms);

} // namespace pwtest
