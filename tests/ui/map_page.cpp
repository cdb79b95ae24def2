// The map page on its own: markers, drags, pipe labels, pick modes, the
// sketch tools, pictures, and the results overlay.
#include "map/ui/map_page.h"

#include "base/files.h"
#include "map/sketch_file.h"
#include "pipes/ui/assistant_picks.h"
#include "unit/common/material_fixture.h"
#include "unit/common/temp_home.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace pelquor;

namespace {

// Stands in for the assistant the page asks through hooks.assistant: `active` decides whether the
// page reports itself busy with an assistant, and every logger slot handed to pick_logger is kept
// in `picks` so a test can check which clicks the page passed on.
class FakeAssistant : public AssistantPicks {
  public:
    bool active = false;
    std::vector<int> picks;
    bool assistant_active() const override { return active; }
    void pick_logger(int slot) override { picks.push_back(slot); }
};

// Builds the mouse event by hand and delivers it with sendEvent, so the page has handled it before
// this returns. A move reports no causing button but the button as held, while a release reports
// no held buttons. `at` is in the coordinates of `w`, and the global position is mapped from it.
void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press and release at one point with no move in between, so the page sees a pick rather than a
// drag; pair_mode_follows_the_stored_pipe relies on this when it expects no save.
void click(QWidget* w, QPoint at) {
    send(w, QEvent::MouseButtonPress, at);
    send(w, QEvent::MouseButtonRelease, at);
}

// Counts opaque pixels (alpha above 200) within 30 per channel of `c`, so antialiased edges still
// count: with c = (200, 40, 40), a pixel (180, 60, 45) matches, but (165, 40, 40) does not. A
// default QRect is null and stands for the whole image, and any rectangle is clipped to the image
// first.
int count_pixels(const QImage& img, QColor c, QRect r = {}) {
    if (r.isNull())
        r = img.rect();
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (p.alpha() > 200 && std::abs(p.red() - c.red()) < 30 &&
                std::abs(p.green() - c.green()) < 30 && std::abs(p.blue() - c.blue()) < 30)
                ++n;
        }
    return n;
}

// One page over a group folder in a temporary home.
struct Fixture {
    test::TempDir home;
    GroupState g;
    PipeState pipes;
    AllPairsState run;
    Settings settings;
    LangTexts texts;
    ColorTable colors;
    Tmat_table mats = test::small_material_table();
    UnitState units;
    ScriptedDialogs dialogs;
    FakeAssistant assistant;
    // Created after every state it is given, because the page's Env is built from references to
    // the members above.
    std::unique_ptr<MapPage> page;
    // Incremented by hooks.save; tests read it to tell a drag (which saves) from a pick (which
    // does not).
    int saves = 0;
    // Each logger pair handed to hooks.correlate_pair, in the order given, so tests can check
    // which pipe orientation the page used.
    std::vector<std::pair<int, int>> correlated;
    std::vector<std::pair<int, int>> pipe_tables;
    int guides_done = 0;

    // Puts the group in `home/site/`, gives slot i the ID 4100 + i and the comment "L" + i, sets
    // the texts and material colours that later assertions search for, and wires every hook to a
    // counter or record here. The page is shown at a fixed size so that geometry, childAt and
    // rendering behave as they do on screen.
    explicit Fixture(int loggers) {
        settings.data_dir = home.path() + "/";
        g.corr_log_set.tree_path = "site";
        g.group_not_loaded = false;
        create_folder(folder());
        g.corr_log_set.count = loggers;
        for (int i = 1; i <= loggers; ++i) {
            g.corr_log_set.corr_log[i].ID = 4100 + i;
            g.corr_log_set.corr_log[i].comment = "L" + std::to_string(i);
            g.corr_log_set.corr_log[i].color = rgb(0, 0, 160);
        }
        // Index 1 is the red that Steel pipes are drawn in and index 2 the green for PE; tests
        // search the rendered map for exactly these colours.
        colors.mat_color[0] = rgb(10, 10, 10);
        colors.mat_color[1] = rgb(200, 40, 40); // Steel
        colors.mat_color[2] = rgb(40, 160, 40); // PE
        // The page looks messages up by these numbers, and the tests match on the texts set here
        // (for example "sketch full" when a symbol is refused).
        texts.set(729, "sketch full");
        texts.set(730, "cannot read");
        texts.set(735, "too large, megapixels at most");
        texts.set(736, "delete this pipe?");
        texts.set(737, "replace the picture?");
        page = std::make_unique<MapPage>(
            MapPage::Env{g, pipes, run, settings, texts, colors, mats, units, dialogs});
        MapPage::Hooks& h = page->hooks;
        h.save = [this] { ++saves; };
        h.group_folder = [this] { return folder(); };
        h.correlate_pair = [this](int a, int b) { correlated.emplace_back(a, b); };
        h.open_pipe_table = [this](int a, int b) { pipe_tables.emplace_back(a, b); };
        h.guide_done = [this] { ++guides_done; };
        h.assistant = [this] { return &assistant; };
        page->resize(1000, 700);
        page->show();
    }
    std::string folder() const { return home.path() + "/site/"; }
    // Sets the map position of the logger in 1-based slot i. A logger left unplaced keeps its
    // default position, and unplaced_loggers_on_the_diagonal shows where the page puts such
    // loggers.
    void place(int i, int x, int y) {
        g.corr_log_set.corr_log[i].x_c = x;
        g.corr_log_set.corr_log[i].y_c = y;
    }
    // Appends a pipe at the next 1-based index, reset first so fields such as active_area start
    // from their defaults. `a` and `b` are slots, not IDs, and the one section carries the whole
    // length.
    int add_pipe(int a, int b, float length, const char* material = "Steel") {
        auto& s = g.corr_log_set;
        const int i = ++s.pipes_count;
        s.pipes[i] = Ttotal_pipe{};
        s.pipes[i].log1 = a;
        s.pipes[i].log2 = b;
        s.pipes[i].length = length;
        s.pipes[i].sections = 1;
        s.pipes[i].pipe[1].length = length;
        s.pipes[i].pipe[1].material = material;
        return i;
    }
    // True once any dialog the page showed was logged as an error.
    bool errors() const {
        for (const auto& e : dialogs.log)
            if (e.kind == "error")
                return true;
        return false;
    }
};

} // namespace

