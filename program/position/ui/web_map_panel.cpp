/*
 * Drives one web view, made on first use, for two jobs: reading a positions file from the position
 * server, and showing the group's loggers on the web map page. Both jobs navigate the view, start
 * the 3-second web_timer, and on its ticks ask the page for its plain text. The text comes back
 * asynchronously to text_arrived, which reads it as positions or as map bounds. The load flags set
 * by the view's signals tell each tick whether the page is still loading or loaded well.
 * server_read_pending picks which job a tick serves, and request_ with text_wanted_ keeps a late
 * text of an earlier request from being used.
 */
#include "position/ui/web_map_panel.h"

#include "base/language.h"
#include "base/seams.h"
#include "base/settings.h"
#include "position/web_map.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace pelquor {

WebMapPanel::WebMapPanel(GroupState& group, Settings& settings, const LangTexts& texts,
                         Dialogs& dialogs, Progress& progress, QWidget* host, QObject* parent)
    : QObject(parent), group_(group), settings_(settings), texts_(texts), dialogs_(dialogs),
      progress_(progress), host_(host) {
    setObjectName("web_map_panel");
    web_timer = new QTimer(this);
    web_timer->setObjectName("web_timer");
    // Both jobs poll on this 3 s tick and give up on the fifth tick, about 15 s after the start.
    web_timer->setInterval(3000);
    connect(web_timer, &QTimer::timeout, this, &WebMapPanel::web_timerTimer);
}

QWebEngineView* WebMapPanel::web_browser() {
    // The view is made once, hidden, as a child of host_; later calls return the same view, and
    // its two signals keep loaded_ok_ and loading_ current for the ticks.
    if (!view_) {
        view_ = new QWebEngineView(host_);
        view_->setObjectName("web_browser");
        view_->hide();
        connect(view_, &QWebEngineView::loadStarted, this, [this] {
            loaded_ok_ = false;
            loading_ = true;
        });
        connect(view_->page(), &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo& info) {
                    // The started status is left to loadStarted; any other status ends the load,
                    // and only success counts as loaded.
                    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                        return;
                    loading_ = false;
                    loaded_ok_ = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
                });
    }
    return view_;
}

void WebMapPanel::navigate(const QString& address) {
    // The flags are reset before setUrl, so a tick that comes before loadStarted does not take the
    // previous page as loaded.
    loaded_ok_ = false;
    loading_ = true;
    QWebEngineView* v = web_browser();
    const QUrl url(address, QUrl::TolerantMode);
    v->setUrl(url);
}

void WebMapPanel::get_gps_from_server() {
    const std::string base = settings_.position_server;
    if (base.empty()) {
        dialogs_.message(texts_.lang_text(741));
        return;
    }
    auto name = dialogs_.input(texts_.lang_text(447), texts_.lang_text(448), "");
    // Cancel or an empty name: nothing is loaded and nothing is pending.
    if (!name || name->empty())
        return;
    // A base without a trailing slash gets one, so positions_file_address can append its folder
    // directly.
    const std::string with_slash = base.back() == '/' ? base : base + "/";
    server_read_pending = true;
    server_polls_ = 0;
    // Moving request_ on and clearing text_wanted_ drops any page text still on its way from an
    // earlier request, such as a bounds read.
    ++request_;
    text_wanted_ = false;
    navigate(QString::fromStdString(positions_file_address(with_slash, *name)));
    web_timer->start();
}

void WebMapPanel::web_timerTimer() {
    if (server_read_pending) {
        // A slow server (or a web view still starting) gets a few more ticks.
        if (loading_ && ++server_polls_ < 5)
            return;
        web_timer->stop();
        server_read_pending = false;
        // A load that failed or never finished ends the read with message 742, and request_ moves
        // on so no text of this page is taken.
        if (!loaded_ok_) {
            ++request_;
            dialogs_.message(texts_.lang_text(742));
            return;
        }
        take_text(true);
        return;
    }
    // In map mode each tick asks the page again until the bounds text is in; the fifth tick stops
    // the timer but still asks once more when the page is loaded.
    ++web_map_polls;
    if (web_map_polls > 4) {
        web_timer->stop();
        progress_.hide_easy_guide();
    }
    if (loaded_ok_)
        take_text(false);
}

