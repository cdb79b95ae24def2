// The contents of the report pages, painted into any QPainter whose logical
// units are tenths of a millimetre (a preview, a printer, a PDF or a QImage).
#pragma once

#include "analysis/view_window.h"
#include "groups/group_model.h"
#include "report/report_layout.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QFont;
class QFontMetrics;
class QPainter;
class QPagedPaintDevice;

namespace pelquor {

// What the report reads of the window's current state. Filled by the window
// as copies: painting never changes the screen's arrays.
struct ReportData {
    // Header and text blocks.
    QImage logo; // Image19
    QString program_caption = "TrevoPelquor, 1.54";
    QString user_label;
    QString measurement_time; // sync_time + meas_delta as local date and time
    QString group_caption;    // caption of GB_loggers
    QString comment_title;    // language text 72
    QStringList comment;      // lines of the group's notes

    // Coherence box.
    QString coherence_title; // language text 12
    int32_t sample_rate = 6554;
    int32_t filter1_li = 180;
    int32_t filter1_re = 3277;
    bool notch = false;
    int spectrum_mode = 0; // 0 coherence, 1 spectra A+B, 2 A, 3 B
    std::vector<float> cross_abs, spec_a_abs, spec_b_abs;
    // Magnitude-squared coherence of the pair's blocks, 0 .. 1 (mode 0).
    std::vector<float> coherence;
    QString fli_text, fre_text; // L_fli, L_fre

    // Correlation box.
    QString correlation_title; // caption of bsSkinLabel5
    QString la, lb;            // pair labels
    QString dist_a, dist_b;    // L_a, L_b
    ViewWindow view;           // the window printed (report_view)
    std::vector<float> corr_norm;
    // The open pair gave no peak: this text instead of marker and delay.
    QString not_correlated;
    // What the page's status line says of the open pair's peak ("Clear peak
    // outside the pipe: ..."); printed in the box.
    QString pair_status;
    bool mask_on = false;
    int32_t mask_lo = 0;
    int32_t mask_hi = 0;
    int32_t marker_index = 0;
    QString delay_text; // L_delay
    QImage pipe_strip;  // PN_Pipes as shown (used when strip is unset)
    // The pipe strip with its leak LED over a lag window, at a picture size.
    std::function<QImage(const ViewWindow&, QSize)> strip;
    // The scale under the curve: distance from end A when there is a pipe,
    // else the delay.
    int32_t pipe_lo = 0;
    bool pipe_mappable = false;
    QString unit_length = "m", unit_velocity = "m/s";

    // Section table: the pair's current pipe, none when the pair has none.
    std::optional<Ttotal_pipe> pipe;
    QString section_word;                   // language text 34
    std::vector<QColor> section_colors;     // material colour of each section, 1-based
    std::vector<QString> section_materials; // material as the table names it, 1-based

    // Sketch page: the whole composed map; smaller than 2 x 2 leaves the page empty.
    QImage sketch;

    // Enhanced analysis of the pair, when it ran: shown beside the distances.
    QString analysis_note;

    // The site verdict of the last run (report_verdict.cpp); empty: none.
    QString verdict_title;
    QString verdict;
    QStringList verdict_pairs; // the pairs for and against
};

// Maps the painter to tenths of a millimetre on a device rectangle of the
// given size in millimetres; returns the page bounds in those units.
PageRect set_tenths_of_mm(QPainter& p, const QRect& device_rect, const QSizeF& size_mm);

void print_header(QPainter& p, const PageRect& bounds, const ReportData& d);
void print_info(QPainter& p, const PageRect& bounds, const ReportData& d);
void print_comment(QPainter& p, const PageRect& page, const PageRect& corr_box,
                   const ReportData& d);
void print_coherence(QPainter& p, const PageRect& box, const ReportData& d);
void print_correlation(QPainter& p, const PageRect& box, const ReportData& d);
void print_grid(QPainter& p, const PageRect& box, const ReportData& d);
// The site verdict, wrapped, below the coherence axis; the correlation box
// makes way for it. Returns the y below its last line, 0 without a verdict.
int32_t print_verdict(QPainter& p, const PageRect& page, const ReportData& d);

// Whole pages. print_sketch returns false when it left the page empty.
void print_corr(QPainter& p, const PageRect& bounds, const ReportData& d);
bool print_sketch(QPainter& p, const PageRect& bounds, const ReportData& d);

// Fonts are given in points; on the page 10 pt are 35 tenths of a millimetre.
int32_t font_height(double points);
QFont report_font(double points, bool bold = false);
// Lines no wider than width, broken between words (a longer word stands alone).
QStringList wrapped(const QFontMetrics& fm, const QString& text, int width);

} // namespace pelquor