class MapPageTest : public QObject {
    Q_OBJECT
  private slots:
    // With three unplaced loggers the blank sheet is 840 x 640 and slot i lands at (80·i, 70·i),
    // so slot 2 is at (160, 140). Marker 4 exists but stays hidden because the group has only
    // three loggers.
    void unplaced_loggers_on_the_diagonal() {
        Fixture f(3);
        f.page->karteerstellen_init(true);
        QCOMPARE(f.page->map_size(), QSize(840, 640));
        const QPoint want[] = {{80, 70}, {160, 140}, {240, 210}};
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(f.page->marker(i)->pos(), want[i - 1]);
        QVERIFY(!f.page->marker(4)->isVisibleTo(f.page.get()));
        QCOMPARE(f.page->marker(2)->text(), QString("4102: L2"));
        QCOMPARE(f.page->marker(1)->size(), QSize(70, 20));
    }

    // The rebuild after a release used to free the marker handling it.
    void marker_drag_release_stores_the_drop() {
        // Marker 2 starts at (160, 140). The press at map point (165, 145) is local (5, 5), and
        // the move to (190, 160) shifts the marker by (25, 15) to (185, 155). The release at (215,
        // 165) drops it at (210, 160).
        Fixture f(3);
        f.page->karteerstellen_init(true);
        QLabel* m = f.page->marker(2);
        // Event points are the marker's own, which moves along.
        auto local = [m](QPoint in_map) { return in_map - m->pos(); };
        send(m, QEvent::MouseButtonPress, local({165, 145}));
        send(m, QEvent::MouseMove, local({190, 160}));
        QCOMPARE(m->pos(), QPoint(185, 155));
        send(m, QEvent::MouseMove, local({215, 165}));
        send(m, QEvent::MouseButtonRelease, local({215, 165}));
        QCOMPARE(f.g.corr_log_set.corr_log[2].x_c, 210);
        QCOMPARE(f.g.corr_log_set.corr_log[2].y_c, 160);
        QCOMPARE(f.saves, 1);
        // The same QLabel still serves slot 2 after the rebuild that follows the release.
        QCOMPARE(m, f.page->marker(2));
        QCOMPARE(m->pos(), QPoint(210, 160));
        f.page->karteerstellen_init(false);
        QCOMPARE(m->pos(), QPoint(210, 160));
        // The logger's icon is drawn above its marker.
        QVERIFY(count_pixels(f.page->composed(), QColor("#1e88e5"), QRect(196, 114, 28, 44)) > 50);

        // Dragged past the top left corner: held at (1, 1), not sent to the diagonal.
        send(m, QEvent::MouseButtonPress, {5, 5});
        // With no move in between, the release lies 505 and 405 pixels from the grip, so the drop
        // would be (210 − 505, 160 − 405) = (−295, −245) before it is held.
        send(m, QEvent::MouseButtonRelease, {-500, -400});
        QCOMPARE(f.g.corr_log_set.corr_log[2].x_c, 1);
        QCOMPARE(f.g.corr_log_set.corr_log[2].y_c, 1);
        f.page->karteerstellen_init(false);
        QCOMPARE(m->pos(), QPoint(1, 1));
    }