void WebMapPanel::take_text(bool positions) {
    // Each call opens a new request number, so text_arrived accepts only the text of the latest
    // call.
    const unsigned request = ++request_;
    text_wanted_ = true;
    web_browser()->page()->toPlainText([this, request, positions](const QString& text) {
        text_arrived(request, positions, text);
    });
}

void WebMapPanel::text_arrived(unsigned request, bool positions, const QString& text) {
    if (request != request_ || !text_wanted_)
        return;
    text_wanted_ = false;
    if (positions) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const PositionsRead r = parse_gps_server(text.toStdString(), group_.corr_log_set);
        QApplication::restoreOverrideCursor();
        // A wrong record refuses the whole file; for example, a 120-character line is shown as its
        // first 77 characters plus "...".
        if (r.bad_line > 0) {
            // A long line of some other page is shown only as far as needed.
            std::string line = r.bad_text;
            if (line.size() > 80)
                line = line.substr(0, 77) + "...";
            dialogs_.message(texts_.lang_text(880) + " " + std::to_string(r.bad_line) + ": " +
                             line);
            return;
        }
        const int filled = r.taken;
        // No wrong line but no position either gives the same message 742 as a failed load.
        if (filled == 0) {
            dialogs_.message(texts_.lang_text(742));
            return;
        }
        if (hooks.refresh)
            hooks.refresh();
        if (hooks.save)
            hooks.save();
        emit positions_read(filled);
        dialogs_.message(texts_.lang_text(449));
        return;
    }
    // The bounds text of step 0; anything else is waited out.
    if (!store_map_bounds(text.toStdString(), group_.corr_log_set))
        return;
    // Once the bounds are stored, polling ends, they are saved, and step 1 loads the map picture
    // in the same view.
    web_timer->stop();
    if (hooks.save)
        hooks.save();
    emit bounds_stored();
    get_google_map(1);
    progress_.hide_easy_guide();
}

bool WebMapPanel::get_google_map(int step) {
    // Another page replaces the positions file: its read is off.
    server_read_pending = false;
    // Without a map_type hook the type is 1; any type other than 0 asks for the satellite picture.
    const int type = hooks.map_type ? hooks.map_type() : 1;
    std::string prefix = settings_.script_prefix;
    if (prefix.empty() && hooks.shipped_map_page) {
        const std::string page = hooks.shipped_map_page();
        if (!page.empty())
            prefix = QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString();
    }
    const auto q =
        map_query(prefix, group_.corr_log_set, step, type == 0 ? MapType::map : MapType::sat);
    // The query is checked first, so a group without any logger position gets message 337 even
    // when the prefix is empty as well.
    if (!q) {
        dialogs_.message(texts_.lang_text(337));
        return false;
    }
    if (prefix.empty()) {
        dialogs_.message(texts_.lang_text(881));
        return false;
    }
    QWebEngineView* v = web_browser();
    v->setGeometry(54, 4, 840, 640);
    v->show();
    v->raise();
    const QString address = QString::fromStdString(q->address);
    if (hooks.show_address)
        hooks.show_address(address);
    navigate(address);
    return true;
}

void WebMapPanel::map_button() {
    if (hooks.hide_layers)
        hooks.hide_layers();
    // A press while the web map is shown only clears the flag, calls place_loggers(true) and hides
    // the guide.
    if (web_map_shown) {
        web_map_shown = false;
        if (hooks.place_loggers)
            hooks.place_loggers(true);
        progress_.hide_easy_guide();
        return;
    }
    if (dialogs_.question(texts_.lang_text(417) + "?")) {
        progress_.show_easy_guide(0, texts_.lang_text(408));
        ++request_;
        text_wanted_ = false;
        web_map_polls = 0;
        // When no map page can be made, the guide is hidden and the timer is not started, so
        // web_map_shown stays false.
        if (!get_google_map(0)) {
            progress_.hide_easy_guide();
            return;
        }
        web_timer->start();
        web_map_shown = true;
    } else {
        if (view_)
            view_->hide();
        if (hooks.place_loggers)
            hooks.place_loggers(false);
        web_map_shown = false;
    }
}

} // namespace pelquor
