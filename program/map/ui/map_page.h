// The map page (work page 3): the site picture in a scroll area with its
// layers (composed map, results overlay, position marker) and the logger
// markers L1..L8 over them, the drawing bar and the results panel of
// "Highlight". The layers and markers are made once and only re-rendered, so
// a rebuild started from their own mouse handlers never frees the widget
// that is handling the event.
#pragma once

#include "analysis/all_pairs.h"
#include "analysis/run_result.h"
#include "base/colortable.h"
#include "base/language.h"
#include "base/seams.h"
#include "base/settings.h"
#include "groups/group_model.h"
#include "map/map_geometry.h"
#include "map/sketch_file.h"
#include "pipes/leak_position.h"
#include "pipes/material_table.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>

class QFontMetrics;
class QFrame;
class QLabel;
class QPainter;
class QShortcut;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pelquor {

class AssistantPicks;

class MapPage : public QWidget {
    Q_OBJECT
  public:
    // The program-wide state the page reads and changes.
    struct Env {
        GroupState& g;
        PipeState& pipes;
        const AllPairsState& run;
        const Settings& settings;
        const LangTexts& texts;
        const ColorTable& colors;
        const Tmat_table& mat_table;
        const UnitState& units;
        Dialogs& dialogs;
        // The owner of the run's result (its status; run is its working part).
        const RunResult* result = nullptr;
    };
    // Operations of other subsystems; unset ones are skipped.
    struct Hooks {
        std::function<void()> save;                // store the group
        std::function<std::string()> group_folder; // folder of the open group, ends with '/'
        // The pair into the main plots, correlated in exactly this order.
        std::function<void(int a, int b)> correlate_pair;
        std::function<void()> reset_view;   // lag window of the plot to the full range
        std::function<void()> section_list; // section list of the current pipe
        // The pipe table of two loggers (a new pipe when none joins them).
        std::function<void(int a, int b)> open_pipe_table;
        std::function<void(const QString&)> guide;
        std::function<void()> guide_done;
        std::function<AssistantPicks*()> assistant;
        std::function<void()> results_hidden; // "Highlight" switched off
    };

    explicit MapPage(Env env, QWidget* parent = nullptr);
    Hooks hooks;

    // --- picture and placement
    void karteerstellen_init(bool map);
    // Makes the picture file the group's background; false (old background
    // kept, message shown) when it cannot be read or copied.
    bool open_sketch(const QString& name);
    void open_sketch_dialog(); // the "open" button
    void clear_sketch();
    void logger_positionieren();
    // The captured web map becomes map.bmp and the loggers are placed by the
    // group's map bounds.
    void place_loggers(const QImage& captured);
    void place_loggers_offline();

    // --- pick modes and mouse
    void start_pipe_mode();
    void start_pair_mode();
    // Deletion by a click on a pipe label, with a question; the button again
    // or Esc leaves the mode.
    void start_delete_mode();
    // Esc: every pick mode ends without effect.
    void leave_modes();
    bool pipe_mode() const { return pipe_mode_; }
    bool pair_mode() const { return pair_mode_; }
    bool delete_mode() const { return delete_mode_; }
    void BearbeitenMouseDown(int slot);
    void planMouseMove(QPoint at);
    void PlanMouseDown(Qt::MouseButton b, QPoint at);
    void planMouseUp(Qt::MouseButton b, QPoint at);

    // --- sketch
    void load_sketch(const std::string& group_folder);
    bool save_group_symbols_ini();
    void delete_last_symbol();
    void choose_tool(int dt); // icon and shape tools toggle
    void text_tool();
    int draw_tool() const { return draw_tool_; }
    bool drawing() const { return drawing_; }
    Tsymbol_group& sketch() { return sketch_; }