    // Loggers at x 100 and 300 put the label's active area at their midpoint, x 200. A click 19
    // pixels right of it (219) reaches the pipe, and one 20 pixels right (220) does not; the y of
    // 119 shows the same reach downwards.
    void pipe_labels_hit_within_nineteen_pixels() {
        Fixture f(2);
        f.place(1, 100, 100);
        f.place(2, 300, 100);
        f.add_pipe(2, 1, 125);
        f.page->karteerstellen_init(true);
        QCOMPARE(f.g.corr_log_set.pipes[1].active_area.x_c, 200);
        click(f.page->map_layer(), {220, 119});
        QVERIFY(f.correlated.empty());
        click(f.page->map_layer(), {219, 119});
        QCOMPARE(f.correlated.size(), size_t(1));
        // In the pipe's own orientation.
        QCOMPARE(f.correlated[0], std::make_pair(2, 1));
        QCOMPARE(f.g.corr_log_set.actual_pipe, 1);
        // The label and the line in the material colour (Steel).
        QVERIFY(count_pixels(f.page->composed(), QColor(200, 40, 40), QRect(120, 95, 60, 10)) >
                100);
    }

    // Two pipes between the same loggers: a PE pipe with a length, and a Steel pipe of length 0
    // whose active area is set by hand to see whether the page recomputes it.
    void labels_without_lines() {
        Fixture f(2);
        f.place(1, 100, 100);
        f.place(2, 300, 100);
        f.add_pipe(1, 2, 125, "PE");
        f.add_pipe(1, 2, 0); // length 0: neither drawn nor labelled
        f.g.corr_log_set.pipes[2].active_area = {7, 8};
        f.settings.drawpipelines = false;
        f.page->karteerstellen_init(true);
        // With drawpipelines off, no PE green appears anywhere on the map.
        QCOMPARE(count_pixels(f.page->composed(), QColor(40, 160, 40)), 0);
        QCOMPARE(count_pixels(f.page->composed(), QColor(10, 10, 10), QRect(120, 95, 60, 10)), 0);
        // The label is there, on white, and still selects the pipe.
        QVERIFY(count_pixels(f.page->composed(), Qt::black, QRect(200, 100, 50, 16)) > 20);
        // The zero-length pipe keeps the area set above, so the page did not place a label for it.
        QCOMPARE(f.g.corr_log_set.pipes[2].active_area.x_c, 7);
        click(f.page->map_layer(), {205, 105});
        QCOMPARE(f.correlated.size(), size_t(1));
        // Switching the setting back and rebuilding with false draws the PE line again, so the
        // flag is read on each build.
        f.settings.drawpipelines = true;
        f.page->karteerstellen_init(false);
        QVERIFY(count_pixels(f.page->composed(), QColor(40, 160, 40), QRect(120, 95, 60, 10)) >
                100);
    }

    // Logger 3 at (110, 110) puts the second pipe's label at the midpoint of (300, 100) and (110,
    // 110), which is (205, 105). The click at (205, 103) is 3 pixels inside the first label's
    // reach from (200, 100) but above the second label.
    void label_delete_rebuilds_cleanly() {
        Fixture f(3);
        f.place(1, 100, 100);
        f.place(2, 300, 100);
        f.place(3, 110, 110);
        f.add_pipe(1, 2, 125);
        f.add_pipe(2, 3, 80, "PE"); // its label at (205, 105), beside the first one
        f.page->karteerstellen_init(true);
        f.page->start_delete_mode();
        f.dialogs.answers.push_back(true);
        click(f.page->map_layer(), {205, 103});
        QVERIFY(!f.page->delete_mode());
        // Pipe 2–3 moved from index 2 to index 1, so deletion closes the gap in the pipe list.
        QCOMPARE(f.g.corr_log_set.pipes_count, 1); // only the first pipe hit
        QCOMPARE(f.g.corr_log_set.pipes[1].log1, 2);
        // Leaving delete mode after the deletion reports the guide step done once.
        QCOMPARE(f.guides_done, 1);
        QVERIFY(f.correlated.empty());
        QVERIFY(!f.errors());
        // The deleted pipe's line is gone from the new rendering.
        QCOMPARE(count_pixels(f.page->composed(), QColor(200, 40, 40), QRect(120, 95, 60, 10)), 0);
    }

