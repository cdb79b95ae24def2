// The radio operations of the main window: the ribbon's program, read, reset
// and pinpoint, the options page's status readout and firmware updates, and
// the group page's announcement listening. Every one of them holds the one
// radio guard of the window while it talks to the interface.
#pragma once

#include "groups/archive_workflow.h"
#include "radio/radio_link.h"
#include "radio/ui/radio_guard.h"
#include "radio/ui/radio_runner.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

namespace pelquor {

class ConfigPanel;
class GroupPage;
class PinpointPanel;
class TForm1;

// Forwards to whatever progress the window has at the time of the call and
// remembers the last text, so that it can stay on the status line once the
// pop-up closes at the end of an operation.
class RadioProgress : public Progress {
  public:
    explicit RadioProgress(TForm1& w) : w_(w) {}
    void show_easy_guide(int pos, const std::string& text) override;
    void inc_easy_guide(int inc) override;
    void hide_easy_guide() override;
    void wait_ms(int ms) override;

    std::string last;   // text of the last show_easy_guide
    bool shown = false; // the pop-up is up since that call

  private:
    TForm1& w_;
};

// Announcement listening of the group page under the guard: starting holds
// it until listening stops, so no other exchange can take the open device.
class GuardedAnnouncements : public AnnouncementSource {
  public:
    GuardedAnnouncements(RadioContext& ctx, RadioGuard& guard) : ctx_(ctx), guard_(guard) {}
    ~GuardedAnnouncements() override;
    bool present() override;
    bool start() override;
    uint32_t read() override;
    void stop() override;
    bool lost() override { return ctx_.radio.listening_lost; }
    bool holding() const { return hold_ != nullptr; }
    // Another exchange ended listening and closed the device already.
    void ended_elsewhere() { hold_.reset(); }

  private:
    RadioContext& ctx_;
    RadioGuard& guard_;
    std::unique_ptr<RadioGuard::Hold> hold_;
};

class RadioWindow : public QObject, public RadioRunner {
    Q_OBJECT
  public:
    explicit RadioWindow(TForm1& w);
    ~RadioWindow() override;

    RadioContext& context() override { return *ctx_; }
    AnnouncementSource* announcements() { return announcements_.get(); }
    PinpointPanel* pinpoint_panel() const;
    ConfigPanel* config_panel() const;

    // Hooks of the radio core, the ribbon's radio commands, the pinpoint
    // panel and the options page's radio box.
    void wire(GroupPage* page);

    RadioGuard* guard() override;
    bool run(const std::function<void()>& op, bool ends = true) override;
    void operation_ended() override;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    TForm1& w_;
    RadioProgress progress_;
    std::unique_ptr<RadioContext> ctx_;
    std::unique_ptr<GuardedAnnouncements> announcements_;
    GroupPage* page_ = nullptr;
    // Children of the window's pages; gone first if the window goes first.
    QPointer<PinpointPanel> pinpoint_;
    QPointer<ConfigPanel> config_;

    void wire_hooks();
    void wire_commands();
    // Pinpoint, the firmware wait and listening end with the window.
    void stop_all();
};

} // namespace pelquor
