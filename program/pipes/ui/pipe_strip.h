// The pipe strip PN_Pipes under the correlation plot: each section of the
// current pipe as a stretch of pipe along the lag window of the plot, with
// its hint, the leak marker with its two arrows and the distance labels.
// A zoomed window can make a section far wider than the screen: sections
// are painted clipped to the strip, never as widgets of their own size.
#pragma once

#include "analysis/view_window.h"
#include "base/colortable.h"
#include "groups/group_model.h"
#include "pipes/material_table.h"

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

namespace pelquor {

struct StripSection {
    int32_t li = 0;  // first lag from the pipe's first lag
    int32_t len = 0; // lags
    Tcolor color = 0;
    QString hint; // material, DN, length, velocity
};

// Pixel stretch of one section on a strip of width w: trunc((s - left) /
// (right - left + 1) * w) and trunc(w * len / (right - left + 1)), in 64 bits.
struct StripSpan {
    int64_t li_pos = 0;
    int64_t laenge = 0;
};
StripSpan strip_span(int64_t section_start, int64_t len, const ViewWindow& v, int w);

// Hint of a section: material + ", DN" + diameter + ", " + length + unit +
// ", " + velocity + unit; the material as the table names it.
QString section_hint(const Tsection& s, const std::string& unit_length,
                     const std::string& unit_velocity, const Tmat_table& table);

class PipeStrip : public QWidget {
    Q_OBJECT
  public:
    explicit PipeStrip(QWidget* parent = nullptr);

    // draw_pipe for every section: the pipe starts at lag pipe_lo.
    void set_sections(std::vector<StripSection> sections, int32_t pipe_lo, const ViewWindow& v,
                      const ColorTable& colors);
    void clear_sections();
    // Ready once a pipe was drawn since the last reset.
    bool ready() const { return ready_; }
    void set_ready(bool on) { ready_ = on; }
    const std::vector<StripSection>& sections() const { return sections_; }
    int32_t pipe_lo() const { return pipe_lo_; }
    const ViewWindow& view() const { return view_; }

    // Section under x (1-based), 0 for none.
    int section_at(int x) const;
    QString hint_at(int x) const;

    // The leak marker of quality class qf with its left edge at x - 18
    // (x of the plot above); outside the strip it stops at an edge and the
    // arrow of that side shows.
    void place_leak_marker(int x, int qf);
    void hide_leak_marker();
    QLabel* leak_marker() const { return marker_; }
    QLabel* arrow_left() const { return arrow_left_; }
    QLabel* arrow_right() const { return arrow_right_; }

    // Distance labels L_a (end A, left) and L_b (end B, right).
    void set_distances(const QString& a, const QString& b, bool shown);
    QLabel* label_a() const { return l_a_; }
    QLabel* label_b() const { return l_b_; }

    // The located position's uncertainty band between two lags, drawn over
    // the pipe; off hides it.
    void set_uncertainty(bool on, int32_t lag_lo, int32_t lag_hi);
    bool uncertainty_shown() const { return band_on_; }

    // Paints the strip into r of any painter (the report uses it too).
    void paint_strip(QPainter& p, const QRect& r) const;
    // The same over another lag window (the report prints its own).
    void paint_strip(QPainter& p, const QRect& r, const ViewWindow& v) const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;

  private:
    std::vector<StripSection> sections_;
    int32_t pipe_lo_ = 0;
    ViewWindow view_;
    ColorTable colors_;
    bool ready_ = false;
    QLabel* marker_ = nullptr;
    QLabel* arrow_left_ = nullptr;
    QLabel* arrow_right_ = nullptr;
    QLabel* l_a_ = nullptr;
    QLabel* l_b_ = nullptr;
    int marker_x_ = 0;
    int marker_qf_ = 0;
    bool band_on_ = false;
    int32_t band_lo_ = 0, band_hi_ = 0;
    void place_labels();
};

} // namespace pelquor
