// Joins the main window to the other subsystems: the group page with its
// archive tree, the radio operations behind the ribbon and the correlation
// subsystem (its page, results and audio view).
#pragma once

#include "radio/radio_link.h"

#include <QObject>
#include <memory>

class QGroupBox;

namespace pelquor {

class CorrelationWiring;
class GroupPage;
class RadioWindow;
class ReportWiring;
class TForm1;

class ProgramWiring : public QObject {
    Q_OBJECT
  public:
    // After form.FormCreate: the folders and settings are known.
    explicit ProgramWiring(TForm1& form);
    ~ProgramWiring() override;

    GroupPage* group_page() const { return page_; }
    RadioContext& radio();
    RadioWindow* radio_window() const { return radio_window_.get(); }
    CorrelationWiring* correlation() const { return correlation_; }
    QGroupBox* correlations_box() const;

    // The ribbon's "correlate": reload the group, correlate all pairs, show
    // the small correlations and the results list.
    void correlate();

  private:
    TForm1& w_;
    std::unique_ptr<RadioWindow> radio_window_;
    GroupPage* page_ = nullptr;
    CorrelationWiring* correlation_ = nullptr;
    ReportWiring* report_ = nullptr;

    void wire_page();
};

} // namespace pelquor
