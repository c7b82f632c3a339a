/*
 * Turns a pair of line counts into one short display text.
 */
#include "connections/TransferProgress.h"

#include <cmath>
#include <cstdio>

std::string TransferProgress::Format() const
{
    // Doubles keep the fraction for the floor: 199 of 200 lines give 99%, not 100%.
    double t = total;
    double d = done;
    char text[64];
    if (d > t)
        snprintf(text, sizeof(text), "%g lines", d);
    else if (t == 0)
        snprintf(text, sizeof(text), "0%%");
    else
        snprintf(text, sizeof(text), "%d%%", static_cast<int>(std::floor(d / t * 100.0)));
    return text;
}
