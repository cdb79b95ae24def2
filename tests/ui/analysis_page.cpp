// The correlation page and the pair grid on a synthetic group: the plots'
// pixels, the marker, the mask, zoom and band drags, the small-strip input,
// the leak marker's class, the results rows and the commands that need a
// current pair.
#include "analysis/peak.h"
#include "analysis/ui/audio_view.h"
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/pair_grid.h"
#include "analysis/ui/plot_image.h"
#include "base/ui/qt_colors.h"
#include "base/ui/radio_group.h"
#include "groups/ui/group_page.h"
#include "pipes/ui/pipe_strip.h"
#include "unit/allpairs/synthetic_group.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace pelquor;

namespace {

const QRgb back = qRgb(255, 255, 255);   // correlation_back
const QRgb front = qRgb(0, 0, 255);      // correlation_front
const QRgb masked = qRgb(192, 192, 192); // correlation_filter

// Waits of a long command run the test's own actions, as a user's clicks
// would run during them.
struct HookProgress : TextProgress {
    std::function<void()> on_wait;
    void wait_ms(int) override {
        if (on_wait)
            on_wait();
    }
};

struct Fixture {
    QTemporaryDir dir;
    GroupState g;
    CorrelationState cs;
    PipeState pipes;
    RunResult result;
    AllPairsState& run = result.run;
    UnitState units;
    LangTexts texts;
    ColorTable colors;
    Tmat_table mat;
    ScriptedDialogs dialogs;
    HookProgress progress;
    std::unique_ptr<CorrelationContext> ctx;
    std::unique_ptr<CorrelationPage> page;
    std::unique_ptr<PairGrid> grid;
    int saves = 0;

    explicit Fixture(int loggers = 2) {
        colors.correlation_back = 0xffffff;
        colors.correlation_front = 0xff0000; // 0x00BBGGRR: blue
        colors.correlation_filter = 0xc0c0c0;
        colors.coherence_back = 0xffffff;
        colors.coherence_front = 0x000000;
        colors.coherence_filter = 0xe0e0e0;
        g.group_not_loaded = false;
        g.sample_rate = 6554;
        g.filter1_li = 180;
        g.filter1_re = 3277;
        auto& set = g.corr_log_set;
        set.count = loggers;
        for (int k = 1; k <= loggers; ++k) {
            set.corr_log[static_cast<size_t>(k)].ID = 4100 + k;
            set.corr_log[static_cast<size_t>(k)].comment = "L" + std::to_string(k);
        }
        ctx = std::unique_ptr<CorrelationContext>(new CorrelationContext{
            g, cs, pipes, result, run, units, texts, colors, mat, dialogs, progress});
        const std::string folder = dir.path().toStdString() + "/";
        ctx->group_folder = [folder] { return folder; };
        ctx->tolerance = [] { return 10; };
        ctx->save_group = [this] { ++saves; };
        page = std::make_unique<CorrelationPage>(*ctx);
        page->resize(800, 760);
        page->show();
        grid = std::make_unique<PairGrid>(*ctx, *page);
        grid->correlations_box()->resize(300, 600);
        grid->correlations_box()->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }

    // A curve of value v everywhere with the peak 16384 at lag peak.
    void curve(float v, int peak = 8192) {
        std::fill(cs.corr_norm.begin(), cs.corr_norm.end(), v);
        cs.corr_norm[static_cast<size_t>(peak)] = 16384;
        std::copy(cs.corr_norm.begin(), cs.corr_norm.end(), cs.corr_sum.begin());
        cs.peak_index = cs.marker_index = peak;
        cs.correlated = true;
    }
    // Pair 1-2 open, with a pipe of one section from logger 1 to 2.
    void open(float length = 100, int32_t vel = 1000) {
        auto& set = g.corr_log_set;
        Ttotal_pipe& p = set.pipes[1];
        p.log1 = 1;
        p.log2 = 2;
        p.sections = 1;
        p.pipe[1].length = length;
        p.pipe[1].vel = vel;
        p.pipe[1].material = "PE";
        p.pipe[1].diameter = "110";
        p.length = length;
        set.pipes_count = 1;
        set.actual_pipe = 1;
        pipes.pipe_valid = true;
        run.cur_log1 = 1;
        run.cur_log2 = 2;
        page->pipeseclist_refresh();
        page->draw_main();
    }
    PlotImage* image5() const { return page->image5(); }
    QLabel* label(const char* name) const { return page->findChild<QLabel*>(name); }
};

// Recordings of the first n loggers of the fixture's group in its folder:
// one leak noise, 40 samples later at each next logger.
void write_recordings(Fixture& f, int n, bool last_unrelated = false) {
    synth::Group sg;
    for (int k = 1; k <= n; ++k)
        sg.loggers.push_back({4100 + k, "L" + std::to_string(k), 40 * k});
    sg.loggers.back().unrelated = last_unrelated;
    synth::write_group(f.dir.path().toStdString(), sg, 5);
}

int x_of(int lag, int w = 800) {
    return get_abs_pos(make_view(1, 16383), lag, w);
}

} // namespace

