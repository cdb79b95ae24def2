// The demo group on the map as a crew arranges it: loggers dragged close to
// one another keep every pipe's length label readable, on screen and on the
// printed sketch, and a click on a label reaches the pipe, not a marker. A
// site plan smaller than the sheet the GPS placed the loggers on shows every
// marker whole, so each can be picked and dragged onto the plan.
#include "app/main_window.h"
#include "app/map_wiring.h"
#include "app/wiring.h"
#include "base/ui/ribbon.h"
#include "map/map_geometry.h"
#include "map/ui/map_page.h"
#include "ui/support/demo_window.h"

#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace pelquor;

namespace {

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
}

int slot_of(const Tcorr_log_set& s, int32_t id) {
    for (int i = 1; i <= s.count; ++i)
        if (s.corr_log[i].ID == id)
            return i;
    return 0;
}

// The widget of the window under a point of the map, scrolled into view.
QWidget* widget_at(TForm1& w, MapPage* page, QPoint map_point) {
    page->scroll_area()->ensureVisible(map_point.x(), map_point.y(), 60, 60);
    settle();
    return w.childAt(page->map_layer()->mapTo(&w, map_point));
}

// A marker dragged by the mouse so its top left corner lands on `to`.
void drag(QLabel* marker, QPoint to) {
    const QPoint grip(5, 5), by = to - marker->pos();
    QTest::mousePress(marker, Qt::LeftButton, {}, grip);
    QTest::mouseMove(marker, grip + by);
    // The marker followed the mouse: it is under the grip again.
    QTest::mouseRelease(marker, Qt::LeftButton, {}, grip);
}

// Share of near-white pixels in r: a length label is black on white.
double white_share(const QImage& img, QRect r) {
    int white = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all) {
            const QColor p = img.pixelColor(x, y);
            white += p.red() > 230 && p.green() > 230 && p.blue() > 230;
        }
    return all ? double(white) / all : 0;
}

} // namespace

class MapLabelsDemo : public QObject {
    Q_OBJECT
  private slots:
    void labels_stay_clear_of_the_markers() {
        test::DemoWindow demo;
        QVERIFY2(demo.start(), qPrintable(demo.error()));
        TForm1& w = demo.window();
        MapPage* page = demo.open_blank_map();
        QVERIFY(page);
        Tcorr_log_set& s = w.state().group.corr_log_set;
        const int v4102 = slot_of(s, 4102), h4103 = slot_of(s, 4103);
        const int m4104 = slot_of(s, 4104), h4105 = slot_of(s, 4105);
        // 4104 just below 4102 and 4105 just right of 4103: the middles of
        // their pipes lie under the markers of 4102 and 4103.
        const QPoint p2 = page->marker(v4102)->pos(), p3 = page->marker(h4103)->pos();
        drag(page->marker(m4104), p2 + QPoint(0, 30));
        drag(page->marker(h4105), p3 + QPoint(50, 0));
        settle();
        QCOMPARE(QPoint(s.corr_log[m4104].x_c, s.corr_log[m4104].y_c), p2 + QPoint(0, 30));

        const QImage paper = page->compose_map();
        for (int k = 1; k <= s.pipes_count; ++k) {
            QVERIFY(pipe_drawn(s, k));
            const Tactive_pair at = s.pipes[k].active_area;
            const QString what = QString("label of %1-%2")
                                     .arg(s.corr_log[s.pipes[k].log1].ID)
                                     .arg(s.corr_log[s.pipes[k].log2].ID);
            QVERIFY2(white_share(paper, QRect(at.x_c + 1, at.y_c + 2, 28, 10)) > 0.5,
                     qPrintable(what + " on paper"));
            QVERIFY2(white_share(page->composed(), QRect(at.x_c + 1, at.y_c + 2, 28, 10)) > 0.5,
                     qPrintable(what + " under an icon"));
            QWidget* hit = widget_at(w, page, QPoint(at.x_c + 5, at.y_c + 5));
            QVERIFY2(hit == page->map_layer(), qPrintable(what + " on screen"));
        }

        // Delete mode: a click on the label of 4102 - 4104 deletes that pipe.
        int pipe = 0;
        for (int k = 1; k <= s.pipes_count; ++k)
            if ((s.pipes[k].log1 == v4102 && s.pipes[k].log2 == m4104) ||
                (s.pipes[k].log1 == m4104 && s.pipes[k].log2 == v4102))
                pipe = k;
        QVERIFY(pipe > 0);
        const int before = s.pipes_count;
        const Tactive_pair at = s.pipes[pipe].active_area;
        w.findChild<QToolButton*>("bsSkinButtonLabel23")->click();
        QVERIFY(page->delete_mode());
        demo.dialogs.answers.push_back(true);
        QWidget* hit = widget_at(w, page, QPoint(at.x_c + 5, at.y_c + 5));
        QVERIFY(hit);
        QTest::mouseClick(
            hit, Qt::LeftButton, {},
            hit->mapFrom(&w, page->map_layer()->mapTo(&w, QPoint(at.x_c + 5, at.y_c + 5))));
        QCOMPARE(s.pipes_count, before - 1);
        for (int k = 1; k <= s.pipes_count; ++k)
            QVERIFY(!(s.pipes[k].log1 == v4102 && s.pipes[k].log2 == m4104));
    }

    void a_smaller_plan_shows_every_marker_whole() {
        test::DemoWindow demo;
        QVERIFY2(demo.start(), qPrintable(demo.error()));
        TForm1& w = demo.window();
        MapPage* page = demo.open_blank_map();
        QVERIFY(page);
        Tcorr_log_set& s = w.state().group.corr_log_set;
        QCOMPARE(page->map_size(), QSize(1024, 768));
        // The crew's own plan of the site, 800 x 600.
        QImage plan(800, 600, QImage::Format_RGB32);
        plan.fill(QColor(240, 236, 220));
        const QString file = demo.home() + "/site_plan.png";
        QVERIFY(plan.save(file));
        demo.dialogs.inputs.push_back(file.toStdString());
        w.findChild<QToolButton*>("bsSkinButtonLabel26")->click();
        QCOMPARE(page->map_size(), QSize(800, 600));
        int outside = 0;
        for (int i = 1; i <= s.count; ++i) {
            QLabel* m = page->marker(i);
            const QString what = QString("logger %1").arg(s.corr_log[i].ID);
            if (s.corr_log[i].x_c + m->width() > 800 || s.corr_log[i].y_c + m->height() > 600)
                ++outside;
            QVERIFY2(QRect(0, 0, 800, 600).contains(m->geometry()), qPrintable(what));
            QWidget* hit = widget_at(w, page, m->geometry().center());
            QVERIFY2(hit == m, qPrintable(what));
        }
        QVERIFY(outside >= 2); // 4104 below the plan, 4105 right of it
        // Dragged onto the plan, 4105 stays where it is dropped.
        QLabel* m = page->marker(slot_of(s, 4105));
        widget_at(w, page, m->geometry().center());
        drag(m, QPoint(600, 300));
        settle();
        const Tcorr_log& l = s.corr_log[slot_of(s, 4105)];
        QCOMPARE(QPoint(l.x_c, l.y_c), QPoint(600, 300));
        QCOMPARE(page->marker(slot_of(s, 4105))->pos(), QPoint(600, 300));
    }
};

QTEST_MAIN(MapLabelsDemo)
#include "map_labels_demo.moc"