    // Pipe 1 is stored as 1–2, so picking 2 and then 1 still reports (1, 2), and pair mode ends
    // after one pair.
    void pair_mode_follows_the_stored_pipe() {
        Fixture f(3);
        f.add_pipe(1, 2, 100);
        f.page->karteerstellen_init(true);
        f.page->start_pair_mode();
        click(f.page->marker(2), {5, 5});
        click(f.page->marker(1), {5, 5});
        QCOMPARE(f.correlated.size(), size_t(1));
        QCOMPARE(f.correlated[0], std::make_pair(1, 2));
        QVERIFY(!f.page->pair_mode());
        // A pick is not a drag.
        QCOMPARE(f.saves, 0);

        // Pipe mode has no stored pipe between 3 and 1, so the pipe table opens in click order (3,
        // 1). Picking the same logger twice ends the mode and opens nothing.
        f.page->start_pipe_mode();
        click(f.page->marker(3), {5, 5});
        click(f.page->marker(3), {5, 5}); // same logger: ends without effect
        QVERIFY(f.pipe_tables.empty());
        QVERIFY(!f.page->pipe_mode());
        f.page->start_pipe_mode();
        click(f.page->marker(3), {5, 5});
        click(f.page->marker(1), {5, 5});
        QCOMPARE(f.pipe_tables.size(), size_t(1));
        QCOMPARE(f.pipe_tables[0], std::make_pair(3, 1));
    }

    // With the assistant active, the click in pair mode goes to pick_logger with slot 3 and is
    // neither a pair pick nor a drag.
    void assistant_takes_the_clicks_first() {
        Fixture f(3);
        f.page->karteerstellen_init(true);
        f.assistant.active = true;
        f.page->start_pair_mode();
        click(f.page->marker(3), {5, 5});
        QCOMPARE(f.assistant.picks, std::vector<int>{3});
        QVERIFY(f.correlated.empty());
        // 240 is slot 3's diagonal x (80·3), written by the build, so the click did not move the
        // marker.
        QCOMPARE(f.g.corr_log_set.corr_log[3].x_c, 240); // not moved
    }

    // A picture already in the group folder is kept there unchanged, and the group stores only its
    // file name. The map then takes the picture's size.
    void pictures_kept_and_refused() {
        Fixture f(1);
        QImage pic(400, 300, QImage::Format_RGB32);
        pic.fill(Qt::darkCyan);
        const QString inside = QString::fromStdString(f.folder() + "plan.png");
        QVERIFY(pic.save(inside));
        QVERIFY(f.page->open_sketch(inside)); // already the group's picture
        QVERIFY(QFile::exists(inside));
        QCOMPARE(QImage(inside).size(), QSize(400, 300));
        QCOMPARE(f.g.corr_log_set.picture_name, std::string("plan.png"));
        f.page->karteerstellen_init(true);
        QCOMPARE(f.page->map_size(), QSize(400, 300));

        // An unreadable file is refused with an error, and the group's picture and map size stay
        // as they were.
        test::write_text(f.home / "broken.png", "not a picture");
        QVERIFY(!f.page->open_sketch(QString::fromStdString(f.home / "broken.png")));
        QVERIFY(f.errors());
        QCOMPARE(f.g.corr_log_set.picture_name, std::string("plan.png"));
        QCOMPARE(f.page->map_size(), QSize(400, 300));

        // A group file naming a path outside the folder reads only the file name.
        f.g.corr_log_set.picture_name = "../../plan.png";
        f.page->karteerstellen_init(true);
        QCOMPARE(f.page->map_size(), QSize(400, 300));

        // Clearing the sketch empties the picture name, so the next build falls back to the blank
        // 840 x 640 sheet.
        f.page->clear_sketch();
        QVERIFY(f.g.corr_log_set.picture_name.empty());
        f.page->karteerstellen_init(true);
        QCOMPARE(f.page->map_size(), QSize(840, 640));
    }

    // Placing from longitude and latitude writes a 1024 x 768 map.bmp and makes it the group's
    // picture. The logger with the lower longitude and latitude ends up lower left, and the higher
    // one upper right, since y grows downwards.
    void offline_placement_from_positions() {
        Fixture f(2);
        f.g.corr_log_set.corr_log[1].longitude = "10.0";
        f.g.corr_log_set.corr_log[1].latitude = "50.0";
        f.g.corr_log_set.corr_log[2].longitude = "10.1";
        f.g.corr_log_set.corr_log[2].latitude = "50.1";
        f.page->place_loggers_offline();
        QCOMPARE(f.page->map_size(), QSize(1024, 768));
        QCOMPARE(f.g.corr_log_set.picture_name, std::string("map.bmp"));
        QVERIFY(file_exists(f.folder() + "map.bmp"));
        QCOMPARE(f.page->marker(1)->pos(), QPoint(118, 679));
        QCOMPARE(f.page->marker(2)->pos(), QPoint(905, 88));
    }