class AnalysisPage : public QObject {
    Q_OBJECT
  private slots:
    void curve_peak_and_marker_where_the_lag_is() {
        Fixture f;
        QCOMPARE(f.image5()->width(), 800);
        f.curve(0);
        f.open();
        const QImage base = f.image5()->image();
        // Lag 8192 of the full window lies at x 400; the peak reaches the top.
        QCOMPARE(x_of(8192), 400);
        QCOMPARE(base.pixel(400, 1), front);
        QCOMPARE(base.pixel(300, 1), back);
        QCOMPARE(base.pixel(300, base.height() - 2), front); // the flat rest of the curve
        // The delay marker lies over the peak's column, and the peak shows
        // through it: bluer than the marker on the background beside it.
        const QImage shown = f.image5()->composed();
        const QRgb on_curve = shown.pixel(400, 1), on_back = shown.pixel(401, base.height() / 2);
        QVERIFY2(qBlue(on_curve) > qRed(on_curve), "the peak under the marker");
        QVERIFY2(qRed(on_back) > qBlue(on_back) + 60 && on_back != back, "the marker itself");
        QVERIFY(on_curve != on_back);
        QCOMPARE(f.label("L_delay")->text(), QString("0.0ms"));
        QVERIFY(f.label("L_delay")->isVisible());
        QCOMPARE(f.label("L_a")->text(), QString("50.0m"));
        QCOMPARE(f.label("L_b")->text(), QString("50.0m"));
    }

    void click_moves_marker_and_distances_follow() {
        Fixture f;
        f.curve(0);
        f.open();
        QTest::mouseClick(f.image5(), Qt::LeftButton, {}, QPoint(380, 40));
        // 380 * 16382 / 800 + 1
        QCOMPARE(f.cs.marker_index, 7782);
        QCOMPARE(f.image5()->marker(), x_of(7782));
        QCOMPARE(f.label("L_delay")->text(),
                 QString::fromStdString(decimal_correct(delay_ms(7782, 6554))) + "ms");
        // 100 m * (7782 - 7536) / 1311 from end A.
        QCOMPARE(f.label("L_a")->text(), QString("18.8m"));
        QCOMPARE(f.label("L_b")->text(), QString("81.2m"));
        // The peak itself did not move.
        QCOMPARE(f.cs.peak_index, 8192);
    }

    void mask_takes_the_peak_out() {
        Fixture f;
        f.curve(10);
        f.cs.corr_sum[9000] = 8000;
        f.open();
        const int x0 = x_of(8100), x1 = x_of(8300);
        // Dragged from right to left with the right button.
        QTest::mousePress(f.image5(), Qt::RightButton, {}, QPoint(x1, 30));
        QTest::mouseRelease(f.image5(), Qt::RightButton, {}, QPoint(x0, 30));
        QVERIFY(f.cs.mask_on);
        QVERIFY(f.cs.mask_lo < 8192 && f.cs.mask_hi > 8192);
        QCOMPARE(f.cs.peak_index, 9000);
        QCOMPARE(f.cs.corr_norm[8192], 0.0f);
        QCOMPARE(f.image5()->image().pixel((x0 + x1) / 2, 20), masked);
    }

    void zoom_and_mask_drags_stay_on_the_axis() {
        struct Case {
            const char* what;
            int from_x, to_x;
            int left, right;
        };
        // Lags: x * 16382 / 800 + 1, x clamped to 0 .. 799 first.
        const Case cases[] = {
            {"right to left", 600, 200, 4096, 12287},
            {"left to right", 200, 600, 4096, 12287},
            {"released beyond the right edge", 400, 5000, 8192, 16362},
            {"released beyond the left edge", 400, -300, 1, 8192},
            {"ends where it started", 400, 400, 8192, 8193},
        };
        for (const Case& c : cases) {
            Fixture f;
            f.curve(0);
            f.open();
            f.page->zoom_frei();
            QVERIFY(f.page->zoom_armed());
            f.page->image5_press(Qt::LeftButton, c.from_x);
            f.page->image5_move(c.to_x);
            f.page->image5_release(Qt::LeftButton, c.to_x);
            QVERIFY2(!f.page->zoom_armed(), c.what);
            QCOMPARE(f.page->view_requested().left, c.left);
            QCOMPARE(f.page->view_requested().right, c.right);
        }
        // A mask released off the left edge starts at lag 1, never 0.
        Fixture f;
        f.curve(0);
        f.open();
        f.page->image5_press(Qt::RightButton, 100);
        f.page->image5_release(Qt::RightButton, -40);
        QCOMPARE(f.cs.mask_lo, 1);
        QCOMPARE(f.cs.mask_hi, 100 * 16382 / 800 + 1);
    }

