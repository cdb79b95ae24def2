// The run's result in the window on the demo site, as a crew meets it: a
// result belongs to the inputs it was made from. Another group drops it,
// verdict included; a pipe edit, another method, a mask or other units show
// it outdated everywhere at once, and the report refuses to print it; a
// method chosen on the correlation page correlates the pair again; Highlight
// correlates every time it opens.
#include "analysis/run_result.h"
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/pair_grid.h"
#include "analysis/ui/plot_image.h"
#include "analysis/verdict.h"
#include "analysis/view_window.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/map_wiring.h"
#include "app/report_wiring.h"
#include "app/wiring.h"
#include "base/files.h"
#include "base/ui/qt_colors.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "groups/group_file.h"
#include "groups/ui/group_page.h"
#include "map/ui/map_page.h"
#include "pipes/leak_position.h"
#include "pipes/ui/pipe_strip.h"
#include "ui/support/demo_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using namespace pelquor;

namespace {

// "Leak on 4101–4102, 73.0m from 4101, ±0.9m — …": the distance.
double verdict_distance(const QString& text) {
    static const QRegularExpression re(QString::fromUtf8("^Leak on \\d+–\\d+, ([0-9.]+)"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

struct Demo {
    test::DemoWindow demo;
    TForm1* w = nullptr;
    CorrelationWiring* corr = nullptr;

    bool start() {
        if (!demo.start())
            return false;
        w = &demo.window();
        corr = demo.wiring().correlation();
        return true;
    }
    template <class T> T* get(const char* name) { return w->findChild<T*>(name); }
    RunResult& result() { return corr->result(); }
    std::string folder(const std::string& tree_path) {
        return group_folder(w->state().settings.data_dir, tree_path);
    }
    // The demo group copied as another group of the archive, changed by f.
    void copy_group(const std::string& tree_path, const std::function<void(GroupState&)>& f) {
        const std::string from = folder(w->state().group.corr_log_set.tree_path);
        const std::string to = folder(tree_path);
        QVERIFY(copy_folder(from, to));
        GroupState g;
        QVERIFY(pelquor::load_logger_set(g, w->state().settings.data_dir, tree_path) ==
                LoadResult::loaded);
        f(g);
        std::string error;
        QVERIFY2(corr_log_set_save_ini(g, w->state().settings.data_dir, &error) ==
                     SaveResult::written,
                 error.c_str());
    }
    void open_group(const std::string& node) {
        auto* page = demo.wiring().group_page();
        page->setup_tree_structure();
        page->recall_last_node(node);
        QCOMPARE(QString::fromStdString(w->state().group.corr_log_set.tree_path),
                 QString::fromStdString("Pelquor/" + node));
    }
    // The visible rows of the results list.
    QStringList rows() {
        QStringList r;
        for (int k = 1; k <= max_pairs; ++k)
            if (auto* l = get<QLabel>(qPrintable(QString("SL_%1").arg(k))); l && l->isVisible())
                r << l->text();
        return r;
    }
    void highlight() { get<QToolButton>("bsSkinButtonLabel5")->click(); }
    void set_method(int item) { get<RadioGroup>("bsSkinRadioGroup3")->set_item_index(item); }
};

} // namespace

class ResultOwner : public QObject {
    Q_OBJECT
  private slots:
    void another_group_drops_the_result_and_its_verdict() {
        Demo d;
        QVERIFY2(d.start(), qPrintable(d.demo.error()));
        d.demo.program_read_correlate();
        auto* line = d.get<QLabel>("L_verdict");
        QVERIFY(line->isVisible());
        QVERIFY(d.result().current());
        // Another group of the same site, never correlated, and a group of one logger.
        d.copy_group("Pelquor/Other", [](GroupState&) {});
        d.copy_group("Pelquor/Solo", [](GroupState& g) { g.corr_log_set.count = 1; });
        MapPage* map = d.demo.open_blank_map();
        QVERIFY(map);

        for (const char* node : {"Other", "Solo"}) {
            d.open_group(node);
            QCOMPARE(d.result().status(), ResultStatus::none);
            QVERIFY2(line->isHidden(), qPrintable(line->text()));
            QVERIFY(d.rows().isEmpty());
            QVERIFY(d.result().run.verdict.leaks.empty());
            // The report's verdict block is empty.
            const ReportData rd = d.w->findChild<ReportWiring*>()->collect();
            QVERIFY2(rd.verdict.isEmpty(), qPrintable(rd.verdict));
            // The map's panel names no leak and draws none.
            d.w->ribbon()->set_current_index(tab_map);
            if (map->results_panel()->isVisible())
                d.highlight(); // close it
            d.highlight();
            if (std::string(node) == "Solo") {
                QVERIFY(d.get<QLabel>("L_map_verdict")->isHidden());
                QVERIFY(!d.get<QToolButton>("BL_verdict")->isVisible());
            } else {
                // Highlight correlated this group: its own verdict, from its own run.
                QVERIFY(d.result().current());
                QCOMPARE(d.get<QLabel>("L_map_verdict")->toolTip(),
                         QString::fromStdString(verdict_text(
                             d.w->state().group, d.result().run.verdict, d.w->state().texts, "m")));
            }
            d.highlight();
        }
    }

    void pipe_edit_outdates_everywhere_and_highlight_correlates_again() {
        Demo d;
        QVERIFY2(d.start(), qPrintable(d.demo.error()));
        d.demo.program_read_correlate();
        const double before = verdict_distance(d.get<QLabel>("L_verdict")->text());
        QVERIFY2(std::abs(before - 73) < 2, qPrintable(d.get<QLabel>("L_verdict")->text()));
        MapPage* map = d.demo.open_blank_map();
        d.highlight();
        QVERIFY(map->results_panel()->isVisible());
        QVERIFY(d.get<QToolButton>("BL_map_result1")->isEnabled());

        // 4101–4102, section 1 at 1000 m/s by hand, OK.
        d.corr->page()->open_pair(1, 2, false);
        d.w->bsSkinButtonLabel21Click();
        QCOMPARE(d.w->current_work_page(), int(page_pipe));
        auto* by_hand = d.get<QCheckBox>("CB_1");
        if (!by_hand->isChecked())
            QTest::mouseClick(by_hand, Qt::LeftButton, {}, QPoint(5, 5));
        d.demo.dialogs.inputs.push_back("1000");
        QTest::mouseClick(d.get<QLineEdit>("vel_1"), Qt::LeftButton);
        QTest::mouseClick(d.get<QWidget>("B_pipe_ok"), Qt::LeftButton);
        QTest::qWait(20);

        // The results list, its verdict, the map's panel and the report all say outdated.
        QCOMPARE(d.w->state().group.corr_log_set.pipes[1].pipe[1].vel, 1000);
        QCOMPARE(int(d.result().status()), int(ResultStatus::outdated));
        auto* bar = d.get<QLabel>("L_outdated");
        QVERIFY(bar->isVisibleTo(d.corr->grid()->correlations_box()));
        QVERIFY2(bar->text().contains("pipes"), qPrintable(bar->text()));
        QVERIFY(!d.get<QLabel>("SL_1")->isEnabled());
        QVERIFY(d.get<QLabel>("L_map_outdated")->isVisibleTo(map->results_panel()));
        QVERIFY(!d.get<QToolButton>("BL_map_result1")->isEnabled());
        if (const QString out = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR"); !out.isEmpty()) {
            d.w->show_work_page(page_group);
            QTest::qWait(50);
            QVERIFY(d.w->grab().save(out + "/results_outdated.png"));
        }
        // The report prints no outdated verdict; the pair on the page was
        // correlated again on the edited pipe and prints.
        QVERIFY(d.w->findChild<ReportWiring*>()->refusal().isEmpty());
        const ReportData rd = d.w->findChild<ReportWiring*>()->collect();
        QVERIFY2(!rd.verdict.contains("Leak on") && rd.verdict.contains("pipes"),
                 qPrintable(rd.verdict));
        QVERIFY(rd.verdict_pairs.isEmpty());
        // A pair shown from before the change is refused as a whole.
        d.w->state().group.corr_log_set.pipes[1].pipe[1].length += 5;
        d.corr->context().check_result();
        QVERIFY(d.result().pair_outdated());
        QVERIFY(d.get<QLabel>("L_pair_outdated")->isVisibleTo(d.corr->page()));
        QVERIFY(!d.w->findChild<ReportWiring*>()->refusal().isEmpty());
        d.demo.dialogs.log.clear();
        d.w->hooks().print_corr();
        QVERIFY(!d.demo.dialogs.log.empty());
        QCOMPARE(QString::fromStdString(d.demo.dialogs.log.back().kind), QString("error"));
        QVERIFY(d.w->findChild<ReportWiring*>()->collect().dist_a.isEmpty());
        d.w->state().group.corr_log_set.pipes[1].pipe[1].length -= 5;
        d.corr->context().check_result();

        // Highlight correlates again: the leak now 69 m from 4101.
        d.w->ribbon()->set_current_index(tab_map);
        d.highlight(); // close
        d.highlight(); // open: correlates
        QVERIFY(d.result().current());
        QVERIFY(d.get<QToolButton>("BL_map_result1")->isEnabled());
        const double after = verdict_distance(d.get<QLabel>("L_map_verdict")->toolTip());
        QVERIFY2(std::abs(after - 69) < 1.5, qPrintable(d.get<QLabel>("L_map_verdict")->toolTip()));
        QVERIFY(!d.get<QLabel>("L_outdated")->isVisibleTo(d.corr->grid()->correlations_box()));
    }

    void method_on_the_page_correlates_the_pair_again() {
        Demo d;
        QVERIFY2(d.start(), qPrintable(d.demo.error()));
        d.set_method(1); // ABC
        d.demo.program_read_correlate();
        d.corr->page()->open_pair(1, 2);
        QCOMPARE(d.w->current_work_page(), int(page_correlation));
        auto* note = d.get<QLabel>("L_confidence");

        d.set_method(2); // Enhanced
        QVERIFY2(note->text().startsWith("Enhanced"), qPrintable(note->text()));
        QVERIFY2(!note->text().contains("xxx"), qPrintable(note->text()));
        QVERIFY(d.corr->context().enhanced_pair.correlated);
        QVERIFY(d.corr->context().enhanced_pair.confidence_class >= 2);
        // The pair is current; the run of all pairs was made with ABC.
        QVERIFY(!d.result().pair_outdated());
        QVERIFY(d.result().outdated());
        // Its coherence, from the same blocks, is drawn.
        const CorrelationSnapshot snap = d.corr->page()->snapshot();
        QVERIFY(*std::max_element(snap.coherence.begin(), snap.coherence.end()) > 0.1f);

        d.set_method(0); // MBC: no enhanced note, the classic curve
        QVERIFY(note->isHidden() || note->text().isEmpty());
        QVERIFY(d.corr->page()->snapshot().analysis_note.empty());
    }

    void coherence_follows_the_method() {
        Demo d;
        QVERIFY2(d.start(), qPrintable(d.demo.error()));
        d.set_method(0); // MBC
        d.demo.program_read_correlate();
        d.set_method(2); // Enhanced: the results list shows, so all pairs again
        QVERIFY(d.result().current());
        d.corr->page()->open_pair(1, 2);
        const CorrelationSnapshot e = d.corr->page()->snapshot();
        QVERIFY(e.correlated);
        QVERIFY2(*std::max_element(e.coherence.begin(), e.coherence.end()) > 0.1f,
                 "the coherence of ten blocks is empty under Enhanced");
        // Under MBC the plot's zero line lies on its last row, not just off it.
        d.set_method(0);
        QImage img(400, 120, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            d.corr->page()->paint_spectrum_plot(p, img.rect());
        }
        const QRgb front = qcolor(d.w->state().colors.coherence_front).rgb();
        int on_last_row = 0;
        for (int x = 0; x < img.width(); ++x)
            on_last_row += img.pixel(x, img.height() - 1) == front;
        QVERIFY2(on_last_row > 0, "no coherence drawn on the last row");
    }

    void a_mask_shapes_the_pair_the_run_and_the_verdict() {
        Demo d;
        QVERIFY2(d.start(), qPrintable(d.demo.error()));
        d.set_method(2); // Enhanced
        d.demo.program_read_correlate();
        CorrelationPage* page = d.corr->page();
        page->open_pair(1, 2);
        CorrelationState& cs = d.corr->cs();
        const int peak = cs.peak_index;
        const double before = d.corr->context().enhanced_pair.confidence;
        // The crew masks the lags around the peak with the right button.
        const int w = page->image5()->image().width();
        const int x = get_abs_pos(page->view(), peak, w);
        page->image5_press(Qt::RightButton, std::max(x - 6, 0));
        page->image5_release(Qt::RightButton, std::min(x + 6, w - 1));
        QVERIFY(cs.mask_on && cs.mask_lo <= peak && peak <= cs.mask_hi);
        // The pair again under the mask: its peak, confidence and note are the masked curve's.
        QVERIFY2(cs.peak_index < cs.mask_lo || cs.peak_index > cs.mask_hi,
                 qPrintable(QString("peak %1 in the mask %2..%3")
                                .arg(cs.peak_index)
                                .arg(cs.mask_lo)
                                .arg(cs.mask_hi)));
        const EnhancedPair& e = d.corr->context().enhanced_pair;
        QVERIFY(e.confidence < before);
        QVERIFY(d.get<QLabel>("L_confidence")
                    ->text()
                    .contains(QString::fromStdString(decimal_correct(e.confidence))));
        // The run over all pairs was made without the mask: outdated, saying so.
        QVERIFY(d.result().outdated());
        QVERIFY(
            QString::fromStdString(d.result().outdated_line(d.w->state().texts)).contains("mask"));
        // Correlate again: every row is computed under the mask and marked so,
        // and the verdict takes no pair's evidence from the masked lags.
        d.w->bsSkinButtonLabel67Click();
        QVERIFY(d.result().current());
        QVERIFY(d.result().enhanced.ran);
        for (int r = 1; r < d.result().run.corr_index; ++r) {
            QVERIFY(d.result().masked[static_cast<size_t>(r)]);
            const EnhancedPair& p = d.result().enhanced.pairs[static_cast<size_t>(r)];
            if (p.correlated) {
                const int k = d.result().run.runs[static_cast<size_t>(r)].peak_index;
                QVERIFY2(k < cs.mask_lo || k > cs.mask_hi, qPrintable(QString("pair %1").arg(r)));
            }
        }
        const Verdict& v = d.result().run.verdict;
        if (v.found)
            for (int r : v.leaks.front().supporting)
                QVERIFY2(r != 1, "the masked pair supports the verdict with its masked peak");
    }

    void pipe_zoom_off_keeps_the_clicked_marker() {
        Demo d;
        QVERIFY2(d.start(), qPrintable(d.demo.error()));
        d.demo.program_read_correlate();
        CorrelationPage* page = d.corr->page();
        page->open_pair(1, 2);
        page->zoom_rohr(); // on
        QVERIFY(page->pipe_zoomed());
        const int w = page->image5()->image().width();
        page->image5_press(Qt::LeftButton, w / 3);
        const int marked = d.corr->cs().marker_index;
        QVERIFY(marked != d.corr->cs().peak_index);
        page->zoom_rohr(); // off
        QVERIFY(!page->pipe_zoomed());
        QCOMPARE(d.corr->cs().marker_index, marked);
    }
};

QTEST_MAIN(ResultOwner)
#include "result_owner.moc"
