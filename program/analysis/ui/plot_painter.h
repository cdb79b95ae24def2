// Painting of the correlation, coherence/spectrum and scale plots into any
// rectangle of any painter: the page's images, the small pair and block
// images, and the printed report all use these.
#pragma once

#include "analysis/view_window.h"
#include "base/colortable.h"
#include "groups/group_model.h"

#include <QPainter>
#include <QRect>
#include <QString>
#include <vector>

namespace pelquor {

struct CorrelationCurve {
    const float* corr_norm = nullptr; // 16384 lags, peak 16384
    int n = 16384;
    ViewWindow view;
    bool mask_on = false;
    int mask_lo = 0;
    int mask_hi = 0;
};

// Background, the masked range and the curve over the view window. The
// delay marker is not part of it (the views draw it over the curve).
void paint_correlation(QPainter& p, const QRect& r, const CorrelationCurve& c,
                       const ColorTable& colors);

// The delay marker, 2 pixels wide, at x of the rectangle: a translucent red
// through which the curve under it stays visible.
void paint_delay_marker(QPainter& p, const QRect& r, int x);
QColor delay_marker_color();

// The scale under a correlation plot: delay in ms over the window, and with
// a pipe the distance from end A in the length unit.
struct CorrelationScale {
    ViewWindow view;
    int32_t sample_rate = 6554;
    const Ttotal_pipe* pipe = nullptr; // none: only the delay row
    int32_t pipe_lo = 0;
    QString unit_length = "m";
};
void paint_correlation_scale(QPainter& p, const QRect& r, const CorrelationScale& s,
                             const ColorTable& colors);

enum SpectrumMode {
    spectrum_coherence = 0,
    spectrum_ab = 1,
    spectrum_a = 2,
    spectrum_b = 3,
    spectrum_single = 4
};

struct SpectrumCurves {
    int mode = spectrum_coherence;
    const float* cross_abs = nullptr; // bins 0 .. 8191
    // Magnitude-squared coherence, bins 0 .. 8191, 0 .. 1: the coherence
    // mode draws it on a fixed 0 .. 1 scale with a grid line at 0.5.
    const float* coherence = nullptr;
    const float* spec_a_abs = nullptr;
    const float* spec_b_abs = nullptr;
    int bins = 8192;
    int32_t sample_rate = 6554;
    int32_t band_li = 0;
    int32_t band_re = 0;
    bool notch = false;
};

// Background with the band (swapped colours for a notch filter; mode 4
// without band), then the curve(s), each scaled to the largest value.
// Returns the first bin of the largest value of spectrum A (modes 1 .. 4),
// -1 when nothing was drawn.
int paint_spectrum(QPainter& p, const QRect& r, const SpectrumCurves& s, const ColorTable& colors);

// Only the background and the band of the spectrum plot.
void paint_spectrum_setup(QPainter& p, const QRect& r, const SpectrumCurves& s,
                          const ColorTable& colors);

// Frequency axis under the spectrum plot: six ticks, labels 0 .. 4/10 fs.
void paint_coherence_scale(QPainter& p, const QRect& r, int32_t sample_rate,
                           const ColorTable& colors);

// x of frequency f on a spectrum plot of width w: f * 2 * w / fs.
int frequency_x(int64_t f, int w, int32_t sample_rate);
// Frequency of a drag position: trunc(x / w * fs / 2).
int32_t x_frequency(int x, int w, int32_t sample_rate);

// Band of a drag between two positions of a plot of width w: the lower
// frequency at least 4 Hz, the band at least 5 Hz wide.
struct DragBand {
    int32_t li = 4;
    int32_t re = 9;
};
DragBand drag_band(int x0, int x1, int w, int32_t sample_rate);

} // namespace pelquor
