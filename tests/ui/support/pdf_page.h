// Reading a printed report back: its PDF page rendered by pdftoppm at
// pdf_dpi, and pixels counted in rectangles of the printable area.
#pragma once

#include "report/report_layout.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <vector>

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

// The words of a PDF's first page as pdftotext -bbox finds them, boxes in
// points from the paper's top left corner. Empty when pdftotext is missing.
struct PdfWord {
    QString text;
    QRectF box;
};
inline std::vector<PdfWord> pdf_words(const QString& pdf) {
    std::vector<PdfWord> words;
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty())
        return words;
    QProcess t;
    t.start(tool, {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    t.waitForFinished();
    const QString html = QString::fromUtf8(t.readAllStandardOutput());
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                         QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        QString text = m.captured(5);
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
        text.replace("&apos;", "'").replace("&amp;", "&");
        words.push_back({text, box});
    }
    return words;
}

// Points on the PDF page of tenths of a millimetre of the printable area
// (the printer's 5 mm margins around it).
inline double pt(int tenths) {
    return (tenths / 10.0 + 5.0) * 72.0 / 25.4;
}

// The first word with this text, or null.
inline const PdfWord* find_word(const std::vector<PdfWord>& words, const QString& text) {
    for (const PdfWord& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// What is wrong with a block of text lines printed between the word above
// (its bottom) and the word below (its top) on a page of the given width in
// points: a word missing, cut or elided, a word outside that space or off
// the paper, a word over another one. Empty when nothing is.
inline QString block_fault(const std::vector<PdfWord>& words, const QStringList& lines,
                           const QString& above, const QString& below, double page_width) {
    const PdfWord* a = find_word(words, above);
    const PdfWord* b = find_word(words, below);
    if (!a || !b)
        return "no word " + (a ? below : above) + " on the page";
    std::vector<const PdfWord*> block;
    for (const QString& line : lines)
        for (const QString& token : line.split(' ', Qt::SkipEmptyParts)) {
            // A word that occurs twice is matched once each time, in the
            // block's space when it lies there.
            const PdfWord* found = nullptr;
            for (const PdfWord& w : words) {
                if (w.text != token || std::find(block.begin(), block.end(), &w) != block.end())
                    continue;
                const bool inside =
                    w.box.top() >= a->box.bottom() && w.box.bottom() <= b->box.top();
                if (!found || inside) {
                    found = &w;
                    if (inside)
                        break;
                }
            }
            if (!found)
                return "the word " + token + " is missing, cut or elided";
            block.push_back(found);
        }
    for (const PdfWord* w : block) {
        if (w->box.top() < a->box.bottom() || w->box.bottom() > b->box.top())
            return w->text + " lies outside its space between " + above + " and " + below;
        if (w->box.left() < 0 || w->box.right() > page_width)
            return w->text + " runs off the paper";
        for (const PdfWord& o : words)
            if (&o != w && std::find(block.begin(), block.end(), &o) == block.end() &&
                o.box.intersects(w->box.adjusted(0.5, 0.5, -0.5, -0.5)))
                return w->text + " lies over " + o.text;
    }
    return {};
}

} // namespace pelquor::test