    void band_drag_gives_the_limits() {
        struct Case {
            int x0, x1;
            int32_t li, re;
        };
        // frequency = trunc(x / 800 * 6554 / 2); at least 4 Hz, at least 5 Hz wide.
        const Case cases[] = {{100, 50, 204, 409},
                              {50, 100, 204, 409},
                              {1, 3, 4, 12},
                              {1, 2, 4, 9},
                              {700, 900, 2867, 3277}};
        for (const Case& c : cases) {
            Fixture f;
            f.curve(0);
            f.open();
            QCOMPARE(f.page->image2()->width(), 800);
            QTest::mousePress(f.page->image2(), Qt::LeftButton, {}, QPoint(c.x0, 10));
            f.page->image2_move(c.x1);
            f.page->image2_release(c.x1);
            QCOMPARE(f.g.filter1_li, c.li);
            QCOMPARE(f.g.filter1_re, c.re);
            QCOMPARE(f.saves, 1);
            QCOMPARE(f.label("L_fli")->text(), QString::number(c.li) + "Hz");
        }
    }

    void small_strip_limits() {
        struct Case {
            bool upper;
            const char* typed;
            bool accepted;
        };
        // Lower: 4 < v < 3277 - 10; upper: 180 + 10 < v < 3277.
        const Case cases[] = {{false, "5", true},    {false, "4", false},   {false, "3270", false},
                              {false, "3266", true}, {false, "12x", false}, {true, "191", true},
                              {true, "190", false},  {true, "3277", false}, {true, "3276", true}};
        for (const Case& c : cases) {
            Fixture f;
            f.g.filter1_li = 180;
            f.g.filter1_re = 3277;
            f.dialogs.inputs.push_back(std::string(c.typed));
            if (c.upper)
                f.grid->L_small_reClick();
            else
                f.grid->L_small_liClick();
            const int32_t now = c.upper ? f.g.filter1_re : f.g.filter1_li;
            const int32_t before = c.upper ? 3277 : 180;
            QCOMPARE(now, c.accepted ? std::stoi(c.typed) : before);
            QCOMPARE(f.saves, c.accepted ? 1 : 0);
        }
        Fixture f;
        f.dialogs.inputs.push_back(std::string("5"));
        f.grid->L_small_liClick();
        QCOMPARE(f.dialogs.texts("input").front(), std::string("5 < [Hz] < 3267: [Hz]"));
    }

    void leak_marker_shows_the_class() {
        struct Case {
            float flat;
            int qf;
        };
        // q = trunc(16384 / mean): 400 -> 40 green, 480 -> 34 yellow, 900 -> 18 red.
        const Case cases[] = {{400, 3}, {480, 2}, {900, 1}};
        for (const Case& c : cases) {
            Fixture f;
            f.curve(c.flat);
            f.open();
            QCOMPARE(quality_class(f.page->pair_q()), c.qf);
            QLabel* m = f.page->strip()->leak_marker();
            QVERIFY(m->isVisible());
            QCOMPARE(m->pixmap().toImage(), led_image(c.qf, 36).toImage());
            QCOMPARE(m->x(), x_of(8192) - 18);
        }
        QCOMPARE(quality_class(34.9f), 2);
    }

    void results_rows_green_yellow_red() {
        Fixture f(4);
        const int qf[] = {0, 1, 3, 2, 3};
        for (int r = 1; r <= 4; ++r) {
            f.g.corr_comb[static_cast<size_t>(r)].qf = qf[r];
            f.g.corr_comb[static_cast<size_t>(r)].lo1_index = 1;
            f.g.corr_comb[static_cast<size_t>(r)].lo2_index = r == 4 ? 3 : 2;
            f.g.corr_comb[static_cast<size_t>(r)].distance_a_string = std::to_string(r) + "0.0m";
        }
        f.run.corr_index = 5;
        f.grid->setup_EP_corr_results();
        const int expected[] = {2, 4, 3, 1};
        for (int row = 1; row <= 4; ++row) {
            auto* led =
                f.grid->results_panel()->findChild<QToolButton*>(QString("BL_led%1").arg(row));
            QCOMPARE(led->property("tag").toInt(), expected[row - 1]);
            QCOMPARE(led->property("qf").toInt(), qf[expected[row - 1]]);
            auto* text = f.grid->results_panel()->findChild<QLabel*>(QString("SL_%1").arg(row));
            QVERIFY(text->isVisibleTo(f.grid->results_panel()));
            QVERIFY(text->text().contains(QString::number(expected[row - 1]) + "0.0m"));
        }
        auto* fifth = f.grid->results_panel()->findChild<QLabel*>("SL_5");
        QVERIFY(!fifth->isVisibleTo(f.grid->results_panel()));
    }

