#pragma once
// Whether the program sleeps. The flag belongs to the main window (a higher layer), which
// shares it here; while it is set, dialogs and pages leave the keyboard focus where it is.
void SetSleepFlag(const int* flag);
bool ProgramAsleep();
