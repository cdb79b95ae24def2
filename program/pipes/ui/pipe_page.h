// The pipe page (work page 1): ten section boxes with length, material,
// diameter and velocity, hold-to-repeat buttons, adding and removing sections
// and "ok". The boxes mirror a PipeEditor; only user actions (activated,
// clicked, the inputs, releasing a repeat button) write into the pipe.
#pragma once

#include "analysis/view_window.h"
#include "base/settings.h"
#include "pipes/pipe_editor.h"

#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace pelquor {

class PipePage : public QWidget {
    Q_OBJECT
  public:
    // What leaving the page and the hand velocity need from the window.
    struct Hooks {
        std::function<void()> save;                      // store the group
        std::function<void(bool)> ribbon_enabled;        // bsRibbon1
        std::function<void(const ViewWindow&)> set_view; // lag window of the correlation plot
        std::function<void()> section_list;              // section list and pipe strip
        std::function<void()> reset_status;              // status remark and status bar
        std::function<void()> rebuild_map;               // map with a new background
        std::function<void(bool to_map)> leave;          // show the map or correlation page
        std::function<int32_t()> assi_vel;               // the assistant's last velocity
    };

    PipePage(GroupState& g, PipeState& pipes, const Tmat_table& table, const UnitState& units,
             const LangTexts& texts, Dialogs& dialogs, const Settings& settings,
             QWidget* parent = nullptr);

    Hooks hooks;
    // Height of the screen's work area in pixels; tests set their own.
    std::function<int()> work_area_height;

    PipeEditor& editor() { return ed_; }
    EditorEnv env();
    QTimer* inc_timer() const { return inc_timer_; }

    // The pipe table: the pipe of the pair (a new one when none joins them),
    // the ribbon disabled until "ok". False when no pipe could be made.
    bool open_for_pair(int32_t log1, int32_t log2, bool from_map);
    // The current pipe as stored, on the page (after a velocity measurement).
    void open_current();
    // "ok": back_from_table.
    void ok();
    // The window half of set_units: lists, captions, and the current pipe
    // shown again.
    void set_units();
    // Shows the editor's contents; emits nothing.
    void refresh();
    // One step of inc_timer while a repeat button is held.
    void inc_timerTimer();

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    struct Box {
        QGroupBox* box = nullptr;
        QLabel* length_caption = nullptr;
        QLabel* material_caption = nullptr;
        QLabel* diameter_caption = nullptr;
        QLabel* velocity_caption = nullptr;
        QLineEdit* e_l = nullptr;
        QComboBox* cb_m = nullptr;
        QComboBox* cb_d = nullptr;
        QCheckBox* cb = nullptr;
        QLineEdit* vel = nullptr;
        QToolButton* ul = nullptr;
        QToolButton* dl = nullptr;
        QToolButton* uv = nullptr;
        QToolButton* dv = nullptr;
    };

    GroupState& g_;
    PipeState& pipes_;
    const Tmat_table& table_;
    const UnitState& units_;
    const LangTexts& texts_;
    Dialogs& dialogs_;
    const Settings& settings_;
    PipeEditor ed_;
    std::array<Box, max_sections + 1> boxes_{};
    QLabel* counter_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTimer* inc_timer_ = nullptr;

    void build();
    QWidget* build_box(int k);
    void captions();
    void press(int k, RepeatKind kind);
    void release();
    void add_section_clicked();
    void remove_section_clicked();
    // Runs a user action of the editor, then shows the result.
    template <class F> void act(F&& f);
};

} // namespace pelquor