    // The hydrant button selects the hydrant tool, and each map click adds one symbol while the
    // tool stays on.
    void three_symbols_then_back() {
        Fixture f(1);
        f.page->karteerstellen_init(true);
        f.page->findChild<QToolButton*>("BL_hydrant")->click();
        QCOMPARE(f.page->draw_tool(), int(dt_hydrant));
        for (int x : {100, 200, 300})
            click(f.page->map_layer(), {x, 400});
        QCOMPARE(f.page->draw_tool(), int(dt_hydrant)); // icon tools stay
        QCOMPARE(f.page->sketch().count, 3);
        // Back removes the last symbol and rewrites the group's symbol file: its count drops to 2
        // and section [3] is gone.
        f.page->findChild<QToolButton*>("BL_back")->click();
        const std::string text = test::read_text(f.folder() + symbol_file_name);
        QVERIFY(text.find("count=2") != std::string::npos);
        QVERIFY(text.find("[2]") != std::string::npos);
        QVERIFY(text.find("[3]") == std::string::npos);
        // The hydrant icon is on the map.
        QVERIFY(count_pixels(f.page->composed(), QColor("#e53935"), QRect(88, 388, 24, 24)) > 20);
        // Pressing the button of the tool already chosen turns drawing off (tool 0).
        f.page->findChild<QToolButton*>("BL_hydrant")->click();
        QCOMPARE(f.page->draw_tool(), 0);
    }

    // For the line tool, the press starts a rubber band, the moves only follow it, and the release
    // stores one line from the press point to the release point. The tool stays chosen, and the
    // saved symbol file reads back with the same end point.
    void line_tool_rubber_band() {
        Fixture f(1);
        f.page->karteerstellen_init(true);
        f.page->choose_tool(dt_line);
        send(f.page->map_layer(), QEvent::MouseButtonPress, {100, 500});
        QVERIFY(f.page->drawing());
        send(f.page->map_layer(), QEvent::MouseMove, {200, 520});
        send(f.page->map_layer(), QEvent::MouseMove, {300, 550});
        send(f.page->map_layer(), QEvent::MouseButtonRelease, {300, 550});
        QVERIFY(!f.page->drawing());
        QCOMPARE(f.page->sketch().count, 1);
        const Tsymbol& s = f.page->sketch().symbol[1];
        QCOMPARE(QPoint(s.x1, s.y1), QPoint(100, 500));
        QCOMPARE(QPoint(s.x2, s.y2), QPoint(300, 550));
        QCOMPARE(f.page->draw_tool(), int(dt_line));
        Tsymbol_group back;
        QVERIFY(parse_group_symbols_ini(back, f.folder() + symbol_file_name));
        QCOMPARE(back.symbol[1].x2, 300);
    }

    void text_tool_cancel_and_text() {
        Fixture f(1);
        f.page->karteerstellen_init(true);
        // Scripted answers to the text prompt, one per call: an empty text, a cancelled prompt,
        // then real text. Neither of the first two chooses the text tool.
        f.dialogs.inputs = {std::string(""), std::nullopt, std::string("Schieber zu")};
        f.page->text_tool();
        QCOMPARE(f.page->draw_tool(), 0);
        f.page->text_tool();
        QCOMPARE(f.page->draw_tool(), 0);
        f.page->text_tool();
        QCOMPARE(f.page->draw_tool(), int(dt_text));
        click(f.page->map_layer(), {50, 600});
        QCOMPARE(f.page->draw_tool(), 0); // one text, then off
        QCOMPARE(f.page->sketch().count, 1);
        QCOMPARE(f.page->sketch().symbol[1].c, std::string("Schieber zu"));
        QVERIFY(count_pixels(f.page->composed(), QColor(Qt::yellow), QRect(50, 600, 60, 16)) > 50);
    }

    // The sketch is filled to max_symbols before the build. A point tool's click is then refused
    // with the "sketch full" message, and a drag tool does not even start drawing.
    void the_five_hundred_first_symbol_is_refused() {
        Fixture f(1);
        for (int i = 0; i < max_symbols; ++i)
            add_symbol(f.page->sketch(), Tsymbol{});
        f.page->karteerstellen_init(true);
        f.page->choose_tool(dt_leak);
        click(f.page->map_layer(), {10, 10});
        QCOMPARE(f.page->sketch().count, max_symbols);
        QVERIFY(!f.dialogs.log.empty());
        QCOMPARE(f.dialogs.log.back().text, std::string("sketch full"));
        f.page->choose_tool(dt_rectangle);
        send(f.page->map_layer(), QEvent::MouseButtonPress, {10, 10});
        QVERIFY(!f.page->drawing());
    }

