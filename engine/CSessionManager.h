#pragma once
// A member of the engine with no window and no work of its own in this program; it is
// kept so the engine's members are built and torn down in their usual order.
#include "foundation/BaseWnd.h"

class CSessionManager : public BaseWnd {
public:
    CSessionManager() = default;
    ~CSessionManager() override = default;
};
