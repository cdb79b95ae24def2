// The velocity assistant's panel in front of the map page: the three loggers
// Ref, A and B picked on the map (or by pick_logger directly), their
// distances, the correlation of (Ref, A) and (A, B), the velocity, the
// position of the noise, and adopting the result into the two pipes.
#pragma once

#include "base/settings.h"
#include "pipes/ui/assistant_picks.h"
#include "pipes/velocity_assistant.h"

#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace pelquor {

class VelocityPanel : public QFrame, public AssistantPicks {
    Q_OBJECT
  public:
    struct Hooks {
        // Correlates the pair in this order; its delay in ms, NaN when it
        // could not be correlated.
        std::function<double(int32_t, int32_t)> correlate;
        std::function<void(const QString&)> guide; // guide text of the pop-up
        std::function<void()> guide_done;          // hide the guide
        std::function<void()> save;                // store the group
        std::function<void()> rebuild_map;
    };

    VelocityPanel(GroupState& g, PipeState& pipes, const UnitState& units, const LangTexts& texts,
                  Dialogs& dialogs, const Settings& settings, QWidget* parent = nullptr);

    Hooks hooks;
    VelocityAssistant& values() { return va_; }

    void v_assi_start();
    bool assistant_active() const override;
    void pick_logger(int slot) override;
    void v_assi_calc();
    void adopt_v();
    void close_panel();

  private:
    GroupState& g_;
    PipeState& pipes_;
    const UnitState& units_;
    const LangTexts& texts_;
    Dialogs& dialogs_;
    const Settings& settings_;
    VelocityAssistant va_;

    QLabel* title_ = nullptr;
    QLabel* picture_ = nullptr;
    QTableWidget* table_ = nullptr; // V_assi_SG
    QLabel* lb_ref_ = nullptr;
    QLabel* lb_1_ = nullptr;
    QLabel* lb_2_ = nullptr;
    QLabel* d1_caption_ = nullptr;
    QLabel* d2_caption_ = nullptr;
    QLineEdit* v_ref_1_ = nullptr;
    QLineEdit* v_1_2_ = nullptr;
    QLabel* lb_vel_ = nullptr;
    QLabel* lb_pos_ = nullptr;
    QPushButton* calc_ = nullptr;
    QPushButton* adopt_ = nullptr;
    QPushButton* cancel_ = nullptr;

    VelocityEnv env();
    void set_cell(int row, int col, const QString& text);
    void draw_picture();
    void to_front();
};

} // namespace pelquor
