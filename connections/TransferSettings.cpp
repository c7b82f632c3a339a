/*
 * Feeds the stored settings to the bandwidth limit, the rate text and the byte totals. Saving and
 * loading both ask GetTotalsFolder for the place, so they meet in one folder while the settings
 * stay the same.
 */
#include "connections/TransferSettings.h"

#include "connections/BandwidthLimit.h"
#include "connections/ByteTotals.h"
#include "foundation/Paths.h"
#include "foundation/settings/Config.h"

void ApplyBandwidthSettings()
{
    g_BandwidthLimitOn = GetThrottleOption() != 0;
    SetBandwidthLimit(GetThrottleValue());
}

std::string GetTotalSpeedText()
{
    return GetTotalSpeedText(GetSpeedInK() != 0);
}

std::string GetTotalsFolder()
{
    std::string folder = ExpandPathMacros(NullToEmpty(GetLogFolder()));
    if (folder.empty())
        folder = NullToEmpty(GetInstallPath());
    return folder;
}

bool SaveTotals()
{
    return SaveTotalsIn(GetTotalsFolder());
}

void LoadTotals()
{
    LoadTotalsFrom(GetTotalsFolder());
}

bool ResetTotals()
{
    g_ByteTotals.clear();
    // A reset is the user's choice to start again, whatever the old file held.
    g_ByteTotalsUnreadable = false;
    // The result is dropped: the totals in memory are reset even if the file cannot be written.
    if (GetByteLogOption())
        SaveTotals();
    return true;
}