    // Results combination 1 puts the drop 30 m along the 120 m pair. On the 200-pixel line from
    // (100, 100) to (300, 100), that is 100 + 200·30/120 = 150, so the red drop line ends at (150,
    // 100).
    void highlight_single_drops_the_leak() {
        Fixture f(2);
        f.place(1, 100, 100);
        f.place(2, 300, 100);
        f.add_pipe(1, 2, 120);
        f.page->karteerstellen_init(true);
        f.run.corr_index = 2;
        Tcorr_comb& c = f.g.corr_comb[1];
        c.lo1_index = 1;
        c.lo2_index = 2;
        c.distance_a = 30;
        c.total_distance = 120;
        c.distance_a_string = "30.0";
        c.qf = 3;
        f.page->highlight_single(1);
        QVERIFY(f.page->overlay()->isVisibleTo(f.page.get()));
        // The red line of the drop ends at (150, 100).
        const QImage& o = f.page->plan2();
        // Some red lies just before x 150, and none in the box from x 152 onwards; the green
        // between 200 and 219 is the pipe line on the overlay.
        QVERIFY(count_pixels(o, QColor(Qt::red), QRect(140, 90, 10, 10)) >= 5);
        QCOMPARE(count_pixels(o, QColor(Qt::red), QRect(152, 80, 40, 40)), 0);
        QVERIFY(count_pixels(o, QColor(Qt::green), QRect(200, 98, 20, 4)) > 10);
        // The whole map for the report carries the overlay.
        const QImage whole = f.page->compose_map();
        // compose_map returns the whole 840 x 640 map with the overlay, and the marker of logger 1
        // in its colour (0, 0, 160) at (100, 100).
        QCOMPARE(whole.size(), QSize(840, 640));
        QVERIFY(count_pixels(whole, QColor(Qt::red), QRect(140, 90, 10, 10)) >= 5);
        QVERIFY(count_pixels(whole, QColor(0, 0, 160), QRect(100, 100, 70, 20)) > 500);

        // trunc(total_distance) 0: no drop.
        c.total_distance = 0.5f;
        f.page->highlight_single(1);
        QCOMPARE(count_pixels(f.page->plan2(), QColor(Qt::red)), 0);
        // Results that do not exist change nothing.
        f.page->highlight_single(5);
        f.page->highlight_single(0);
    }

    // Two results: pair 1–2, horizontal at y 100, with quality 3, and pair 1–3, vertical at x 100,
    // with quality 2. After the green button only the horizontal line is on the overlay. The
    // yellow button then draws the vertical one.
    void highlight_multi_and_results_panel() {
        Fixture f(3);
        f.place(1, 100, 100);
        f.place(2, 300, 100);
        f.place(3, 100, 300);
        f.run.corr_index = 3;
        f.g.corr_comb[1] = Tcorr_comb{1, 2, 0, 0, 0, "xxx", 3};
        f.g.corr_comb[2] = Tcorr_comb{1, 3, 0, 0, 0, "xxx", 2};
        f.page->karteerstellen_init(true);
        f.page->toggle_results();
        QVERIFY(f.page->results_panel()->isVisible());
        f.page->findChild<QToolButton*>("BL_green")->click();
        QVERIFY(count_pixels(f.page->plan2(), QColor(Qt::green), QRect(150, 98, 100, 4)) > 20);
        QCOMPARE(count_pixels(f.page->plan2(), QColor(Qt::yellow)), 0);
        f.page->findChild<QToolButton*>("BL_yellow")->click();
        QVERIFY(count_pixels(f.page->plan2(), QColor(Qt::yellow), QRect(98, 150, 4, 100)) > 20);
        // A second toggle hides the results, and with them the overlay.
        f.page->toggle_results();
        QVERIFY(!f.page->overlay()->isVisibleTo(f.page.get()));
    }