    // A logger whose microphone is dead and a night outside synchronisation
    // .. readout: the pairs with it say why they have no result, in the grid,
    // on the page and in the status line, never with a leak marker; the
    // uncorrected drift is warned of beside the pair and after the run.
    void pairs_without_signal_say_why_and_uncorrected_drift_warns() {
        Fixture f(3);
        f.texts.set(text_no_signal, "no signal from");
        f.texts.set(text_shift_inconsistent, "drift not corrected");
        synth::Group sg;
        sg.meas_mode = 1;
        for (int k = 1; k <= 3; ++k)
            sg.loggers.push_back({4100 + k, "L" + std::to_string(k), 40 * k});
        synth::write_group(f.dir.path().toStdString(), sg, 5);
        for (int s = 0; s < 10; ++s)
            synth::write_wav(f.dir.path().toStdString() + "/L4103_B" + std::to_string(s * 11) +
                                 ".wav",
                             6554, std::vector<int16_t>(20480, 0));
        auto& set = f.g.corr_log_set;
        set.meas_mode = 1;
        set.c_mode = c_mode_abc;
        set.read_time = 20000 * 86400u + 10 * 3600;
        set.sync_time = set.read_time + 3600; // synchronised after the readout
        f.open();                             // pipe 1-2
        set.pipes[2] = set.pipes[1];
        set.pipes[2].log2 = 3;
        set.pipes_count = 2;
        std::string status;
        f.ctx->status = [&](const std::string& text) { status = text; };

        f.grid->correlate_all();
        // Results 1 (1,2), 2 (1,3), 3 (2,3).
        QCOMPARE(f.g.corr_comb[1].qf, 3);
        for (int r : {2, 3}) {
            QCOMPARE(f.g.corr_comb[static_cast<size_t>(r)].qf, 0);
            QCOMPARE(f.grid->small_image(r)->toolTip(), QString("no signal from 4103"));
        }
        QCOMPARE(f.grid->small_image(1)->toolTip(), QString());
        auto* row = f.grid->results_panel()->findChild<QLabel*>("SL_1");
        QVERIFY(row->isVisibleTo(f.grid->results_panel()));
        QVERIFY(row->text().endsWith(QString::fromUtf8("\u26A0")));
        QVERIFY(row->toolTip().endsWith("drift not corrected"));
        QVERIFY(!f.grid->results_panel()->findChild<QLabel*>("SL_2")->isVisibleTo(
            f.grid->results_panel()));
        QCOMPARE(f.dialogs.texts("error"), std::vector<std::string>{" L1/L2, drift not corrected"});

        // With PELQUOR_SHOTS=<folder> the pair grid is saved there.
        if (const QString shots = qEnvironmentVariable("PELQUOR_SHOTS"); !shots.isEmpty())
            QVERIFY(f.grid->correlations_box()->grab().save(shots + "/pairs_without_signal.png"));

        f.page->open_pair(1, 3, false);
        QCOMPARE(status, std::string("no signal from 4103"));
        QVERIFY(!f.page->strip()->leak_marker()->isVisible());
        f.page->open_pair(1, 2, false);
        QCOMPARE(f.dialogs.texts("error").back(), std::string("L1/L2 drift not corrected"));
    }

    void pipe_zoom_never_leaves_the_axis() {
        struct Case {
            const char* what;
            float length;
            int32_t vel;
        };
        const Case cases[] = {{"2000 m at 200 m/s", 2000, 200},
                              {"0 m", 0, 1000},
                              {"short", 0.5f, 1400},
                              {"ordinary", 100, 1000}};
        for (const Case& c : cases) {
            Fixture f;
            f.curve(0);
            f.open(c.length, c.vel);
            f.page->zoom_rohr();
            const ViewWindow v = f.page->view_requested();
            QVERIFY2(1 <= v.left && v.left < v.right && v.right <= 16383, c.what);
            f.page->draw_main();
            QTest::mouseClick(f.image5(), Qt::LeftButton, {}, QPoint(799, 10));
            QVERIFY2(f.cs.marker_index >= v.left && f.cs.marker_index <= v.right, c.what);
            f.page->zoom_rohr(); // back to the whole axis
            QCOMPARE(f.page->view_requested().left, 1);
            QCOMPARE(f.page->view_requested().right, 16383);
        }
    }