    // --- results overlay
    void create_plan2();
    void draw_plan2();
    void highlight_multi(int qf);
    void highlight_single(int result);
    void toggle_results(); // "Highlight"
    // The run's result changed (a run, an input changed since, another
    // group): the open panel shows it, an outdated one greyed, and the drawn
    // leak of a result that is gone or outdated goes.
    void results_changed();
    // The site verdict: its supporting pairs, each place's uncertainty band
    // on its pipe and the drop (map_verdict.cpp).
    void highlight_verdict();
    // The overlay and the results panel go (the web map comes in front).
    void hide_layers();
    QFrame* results_panel() const { return results_; }
    // A panel of another subsystem (the velocity assistant) beside the map,
    // in the column of the results panel; the column shows while one of its
    // panels does.
    void add_side_panel(QWidget* panel);
    QScrollArea* side_area() const { return side_; }

    // The whole composed map as shown: picture, pipes, icons, symbols, the
    // overlay when it shows, and the logger markers.
    QImage compose_map() const;

    QSize map_size() const { return {map_width_, map_height_}; }
    const QImage& composed() const { return composed_; }
    const QImage& plan2() const { return plan2_img_; }
    QLabel* map_layer() const { return map_; }
    QLabel* overlay() const { return plan2_; }
    QLabel* position_marker() const { return pos_marker_; }
    QLabel* marker(int slot) const;
    QScrollArea* scroll_area() const { return scroll_; }

    static QImage icon(const QString& name);

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    Env env_;
    QScrollArea* scroll_ = nullptr;
    QWidget* host_ = nullptr;
    QLabel* map_ = nullptr;
    QLabel* plan2_ = nullptr;
    QLabel* pos_marker_ = nullptr;
    std::array<QLabel*, max_loggers + 1> markers_{};
    std::array<QToolButton*, 12> tools_{};
    QShortcut* escape_ = nullptr;
    QScrollArea* side_ = nullptr;
    QVBoxLayout* side_column_ = nullptr;
    QFrame* results_ = nullptr;
    QVBoxLayout* result_rows_ = nullptr;
    std::array<QToolButton*, max_pairs + 1> result_buttons_{};
    QToolButton* verdict_button_ = nullptr;
    QLabel* verdict_text_ = nullptr;

    QImage background_;
    QImage composed_;
    QImage plan2_img_;
    int map_width_ = blank_map_width;
    int map_height_ = blank_map_height;
    QString failed_picture_;
    Tsymbol_group sketch_;

    bool pipe_mode_ = false;
    bool pair_mode_ = false;
    bool delete_mode_ = false;
    int first_pick_ = 0;

    int drag_slot_ = 0;
    QPoint drag_offset_;
    QPoint drag_start_; // the marker where the press found it

    int draw_tool_ = 0;
    bool drawing_ = false;
    QPoint anchor_;
    QString sketch_text_;

    Tcorr_log_set& set() { return env_.g.corr_log_set; }
    std::string folder() const;
    std::string lang(int n) const { return env_.texts(n); }
    // Largest picture in pixels: the program's own limit or Qt's, the lower.
    static qint64 picture_pixel_limit();
    // The picture, or a null image and the whole message why not.
    QImage read_picture(const QString& path, std::string* error) const;
    bool may_replace_picture();
    void sync_escape();
    QString marker_text(int slot) const; // ID + ": " + comment
    void render();
    void draw_pipes(QPainter& p);
    void draw_symbols(QPainter& p) const;
    void draw_symbol(QPainter& p, const Tsymbol& s) const;
    void highlight(QPainter& p, int qf);
    void highlight_direct(QPainter& p, int l1, int l2, QColor c);
    void place_drop(QPainter& p, MapPoint at);
    // The arrow of a result whose leak lies beyond one of its loggers, along
    // the pipe the noise comes in by; path: the pipes of the pair's own way.
    void draw_beyond(QPainter& p, int result, const std::vector<int>& path);
    void draw_marker(QPainter& p, int slot) const;
    // Where draw_marker puts a marker on paper, with the painter's metrics.
    QRect paper_marker_rect(int slot, const QFontMetrics& fm) const;
    void style_marker(int slot);
    void end_pick(bool guide_done);
    void mark_tools();
    void append_symbol(const Tsymbol& s);
    void fill_results();
    QLabel* results_outdated_ = nullptr;
    void build_verdict(QVBoxLayout* v);
    void fill_verdict();
    void build_tools(QVBoxLayout* bar);
    void build_results();
    void save_group();
    void update_side();
};

} // namespace pelquor
