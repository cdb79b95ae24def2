// The enhanced analysis in the window: the pair grid runs it when the group
// chose it, the open pair shows its confidence and uncertainty beside the
// distances and its band on the pipe strip, and the report gets its line.
#include "analysis/enhanced_run.h"
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/pair_grid.h"
#include "pipes/ui/pipe_strip.h"
#include "unit/allpairs/synthetic_group.h"

#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace pelquor;

namespace {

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
    TextProgress progress;
    std::unique_ptr<CorrelationContext> ctx;
    std::unique_ptr<CorrelationPage> page;
    std::unique_ptr<PairGrid> grid;

    Fixture() {
        // Loggers 1 and 2 on a 100 m pipe at 1000 m/s, the leak 30 m from 1.
        const std::string folder = dir.path().toStdString() + "/site/";
        synth::Group sg;
        sg.loggers = {{4101, "L1", 197}, {4102, "L2", 459}};
        sg.pipes = {{1, 2, {{100, 1000}}}};
        synth::write_group(folder, sg, 5);
        if (load_logger_set(g, dir.path().toStdString() + "/", "site") != LoadResult::loaded)
            qFatal("the synthetic group did not load");
        ctx = std::unique_ptr<CorrelationContext>(new CorrelationContext{
            g, cs, pipes, result, run, units, texts, colors, mat, dialogs, progress});
        ctx->group_folder = [folder] { return folder; };
        ctx->tolerance = [] { return 10; };
        page = std::make_unique<CorrelationPage>(*ctx);
        page->resize(800, 760);
        page->show();
        grid = std::make_unique<PairGrid>(*ctx, *page);
        grid->correlations_box()->resize(300, 600);
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    QLabel* label(const char* name) const { return page->findChild<QLabel*>(name); }
};

} // namespace

class EnhancedPage : public QObject {
    Q_OBJECT
  private slots:
    void grid_runs_the_chosen_method() {
        Fixture f;
        f.grid->correlate_all();
        QVERIFY(!f.ctx->result.enhanced.ran);
        set_method_item(f.g.corr_log_set, 2);
        f.grid->correlate_all();
        QVERIFY(f.ctx->result.enhanced.ran);
        QCOMPARE(f.g.corr_comb[1].qf, 3);
        QCOMPARE(f.run.runs[1].peak_index, 8192 - (459 - 197));
        QVERIFY(f.ctx->result.enhanced.pairs[1].uncertainty > 0);
        QCOMPARE(f.g.corr_log_set.c_mode, 1); // ABC stays behind it
    }

    void open_pair_shows_confidence_band_and_report_line() {
        Fixture f;
        set_method_item(f.g.corr_log_set, 2);
        f.page->open_pair(1, 2, false);
        QLabel* conf = f.label("L_confidence");
        QVERIFY(conf && conf->isVisible());
        QVERIFY(conf->text().contains("ML"));
        QVERIFY(conf->text().contains(QString::fromUtf8("±")));
        QVERIFY(f.page->strip()->uncertainty_shown());
        QCOMPARE(f.cs.peak_index, 8192 - (459 - 197));
        // The leak marker is green: the confidence class, not q.
        QVERIFY(f.ctx->enhanced_pair.confidence_class == 3);
        QCOMPARE(QString::fromStdString(f.page->snapshot().analysis_note), conf->text());

        // Back to ABC: no confidence, no band, no report line.
        set_method_item(f.g.corr_log_set, 1);
        f.page->open_pair(1, 2, false);
        QVERIFY(!conf->isVisible());
        QVERIFY(!f.page->strip()->uncertainty_shown());
        QVERIFY(f.page->snapshot().analysis_note.empty());
    }
};

QTEST_MAIN(EnhancedPage)
#include "enhanced_page.moc"