    void pipe_strip_paints_clipped() {
        // 2000 m at 200 m/s zoomed to a few lags: the section is far wider
        // than the strip, which still paints only its own pixels.
        Fixture f;
        f.curve(0);
        f.open(2000, 200);
        f.page->zoom_frei();
        f.page->image5_press(Qt::LeftButton, 400);
        f.page->image5_release(Qt::LeftButton, 401);
        PipeStrip* s = f.page->strip();
        QCOMPARE(s->sections().size(), size_t(1));
        QCOMPARE(s->section_at(s->width() / 2), 1);
        QVERIFY(s->hint_at(s->width() / 2).startsWith("PE, DN110, 2000.0"));
        QImage img(s->size(), QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        s->paint_strip(p, img.rect());
        p.end();
        QVERIFY(img.pixel(s->width() / 2, 20) != qRgb(0, 0, 0)); // the body fills the strip
    }

    void commands_need_a_current_pair() {
        struct Case {
            const char* what;
            int a, b, count;
        };
        const Case cases[] = {{"no pair", 0, 0, 3},
                              {"same logger", 2, 2, 3},
                              {"reloaded with fewer loggers", 1, 5, 3}};
        for (const Case& c : cases) {
            Fixture f(c.count);
            f.curve(0);
            f.open();
            f.run.cur_log1 = c.a;
            f.run.cur_log2 = c.b;
            f.page->zoom_rohr();
            f.page->zoom_frei();
            QVERIFY2(!f.page->zoom_armed(), c.what);
            QCOMPARE(f.page->view_requested().left, 1);
            f.page->image2_press(100);
            f.page->image2_release(50);
            QCOMPARE(f.g.filter1_li, 180);
            QCOMPARE(f.saves, 0);
            f.page->image5_press(Qt::LeftButton, 100);
            QCOMPARE(f.cs.marker_index, 8192);
        }
    }

    void pair_images_beyond_the_run_open_nothing() {
        Fixture f(3);
        f.run.corr_index = 2; // one result
        f.g.corr_comb[1].lo1_index = 1;
        f.g.corr_comb[1].lo2_index = 2;
        f.grid->init_canvas();
        QVERIFY(f.grid->small_image(3)->isVisibleTo(f.grid->correlations_box()));
        QVERIFY(!f.grid->small_image(4)->isVisibleTo(f.grid->correlations_box()));
        for (int tag : {0, 2, 3, 4, 28, 29}) {
            f.grid->I_lcor1MouseUp(tag);
            QCOMPARE(f.run.cur_log1, 0);
        }
        // A narrow panel still gives pictures of at least one pixel.
        f.grid->correlations_box()->resize(10, 40);
        QApplication::processEvents();
        f.grid->init_canvas();
        QVERIFY(f.grid->small_image(1)->width() >= 1 && f.grid->small_image(1)->height() >= 1);
    }
    void canvas_grid_of_the_group() {
        struct Case {
            int loggers, cols, rows;
        };
        const Case cases[] = {{2, 1, 1}, {3, 1, 3}, {4, 2, 3}, {5, 2, 5},
                              {6, 3, 5}, {7, 3, 7}, {8, 4, 7}};
        for (const Case& c : cases) {
            Fixture f(c.loggers);
            QWidget* host = f.grid->correlations_box()->findChild<QWidget*>("I_lcor_grid");
            f.grid->init_canvas();
            const int W = host->width(), H = host->height();
            const int w = (W - 11) / c.cols - 3, h = (H - 36) / c.rows - 3;
            const int pairs = c.loggers * (c.loggers - 1) / 2;
            for (int k = 1; k <= 28; ++k) {
                PlotImage* img = f.grid->small_image(k);
                QCOMPARE(img->isVisibleTo(host), k <= pairs);
                if (k > pairs)
                    continue;
                const int col = (k - 1) % c.cols, row = (k - 1) / c.cols;
                QCOMPARE(img->geometry(), QRect(col * (w + 3) + 3, row * (h + 3) + 32, w, h));
            }
        }
    }

    void optimisation_refuses_other_commands_while_it_waits() {
        Fixture f;
        f.curve(0);
        f.open();
        int busy_on = 0, busy_off = 0, waits = 0;
        f.ctx->busy = [&](bool on) { ++(on ? busy_on : busy_off); };
        f.progress.on_wait = [&] {
            ++waits;
            QVERIFY(f.page->busy());
            f.page->zoom_frei();
            f.page->image5_press(Qt::LeftButton, 100);
            f.page->analysis_corr();
        };
        f.page->filter_optimisation();
        QCOMPARE(waits, 20);
        QVERIFY(!f.page->zoom_armed());
        QCOMPARE(f.cs.marker_index != 100 * 16382 / 800 + 1, true);
        QVERIFY(!f.page->findChild<QWidget*>("Panel13")->isVisible());
        QCOMPARE(busy_on, 1);
        QCOMPARE(busy_off, 1);
        QVERIFY(!f.page->busy());
        // No green pair without recordings: the closing message says so.
        QCOMPARE(f.dialogs.texts("message").size(), size_t(1));
    }

    // The marker the user set survives every redraw: a resize of the plot
    // keeps its delay, the label and the distances where the click put them.
    void resize_keeps_the_marker_delay() {
        Fixture f;
        f.curve(0);
        f.open();
        QTest::mouseClick(f.image5(), Qt::LeftButton, {}, QPoint(380, 40));
        const double clicked = f.cs.delay_ms;
        const QString label = f.label("L_delay")->text();
        QVERIFY(clicked != delay_ms(8192, 6554));
        f.page->resize(1000, 700);
        QTRY_COMPARE(f.image5()->image().width(), 1000);
        QCOMPARE(f.cs.delay_ms, clicked);
        QCOMPARE(f.label("L_delay")->text(), label);
        QCOMPARE(f.image5()->marker(), get_abs_pos(f.page->view(), 7782, 1000));
        QCOMPARE(f.label("L_a")->text(), QString("18.8m"));
    }

    // A peak beyond either end of a zoomed window: the LED stays whole at
    // that end and the arrow of that side shows.
    void leak_marker_beyond_the_window_shows_its_arrow() {
        struct Case {
            const char* what;
            int from_x, to_x; // zoom drag on the full axis
            bool right;
        };
        const Case cases[] = {{"peak right of the window", 100, 300, true},
                              {"peak left of the window", 500, 700, false}};
        for (const Case& c : cases) {
            Fixture f;
            f.curve(400);
            f.open();
            f.page->zoom_frei();
            f.page->image5_press(Qt::LeftButton, c.from_x);
            f.page->image5_release(Qt::LeftButton, c.to_x);
            PipeStrip* s = f.page->strip();
            QVERIFY2(s->leak_marker()->isVisible(), c.what);
            QCOMPARE(s->arrow_right()->isVisible(), c.right);
            QCOMPARE(s->arrow_left()->isVisible(), !c.right);
            QCOMPARE(s->leak_marker()->x(), c.right ? s->width() - 36 : 0);
        }
    }

    // A pair without recordings of one logger: no peak, so no marker, no
    // distances, no leak LED and no spectrum of the pair opened before;
    // the plot and the status line say why, and so does the report.
    void pair_without_recordings_says_not_correlated() {
        Fixture f(3);
        f.texts.set(text_no_common_block, "not correlated: no common block");
        write_recordings(f, 2); // loggers 1 and 2 only
        std::string status;
        f.ctx->status = [&](const std::string& text) { status = text; };
        f.open(); // pipe 1-2
        f.page->open_pair(1, 2, false);
        QVERIFY(f.cs.correlated);
        f.page->RadioGroup1Click(1); // spectra A and B
        auto& set = f.g.corr_log_set;
        set.pipes[2] = set.pipes[1];
        set.pipes[2].log2 = 3;
        set.pipes_count = 2;

        f.page->open_pair(1, 3, false);
        QVERIFY(!f.cs.correlated);
        QCOMPARE(f.image5()->marker(), -1);
        QCOMPARE(f.label("L_delay")->text(), QString("not correlated: no common block"));
        QVERIFY(f.label("L_delay")->isVisible());
        QCOMPARE(status, std::string("not correlated: no common block"));
        QVERIFY(!f.label("L_a")->isVisible() && !f.label("L_b")->isVisible());
        QVERIFY(!f.page->strip()->leak_marker()->isVisible());
        const QImage spec = f.page->image2()->image();
        for (int x = 0; x < spec.width(); x += 7)
            for (int y = 0; y < spec.height(); y += 5) {
                const QRgb px = spec.pixel(x, y);
                QVERIFY2(px == qRgb(255, 255, 255) || px == qRgb(224, 224, 224), "no curve");
            }
        // A click does not put a leak on the pipe.
        QTest::mouseClick(f.image5(), Qt::LeftButton, {}, QPoint(380, 40));
        QCOMPARE(f.image5()->marker(), -1);
        QVERIFY(!f.label("L_a")->isVisible());

        const CorrelationSnapshot snap = f.page->snapshot();
        QVERIFY(snap.pair_open && !snap.correlated);
        QCOMPARE(snap.delay_text, std::string("not correlated: no common block"));
        QVERIFY(!snap.distances_shown);
        QVERIFY(snap.corr_norm.empty());
        QCOMPARE(snap.leak_class, 0);
        QVERIFY(std::all_of(snap.spec_a_abs.begin(), snap.spec_a_abs.end(),
                            [](float v) { return v == 0; }));
    }

    // bsSkinRadioGroup2 correlates the current pair again: the marker the
    // user moved goes back to the peak of a fresh correlation.
    void click_choice_correlates_the_pair_again() {
        Fixture f;
        write_recordings(f, 2);
        f.open();
        f.page->open_pair(1, 2, false);
        const int peak = f.cs.peak_index;
        RadioGroup rg("bsSkinRadioGroup2", "", {"Correlation", "einzel"}, nullptr, true);
        rg.set_item_index_silent(0);
        f.grid->set_click_choice(&rg);
        QTest::mouseClick(f.image5(), Qt::LeftButton, {}, QPoint(100, 40));
        QVERIFY(f.cs.marker_index != peak);
        std::fill(f.cs.corr_norm.begin(), f.cs.corr_norm.end(), 0.0f);
        rg.set_item_index(1);
        QCOMPARE(f.cs.marker_index, peak);
        QCOMPARE(*std::max_element(f.cs.corr_norm.begin(), f.cs.corr_norm.end()), 16384.0f);
    }

    // A mask belongs to its pair: another pair or another group drops it;
    // while it is on the page says so, and a run under it marks its results.
    void mask_stays_with_its_pair() {
        Fixture f(3);
        f.texts.set(text_mask_on, "mask on");
        f.texts.set(text_masked, "masked");
        write_recordings(f, 3);
        f.g.corr_log_set.tree_path = "site/";
        f.open();
        auto& set = f.g.corr_log_set;
        set.pipes[2] = set.pipes[1];
        set.pipes[2].log2 = 3;
        set.pipes_count = 2;
        f.page->open_pair(1, 2, false);
        QLabel* says = f.label("L_mask");
        QVERIFY(!says->isVisible());
        f.page->image5_press(Qt::RightButton, 300);
        f.page->image5_release(Qt::RightButton, 350);
        QVERIFY(f.cs.mask_on);
        QVERIFY(says->isVisible());
        QCOMPARE(says->text(), QString("mask on"));

        // A run under the mask: every row carries the mark; the open pair
        // keeps its mask.
        f.grid->correlate_all();
        QVERIFY(f.cs.mask_on);
        auto* row = f.grid->results_panel()->findChild<QLabel*>("SL_1");
        QVERIFY(row->isVisibleTo(f.grid->results_panel()));
        QVERIFY2(row->text().contains("[masked]"), qPrintable(row->text()));
        QVERIFY(row->toolTip().contains("mask on"));

        f.page->open_pair(1, 3, false);
        QVERIFY(!f.cs.mask_on);
        QVERIFY(!says->isVisible());
        f.grid->correlate_all();
        QVERIFY(!row->text().contains("[masked]"));

        // Another group loaded: its mask and the pair leave the page.
        f.page->image5_press(Qt::RightButton, 300);
        f.page->image5_release(Qt::RightButton, 350);
        QVERIFY(f.cs.mask_on);
        set.tree_path = "other/";
        f.page->group_loaded();
        QVERIFY(!f.cs.mask_on);
        QVERIFY(!f.page->snapshot().pair_open);
    }

    // A run overwrites the arrays, the pipe and the distances: afterwards
    // the page, its clicks and the report show the open pair again.
    void run_leaves_the_open_pair_on_the_page() {
        Fixture f(3);
        write_recordings(f, 3);
        f.open(100, 1000); // pipe 1-2
        auto& set = f.g.corr_log_set;
        set.pipes[2] = set.pipes[1];
        set.pipes[2].log2 = 3;
        set.pipes[2].pipe[1].length = 300;
        set.pipes[2].length = 300;
        set.pipes_count = 2;
        f.page->open_pair(1, 2, false);
        const CorrelationSnapshot before = f.page->snapshot();
        QVERIFY(before.correlated);
        f.grid->correlate_all(); // ends with pair 2-3
        const CorrelationSnapshot after = f.page->snapshot();
        QVERIFY(after.pair_open);
        QCOMPARE(after.a, 1);
        QCOMPARE(after.b, 2);
        QCOMPARE(after.pipe.pipe[1].length, 100.0f);
        QCOMPARE(after.dist_a_text, before.dist_a_text);
        QCOMPARE(after.delay_text, before.delay_text);
        QCOMPARE(after.corr_norm, before.corr_norm);
        QCOMPARE(after.spec_a_abs, before.spec_a_abs);
        QTest::mouseClick(f.image5(), Qt::LeftButton, {}, QPoint(380, 40));
        QCOMPARE(f.label("L_a")->text(), QString("18.8m"));
        QCOMPARE(f.label("L_b")->text(), QString("81.2m"));
    }

    // "Coherence" is the magnitude-squared coherence of the pair's blocks on
    // a fixed 0 .. 1 scale: loggers that hear the same leak reach above the
    // 0.5 line in its band; a logger that hears only its own noise stays
    // low, where a curve scaled to its own largest value would reach the top.
    void coherence_of_the_blocks_on_a_fixed_scale() {
        struct Case {
            const char* what;
            bool unrelated;
            bool above_half;
        };
        const Case cases[] = {{"the same leak", false, true}, {"own noise only", true, false}};
        for (const Case& c : cases) {
            Fixture f;
            write_recordings(f, 2, c.unrelated);
            f.open();
            f.page->open_pair(1, 2, false);
            f.page->RadioGroup1Click(0);
            const QImage img = f.page->image2()->image();
            const int h = img.height();
            // The curve is coherence_front (black) on the white or band background.
            // (left of x 30 are the scale's own "1" and "0.5")
            int above = 0, line = 0;
            for (int x = 30; x < img.width(); ++x) {
                for (int y = 2; y < h / 2 - 3; ++y)
                    above += img.pixel(x, y) == qRgb(0, 0, 0);
                line += img.pixel(x, h / 2) == qRgb(0, 0, 0);
            }
            QVERIFY2((above > 20) == c.above_half, c.what);
            QVERIFY2(line > img.width() / 4, "the 0.5 line");
            const CorrelationSnapshot snap = f.page->snapshot();
            const float top = *std::max_element(snap.coherence.begin(), snap.coherence.end());
            QVERIFY2(top <= 1.0f && (top > 0.5f) == c.above_half, c.what);
        }
    }

    void audio_view_plays_and_imports() {
        QTemporaryDir dir;
        const std::filesystem::path folder = dir.path().toStdString() + "/site";
        synth::Group sg;
        for (int k = 1; k <= 3; ++k)
            sg.loggers.push_back({4100 + k, "L" + std::to_string(k), 40 * k});
        sg.pipes.push_back({1, 2, {{50, 1000}}});
        synth::write_group(folder, sg, 3);
        Fixture f(3);
        Settings settings;
        GroupPage gp(f.g, settings, f.texts, f.dialogs, nullptr);
        const std::string fs = folder.string() + "/";
        AudioView audio(f.g, f.cs, f.colors, f.dialogs, gp, [fs] { return fs; });
        audio.level_analysis(fs);
        for (int k = 1; k <= 3; ++k)
            f.g.corr_log_set.corr_log[static_cast<size_t>(k)].lowest_block = 1;

        // The same play button twice starts and stops; another logger replaces it.
        audio.play_logger(3);
        QCOMPARE(audio.playing_logger(), 3);
        audio.play_logger(3);
        QCOMPARE(audio.playing_logger(), 0);
        audio.play_logger(1);
        audio.play_logger(2);
        QCOMPARE(audio.playing_logger(), 2);
        audio.level_analysis(fs); // a group is loaded: the sound stops
        QCOMPARE(audio.playing_logger(), 0);

        audio.display_wave(1);
        QVERIFY(gp.logger_box(1).memo->toPlainText().startsWith("ESA: "));
        QVERIFY(!gp.logger_box(1).image->pixmap().isNull());

        int saves = 0;
        audio.save_group = [&] { ++saves; };
        // A file of the group folder imported for itself stays as it is.
        const std::string own = fs + "L4101_B0.wav";
        const auto before = std::filesystem::file_size(own);
        f.dialogs.inputs.push_back(own);
        audio.import_recording(1);
        QCOMPARE(std::filesystem::file_size(own), before);
        QCOMPARE(f.g.corr_log_set.corr_log[1].file_name, std::string("L4101_B0.wav"));
        // An outside file is copied in under its own name.
        const std::string outside = dir.path().toStdString() + "/night.wav";
        std::filesystem::copy_file(own, outside);
        f.dialogs.inputs.push_back(outside);
        audio.import_recording(2);
        QVERIFY(std::filesystem::exists(fs + "night.wav"));
        QCOMPARE(f.g.corr_log_set.corr_log[2].file_name, std::string("night.wav"));
        QCOMPARE(saves, 2);
        // Cancelled: nothing changes.
        f.dialogs.inputs.push_back(std::nullopt);
        audio.import_recording(3);
        QCOMPARE(saves, 2);
    }
};

QTEST_MAIN(AnalysisPage)
#include "analysis_page.moc"