    // The picture of the group before must not stay on screen (nor go into
    // the report) when the next one cannot be read.
    void unreadable_picture_leaves_the_blank_sheet() {
        Fixture f(1);
        QImage pic(400, 300, QImage::Format_RGB32);
        pic.fill(Qt::darkCyan);
        QVERIFY(pic.save(QString::fromStdString(f.folder() + "plan.png")));
        f.g.corr_log_set.picture_name = "plan.png";
        f.page->karteerstellen_init(true);
        QCOMPARE(f.page->map_size(), QSize(400, 300));

        // A map.bmp cut short by a full disk.
        QFile bmp(QString::fromStdString(f.folder() + "map.bmp"));
        QVERIFY(bmp.open(QIODevice::WriteOnly));
        bmp.write(QByteArray("BM\x36\x00\x10\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14));
        bmp.close();
        f.g.corr_log_set.picture_name = "map.bmp";
        f.page->karteerstellen_init(true);
        // The blank sheet replaces the earlier 400 x 300 picture, and none of its dark cyan
        // reaches the screen image or the report map.
        QCOMPARE(f.page->map_size(), QSize(840, 640));
        QCOMPARE(count_pixels(f.page->composed(), QColor(Qt::darkCyan)), 0);
        QCOMPARE(count_pixels(f.page->compose_map(), QColor(Qt::darkCyan)), 0);
        const auto errors = f.dialogs.texts("error");
        QCOMPARE(errors.size(), size_t(1));
        const QString e = QString::fromStdString(errors[0]);
        // The single error starts with the message text and names the file with a non-empty reason
        // in parentheses after it.
        QVERIFY2(e.startsWith("cannot read") && e.contains("map.bmp (") && !e.contains("()"),
                 qPrintable(e));
        // The unreadable name stays stored in the group; only the rendering falls back.
        QCOMPARE(f.g.corr_log_set.picture_name, std::string("map.bmp"));
    }

    // A picture whose decoded size is beyond what Qt reads is refused for
    // its size, before decoding, with the limit named.
    void picture_too_large_names_the_limit() {
        Fixture f(1);
        const QString name = QString::fromStdString(f.home / "aerial.png");
        {
            // Encoded as a PNG of one colour, the file is small on disk, so the refusal can only
            // come from the 6000 x 6000 size it declares.
            QImage big(6000, 6000, QImage::Format_RGB888);
            big.fill(Qt::darkGreen);
            QVERIFY(big.save(name));
        }
        QVERIFY(!f.page->open_sketch(name));
        const auto errors = f.dialogs.texts("error");
        QCOMPARE(errors.size(), size_t(1));
        const QString e = QString::fromStdString(errors[0]);
        QVERIFY2(e.startsWith("too large, megapixels at most ") && e.contains("aerial.png") &&
                     e.contains("6000 x 6000"),
                 qPrintable(e));
        // The limit named is one Qt itself would read.
        const double limit = e.section(' ', 5, 5).remove(':').toDouble();
        // The allocation limit is in megabytes, so at 4 bytes per pixel the named megapixels times
        // 4 must fit within it, with 5 % slack.
        QVERIFY2(limit > 1 && limit * 4 <= QImageReader::allocationLimit() * 1.05, qPrintable(e));
        QVERIFY(f.g.corr_log_set.picture_name.empty());
    }

    // Loggers named alike differ by more than their IDs: as much of the name
    // as fits, the whole name as tooltip and on the printed map.
    void marker_labels_show_what_fits_of_the_name() {
        // Both comments start with "Hydrant ", so the markers differ only after that prefix. Each
        // marker shows "ID: " plus as much of the comment as fits, ending in an ellipsis, and the
        // tooltip keeps the whole text.
        Fixture f(2);
        f.g.corr_log_set.corr_log[1].comment = "Hydrant Mill Lane 3";
        f.g.corr_log_set.corr_log[2].comment = "Hydrant Church Road 40";
        f.place(1, 100, 100);
        f.place(2, 100, 300);
        f.page->karteerstellen_init(true);
        for (int i = 1; i <= 2; ++i) {
            QLabel* m = f.page->marker(i);
            const Tcorr_log& l = f.g.corr_log_set.corr_log[i];
            const QString full = QString::number(l.ID) + ": " + QString::fromStdString(l.comment);
            QCOMPARE(m->toolTip(), full);
            QVERIFY2(m->text().startsWith(QString::number(l.ID) + ": Hydrant "),
                     qPrintable(m->text()));
            QVERIFY2(m->text().endsWith(QChar(0x2026)), qPrintable(m->text()));
            QVERIFY(QFontMetrics(m->font()).horizontalAdvance(m->text()) <=
                    m->contentsRect().width() - m->indent());
        }
        // Swapping the ID in marker 2's text still leaves it unlike marker 1's, so the visible
        // texts differ beyond their IDs.
        QVERIFY(f.page->marker(1)->text() != f.page->marker(2)->text().replace("4102", "4101"));
        // The printed map carries the whole name: the label runs past 70 pixels.
        const QImage whole = f.page->compose_map();
        // The 70-pixel marker at x 100 ends at 170, so logger colour between 175 and 214 can only
        // come from the whole name on the printed map.
        QVERIFY(count_pixels(whole, QColor(0, 0, 160), QRect(175, 100, 40, 20)) > 100);
        // At the picture's right edge the printed label runs leftwards, whole.
        f.place(2, 835, 300);
        f.page->karteerstellen_init(false);
        const QImage edge = f.page->compose_map();
        QVERIFY(count_pixels(edge, QColor(0, 0, 160), QRect(760, 300, 40, 20)) > 100);
        // A short name is shown whole, without an ellipsis.
        f.g.corr_log_set.corr_log[1].comment = "L1";
        f.page->karteerstellen_init(false);
        QCOMPARE(f.page->marker(1)->text(), QString("4101: L1"));
    }

    // Refusing the question leaves the pipe and still ends delete mode. The question names both
    // IDs and the length with one decimal and an "m".
    void delete_mode_asks_and_can_be_left() {
        Fixture f(2);
        f.place(1, 100, 100);
        f.place(2, 300, 100);
        f.add_pipe(1, 2, 125);
        f.page->karteerstellen_init(true);
        // Declined: the pipe stays, the mode ends.
        f.page->start_delete_mode();
        f.dialogs.answers.push_back(false);
        click(f.page->map_layer(), {205, 105});
        const auto asked = f.dialogs.texts("question");
        QCOMPARE(asked.size(), size_t(1));
        const QString q = QString::fromStdString(asked[0]);
        QVERIFY2(q.contains("delete this pipe?") && q.contains("4101") && q.contains("4102") &&
                     q.contains("125.0m"),
                 qPrintable(q));
        QCOMPARE(f.g.corr_log_set.pipes_count, 1);
        QVERIFY(!f.page->delete_mode());
        // Esc leaves the mode: the next click is an ordinary pipe click.
        f.page->start_delete_mode();
        // Esc ends delete mode and reports the guide step done, like the declined click before it.
        QTest::keyClick(f.page.get(), Qt::Key_Escape);
        QVERIFY(!f.page->delete_mode());
        const int done = f.guides_done;
        QVERIFY(done >= 2);
        click(f.page->map_layer(), {205, 105});
        // Still one question asked, so this click went to the pipe as an ordinary correlation.
        QCOMPARE(f.dialogs.texts("question").size(), size_t(1));
        QCOMPARE(f.correlated.size(), size_t(1));
        // The delete button again leaves it too.
        f.page->start_delete_mode();
        f.page->start_delete_mode();
        QVERIFY(!f.page->delete_mode());
        QCOMPARE(f.guides_done, done + 1);
        // Confirmed: deleted.
        f.page->start_delete_mode();
        f.dialogs.answers.push_back(true);
        click(f.page->map_layer(), {205, 105});
        QCOMPARE(f.g.corr_log_set.pipes_count, 0);
        QVERIFY(!f.page->delete_mode());
    }

    // map.bmp may be a captured web map: the blank sheet asks first.
    void offline_placement_asks_before_replacing_a_picture() {
        // An existing 600 x 400 map.bmp is the group's picture. Declining the question leaves the
        // file, the map size, logger 1's position (33, 44) and the save count untouched.
        Fixture f(2);
        f.g.corr_log_set.corr_log[1].longitude = "10.0";
        f.g.corr_log_set.corr_log[1].latitude = "50.0";
        f.g.corr_log_set.corr_log[2].longitude = "10.1";
        f.g.corr_log_set.corr_log[2].latitude = "50.1";
        QImage web(600, 400, QImage::Format_RGB32);
        web.fill(Qt::darkYellow);
        const QString bmp = QString::fromStdString(f.folder() + "map.bmp");
        QVERIFY(web.save(bmp, "BMP"));
        f.g.corr_log_set.picture_name = "map.bmp";
        f.place(1, 33, 44);
        f.page->karteerstellen_init(true);
        f.dialogs.answers.push_back(false);
        f.page->place_loggers_offline();
        QCOMPARE(f.dialogs.texts("question").size(), size_t(1));
        QCOMPARE(QImage(bmp).size(), QSize(600, 400));
        QCOMPARE(f.page->map_size(), QSize(600, 400));
        QCOMPARE(f.g.corr_log_set.corr_log[1].x_c, 33);
        QCOMPARE(f.saves, 0);
        // Accepting replaces map.bmp with the 1024 x 768 sheet, and logger 1 gets the same
        // position as in offline_placement_from_positions.
        f.dialogs.answers.push_back(true);
        f.page->place_loggers_offline();
        QCOMPARE(QImage(bmp).size(), QSize(1024, 768));
        QCOMPARE(f.page->marker(1)->pos(), QPoint(118, 679));
    }
};

// Runs every private slot in declaration order. Each slot builds its own Fixture, and with it its
// own temporary home, so no state passes between tests.
QTEST_MAIN(MapPageTest)
#include "map_page.moc"
