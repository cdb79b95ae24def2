// The site verdict on the correlation page of the report.
#include "report/ui/report_painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <vector>

namespace pelquor {

int32_t print_verdict(QPainter& p, const PageRect& page, const ReportData& d) {
    if (d.verdict.isEmpty())
        return 0;
    struct Block {
        QString text;
        double points;
        bool bold;
        int32_t indent;
    };
    std::vector<Block> blocks{
        {d.verdict_title.isEmpty() ? d.verdict : d.verdict_title + ": " + d.verdict, 10, true, 0}};
    for (const QString& pairs : d.verdict_pairs)
        blocks.push_back({pairs, 8, false, 40});
    const Room room = verdict_room(page);
    int32_t y = room.top;
    p.setPen(Qt::black);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const Block& block = blocks[b];
        p.setFont(report_font(block.points, block.bold));
        const int32_t pitch = font_height(block.points) * 5 / 4;
        // A little slack: the printer's glyphs may run wider than measured.
        const int32_t width = (page.width() - block.indent) * 97 / 100;
        const QStringList lines = wrapped(p.fontMetrics(), block.text, width);
        for (int i = 0; i < lines.size(); ++i) {
            const bool more = i + 1 < lines.size() || b + 1 < blocks.size();
            QString line = lines[i];
            // Out of room (a verdict no page holds): the last line that fits says so.
            const bool last = more && y + 2 * pitch > room.bottom;
            if (last)
                line = p.fontMetrics().elidedText(line + QString::fromUtf8(" \u2026"),
                                                  Qt::ElideRight, width);
            p.drawText(QRect(page.left + block.indent, y, page.width() - block.indent, pitch),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
            y += pitch;
            if (last)
                return y;
        }
    }
    return y;
}

} // namespace pelquor
