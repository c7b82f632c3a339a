/*
 * Reads the flag through a shared pointer; without one, answers false.
 */
#include "dialogs/gui/SleepState.h"

namespace {
const int* gSleepFlag = nullptr;
}

void SetSleepFlag(const int* flag)
{
    gSleepFlag = flag;
}

bool ProgramAsleep()
{
    return gSleepFlag && *gSleepFlag != 0;
}
