// The window's dialogs as they are at each call, so a seam set later (a test's
// scripted dialogs) still counts for the subsystems wired before it.
#pragma once

#include "app/main_window.h"
#include "base/seams.h"

namespace pelquor {

class WindowDialogs : public Dialogs {
  public:
    explicit WindowDialogs(TForm1& w) : w_(w) {}
    void message(const std::string& t) override { w_.dialogs().message(t); }
    void error(const std::string& t) override { w_.dialogs().error(t); }
    bool question(const std::string& t) override { return w_.dialogs().question(t); }
    bool confirm(const std::string& t) override { return w_.dialogs().confirm(t); }
    bool two_buttons(const std::string& t, const std::string& a, const std::string& b) override {
        return w_.dialogs().two_buttons(t, a, b);
    }
    std::optional<std::string> input(const std::string& c, const std::string& p,
                                     const std::string& i) override {
        return w_.dialogs().input(c, p, i);
    }
    std::optional<std::string> open_file(const std::string& c, const std::string& f,
                                         const std::string& x) override {
        return w_.dialogs().open_file(c, f, x);
    }
    std::optional<std::string> save_file(const std::string& c, const std::string& i,
                                         const std::string& x) override {
        return w_.dialogs().save_file(c, i, x);
    }

  private:
    TForm1& w_;
};

} // namespace pelquor
