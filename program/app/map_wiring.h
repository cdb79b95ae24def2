// Joins the map page to the main window: work page 3, the commands of the
// map ribbon, the window's map_init hook, the sketch part of a group load,
// the results of the correlation on the map, the velocity assistant's picks
// and the sketch page of the report.
#pragma once

#include <QObject>

namespace pelquor {

class CorrelationWiring;
class GroupPage;
class MapPage;
class TForm1;

class MapWiring : public QObject {
    Q_OBJECT
  public:
    MapWiring(TForm1& w, GroupPage& group_page, CorrelationWiring& correlation);
    MapPage* page() const { return page_; }

    // bsSkinButtonLabel25 unless the positions subsystem set its own: the
    // offline placement.
    void gps_placing();
    // "Highlight": toggles the results panel; opening it without results of
    // the open group correlates the group first.
    void highlight();

  private:
    TForm1& w_;
    CorrelationWiring& correlation_;
    MapPage* page_ = nullptr;

    void show_map();
};

} // namespace pelquor
