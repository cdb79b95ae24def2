// One busy flag for every radio exchange of the window. The radio waits
// process events (wait_ms, the pop-up), so without it a click or a timer
// tick could start one exchange inside another.
#pragma once

#include <functional>

namespace pelquor {

class RadioGuard {
  public:
    // Held for the lifetime of the object when acquired() is true.
    class Hold {
      public:
        explicit Hold(RadioGuard& g) : g_(g), held_(!g.busy_) {
            if (held_)
                g_.busy_ = true;
            else if (g_.on_refused)
                g_.on_refused();
        }
        ~Hold() {
            if (held_)
                g_.busy_ = false;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        bool acquired() const { return held_; }
        explicit operator bool() const { return held_; }

      private:
        RadioGuard& g_;
        bool held_;
    };

    bool busy() const { return busy_; }

    // Called when a command is refused because the radio is busy (the
    // window shows a short status-line text). Timer ticks check busy()
    // themselves and skip silently.
    std::function<void()> on_refused;

  private:
    bool busy_ = false;
};

} // namespace pelquor
