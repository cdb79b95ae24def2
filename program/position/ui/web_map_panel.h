// The embedded web view (web_browser): positions from the position server
// and the web map of the group's loggers.
#pragma once

#include "groups/group_model.h"

#include <QObject>
#include <functional>
#include <string>

class QLabel;
class QTimer;
class QWebEngineView;
class QWidget;

namespace pelquor {

class Dialogs;
class LangTexts;
class Progress;
struct Settings;

class WebMapPanel : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        std::function<void()> save;
        std::function<void()> refresh;
        std::function<void(bool with_map)> place_loggers; // place_loggers / _offline
        std::function<void()> hide_layers;                // overlay layers and the results panel
        std::function<int()> map_type;                    // RG_maptype item: 0 Map, 1 Sat
        std::function<void(const QString&)> show_address; // Label1
        // The map page used while script_prefix is empty: the shipped one,
        // as a file path; empty when there is none.
        std::function<std::string()> shipped_map_page;
    };
    Hooks hooks;

    // The view is made on first use, as a child of host (the map page).
    WebMapPanel(GroupState& group, Settings& settings, const LangTexts& texts, Dialogs& dialogs,
                Progress& progress, QWidget* host, QObject* parent = nullptr);

    QWebEngineView* web_browser();
    QTimer* web_timer = nullptr;
    bool server_read_pending = false;
    int web_map_polls = 0;
    bool web_map_shown = false;

    void get_gps_from_server(); // bsSkinButtonLabel4
    void map_button();          // bsSkinButtonLabel25
    bool get_google_map(int step);
    void web_timerTimer();

    // True once the page of the last navigation loaded without an error.
    bool page_loaded() const { return loaded_ok_; }

  signals:
    void bounds_stored();
    void positions_read(int filled);

  private:
    GroupState& group_;
    Settings& settings_;
    const LangTexts& texts_;
    Dialogs& dialogs_;
    Progress& progress_;
    QWidget* host_;
    QWebEngineView* view_ = nullptr;
    bool loaded_ok_ = false;
    bool loading_ = false;
    int server_polls_ = 0;
    // Each page-text request carries the number of the request it belongs to;
    // a text arriving after its request is over is dropped.
    unsigned request_ = 0;
    bool text_wanted_ = false;

    void navigate(const QString& address);
    void take_text(bool positions);
    void text_arrived(unsigned request, bool positions, const QString& text);
};

} // namespace pelquor
