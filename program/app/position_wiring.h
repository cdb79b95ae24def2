// Joins the GPS receiver, the manual position panel and the web map to the
// main window: the options page's port buttons, the map ribbon's position
// commands and the logger rows' position buttons.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QLabel;
class QWidget;

namespace pelquor {

class Dialogs;
class Progress;
class GpsEditPanel;
class GpsReceiver;
class GroupPage;
class TForm1;
class WebMapPanel;

class PositionWiring : public QObject {
    Q_OBJECT
  public:
    PositionWiring(TForm1& w, GroupPage& page);
    ~PositionWiring() override;

    GpsReceiver* receiver() const { return gps_; }
    GpsEditPanel* edit_panel() const { return edit_; }
    WebMapPanel* web_map() const { return web_; }

    // bsSkinButton8: the serial port's setup dialog, modal.
    void serial_setup();

  private:
    TForm1& w_;
    GroupPage& page_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<Progress> progress_;
    GpsReceiver* gps_ = nullptr;
    GpsEditPanel* edit_ = nullptr;
    WebMapPanel* web_ = nullptr;
    QPointer<QLabel> label1_;

    QLabel* label1();
    QWidget* map_layer();
    void sync_live_button();
};

} // namespace pelquor
