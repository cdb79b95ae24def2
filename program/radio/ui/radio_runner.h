// What a radio panel needs of whoever hosts the radio operations: the radio
// state, the one guard, and running an operation under it. The window's
// radio wiring is the one host; panels never see the window itself.
#pragma once

#include "radio/radio_link.h"
#include "radio/ui/radio_guard.h"

#include <functional>

namespace pelquor {

class RadioRunner {
  public:
    virtual ~RadioRunner() = default;
    virtual RadioContext& context() = 0;
    virtual RadioGuard* guard() = 0;
    // Runs op holding the guard. A refused start shows the status-line text
    // and returns false; so does an op that threw (after its error box).
    // With ends, the operation is over when op returns (operation_ended).
    virtual bool run(const std::function<void()>& op, bool ends = true) = 0;
    // The operation is over: the pop-up closes, its last text stays on the
    // status line.
    virtual void operation_ended() = 0;
};

} // namespace pelquor
