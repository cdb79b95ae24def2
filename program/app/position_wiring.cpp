#include "app/position_wiring.h"
#include "app/window_dialogs.h"

#include "app/main_window.h"
#include "base/seams.h"
#include "groups/ui/group_page.h"
#include "map/placement.h"
#include "position/ui/gps_edit_panel.h"
#include "position/ui/gps_receiver.h"
#include "position/ui/web_map_panel.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QWebEngineView>

namespace pelquor {

namespace {

// The window's progress pop-up as it is at each call.
class WindowProgress : public Progress {
  public:
    explicit WindowProgress(TForm1& w) : w_(w) {}
    void show_easy_guide(int pos, const std::string& text) override {
        w_.progress().show_easy_guide(pos, text);
    }
    void inc_easy_guide(int inc) override { w_.progress().inc_easy_guide(inc); }
    void hide_easy_guide() override { w_.progress().hide_easy_guide(); }
    void wait_ms(int ms) override { w_.progress().wait_ms(ms); }

  private:
    TForm1& w_;
};

} // namespace

PositionWiring::PositionWiring(TForm1& w, GroupPage& page)
    : QObject(&w), w_(w), page_(page), dialogs_(std::make_unique<WindowDialogs>(w)) {
    setObjectName("position_wiring");
    ShellState& st = w_.state();
    auto* progress = new WindowProgress(w_);
    progress_.reset(progress);
    gps_ = new GpsReceiver(st.group, st.settings, st.texts, *dialogs_, *progress_, this);
    edit_ = new GpsEditPanel(st.group.corr_log_set, st.texts, *dialogs_, &page_);
    web_ = new WebMapPanel(st.group, st.settings, st.texts, *dialogs_, *progress_,
                           w_.work_page(page_map), this);

    auto save = [this] {
        if (w_.hooks().save_group)
            w_.hooks().save_group();
    };
    auto refresh = [this] { page_.corr_log_set2fields(); };
    gps_->hooks.save = save;
    gps_->hooks.refresh = refresh;
    gps_->hooks.ports = [this](const QStringList& names) {
        if (auto* memo = w_.findChild<QPlainTextEdit*>("Memo5"))
            memo->setPlainText(names.join('\n'));
    };
    gps_->hooks.map_layer = [this] { return map_layer(); };
    // The map page's position marker, when its picture is the layer.
    gps_->hooks.marker = [this]() -> QLabel* {
        if (!web_->web_browser()->isHidden())
            return nullptr;
        return w_.work_page(page_map)->findChild<QLabel*>("pos_marker");
    };
    gps_->hooks.show_position = [this](const QString& t) { label1()->setText(t); };
    gps_->hooks.before_live = [this] {
        // A marked result row: the crew already knows which pair to walk.
        auto* marked = w_.findChild<QWidget*>("circle_marker");
        if (marked && !marked->isHidden())
            return;
        const auto& comb = w_.state().group.corr_comb;
        bool any = false;
        for (int i = 1; i <= max_pairs; ++i)
            any = any || comb[i].qf > 0;
        if (!any && w_.hooks().correlate) {
            w_.progress().show_easy_guide(0, w_.state().texts(105));
            w_.hooks().correlate();
            w_.progress().hide_easy_guide();
        }
        // The results list, to pick the pair from.
        auto* list = w_.work_page(page_map)->findChild<QWidget*>("GB_highlight");
        if (list && list->isHidden())
            w_.bsSkinButtonLabel5Click();
    };
    edit_->hooks.save = save;
    edit_->hooks.refresh = refresh;
    web_->hooks.save = save;
    web_->hooks.refresh = refresh;
    // The map page shows the loggers from the group's bounds (web map) or on
    // its blank sheet around them.
    web_->hooks.place_loggers = [this, save](bool with_map) {
        Tcorr_log_set& set = w_.state().group.corr_log_set;
        if (with_map)
            place_loggers(set, blank_map_width, blank_map_height);
        else if (!place_loggers_offline(set))
            return;
        save();
        if (w_.hooks().map_init)
            w_.hooks().map_init();
    };
    web_->hooks.map_type = [this] { return w_.state().settings.map_type; };
    web_->hooks.show_address = [this](const QString& t) { label1()->setText(t); };
    web_->hooks.shipped_map_page = [this]() -> std::string {
        const std::string page = w_.state().folders.config + "web_map.html";
        return QFileInfo::exists(QString::fromStdString(page)) ? page : std::string();
    };

    page_.page_hooks.position_clicked = [this](int slot) { gps_->gps_click(slot); };
    page_.page_hooks.position_edit_clicked = [this](int slot) { edit_->edit(slot); };
    w_.set_command("bsSkinButton6", [this] { gps_->check_gps_port(); });
    w_.set_command("bsSkinButton8", [this] { serial_setup(); });
    w_.set_command("bsSkinButtonLabel4", [this] { web_->get_gps_from_server(); });
    w_.set_command("bsSkinButtonLabel25", [this] {
        w_.show_work_page(page_map);
        web_->map_button();
    });
    w_.set_command("bsSkinButtonLabel34", [this] {
        gps_->toggle_live();
        // After the background correlation, which may have shown its results.
        w_.show_work_page(page_map);
        sync_live_button();
    });
}

PositionWiring::~PositionWiring() = default;

void PositionWiring::sync_live_button() {
    if (auto* b = w_.findChild<QAbstractButton*>("bsSkinButtonLabel34")) {
        const QSignalBlocker block(b);
        b->setChecked(gps_->live());
    }
}

QWidget* PositionWiring::map_layer() {
    // The web map when it is up (shown, though its page may be behind
    // another one right now), else the map page's picture.
    QWebEngineView* view = web_->web_browser();
    if (!view->isHidden())
        return view;
    // The map page's picture, where its loggers lie.
    if (auto* picture = w_.work_page(page_map)->findChild<QLabel*>("Image_map"))
        return picture;
    return w_.work_page(page_map);
}

QLabel* PositionWiring::label1() {
    // Kept, not looked up by name: the window's own dialogs (input, yes/no)
    // carry a Label1 of their own.
    if (!label1_) {
        label1_ = new QLabel(w_.work_page(page_map));
        label1_->setObjectName("Label1");
        label1_->setGeometry(54, 648, 840, 20);
        label1_->show();
    }
    return label1_;
}

void PositionWiring::serial_setup() {
    SerialSetupDialog d(*gps_->ComPort1, w_.state().settings, w_.state().texts, &w_);
    if (d.exec() == QDialog::Accepted) {
        d.apply(w_.state().settings);
        if (auto* l = w_.findChild<QLabel*>("L_com_port"))
            l->setText(QString::fromStdString(w_.state().settings.com_port));
    }
}

} // namespace pelquor
