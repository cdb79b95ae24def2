// The site verdict on the correlation page of the report.
#include "report/ui/report_painter.h"

#include <QFont>
#include <QPainter>

namespace pelquor {

void print_verdict(QPainter& p, const PageRect& k, const ReportData& d) {
    if (d.verdict.isEmpty())
        return;
    // In the gap above the correlation box's title: below it lie the
    // distances, the strip and the section table.
    const int32_t left = k.left;
    int32_t y = k.top - 210;
    QFont f("Arial");
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(font_height(10));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    const int32_t line = font_height(10);
    p.drawText(QRect(left, y, k.width(), line + 10), Qt::AlignLeft | Qt::AlignTop,
               d.verdict_title.isEmpty() ? d.verdict : d.verdict_title + ": " + d.verdict);
    y += line + 15;
    f.setBold(false);
    f.setPixelSize(font_height(8));
    p.setFont(f);
    const int32_t small = font_height(8);
    // One line of pairs: the first place's; the tool tip's other lines follow
    // only while they leave the title its room.
    for (int i = 0; i < d.verdict_pairs.size() && i < 2; ++i) {
        const QString s =
            p.fontMetrics().elidedText(d.verdict_pairs[i], Qt::ElideRight, k.width() - 40);
        p.drawText(QRect(left + 40, y, k.width() - 40, small + 10), Qt::AlignLeft | Qt::AlignTop,
                   s);
        y += small + 8;
    }
}

} // namespace pelquor
