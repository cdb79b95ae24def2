// Reading a printed report back: its PDF page rendered by pdftoppm at
// pdf_dpi, and pixels counted in rectangles of the printable area.
#pragma once

#include "report/report_layout.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace pelquor::test {

constexpr int pdf_dpi = 150;

// Pixels of tenths of a millimetre at pdf_dpi.
inline int px(int tenths) {
    return static_cast<int>(tenths / 254.0 * pdf_dpi);
}

// A thin line rendered with antialiasing keeps its hue, not its value.
inline bool bluish(QRgb a) {
    return qBlue(a) - std::max(qRed(a), qGreen(a)) > 60;
}
inline bool dark(QRgb a) {
    return qRed(a) < 100 && qGreen(a) < 100 && qBlue(a) < 100;
}
inline bool near(QRgb a, QColor b, int tol) {
    return std::abs(qRed(a) - b.red()) <= tol && std::abs(qGreen(a) - b.green()) <= tol &&
           std::abs(qBlue(a) - b.blue()) <= tol;
}

// Pixels matching in a rectangle of the printable area (tenths of a mm);
// the PDF page has the printer's 5 mm margins around it.
template <class Match> int count_if(const QImage& img, const PageRect& r, Match match) {
    const int off = px(50);
    int n = 0;
    for (int y = std::max(px(r.top) + off, 0); y < std::min(img.height(), px(r.bottom) + off);
         ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = std::max(px(r.left) + off, 0); x < std::min(img.width(), px(r.right) + off);
             ++x)
            if (match(line[x]))
                ++n;
    }
    return n;
}

// Pixels within tol of colour c.
inline int count(const QImage& img, const PageRect& r, QColor c, int tol) {
    return count_if(img, r, [&](QRgb p) { return near(p, c, tol); });
}

} // namespace pelquor::test
