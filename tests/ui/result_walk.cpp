// A seeded random walk over what a crew does on the demo site, through the
// window: load one of two groups, edit a section's velocity or length, change
// the method, set or clear a mask, switch units, Correlate, Highlight, open a
// pair, print. After every step every number shown (results rows, the
// verdict line, the map's results panel, the correlation page's distances and
// note, the report's text, the command line's JSON) equals what the core
// computes afresh from the group's current inputs, or is visibly marked
// outdated. A failure prints its seed and steps.
//
// PELQUOR_WALK_SEEDS (default "1,2,3") and PELQUOR_WALK_STEPS (default 100)
// set the walk; scripts/result_walk.sh runs many seeds.
#include "analysis/enhanced_run.h"
#include "analysis/run_result.h"
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/pair_grid.h"
#include "analysis/ui/plot_image.h"
#include "analysis/verdict.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/map_wiring.h"
#include "app/report_wiring.h"
#include "app/wiring.h"
#include "base/files.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "groups/group_file.h"
#include "groups/ui/group_page.h"
#include "map/ui/map_page.h"
#include "report/ui/tf_printer.h"
#include "ui/support/demo_window.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <map>
#include <random>

using namespace pelquor;

namespace {

// Shorthand for converting std::string to QString.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// What the core computes afresh from the inputs in force.
struct Fresh {
    // What a fresh run over all pairs shows: the list's row texts and, at the same positions,
    // their result numbers, the verdict text, and copies of corr_comb from index 0 up to
    // corr_index, at most max_pairs + 1 entries.
    std::vector<std::string> rows; // results list rows, as the list orders them
    std::vector<int> row_results;
    std::string verdict;
    std::vector<Tcorr_comb> comb; // by result number
    std::vector<int> qf;
};

// One pair correlated from scratch; note stays empty unless the group uses the enhanced method and
// the pair correlated.
struct FreshPair {
    bool correlated = false;
    std::string dist_a, dist_b, note;
};

// Drives the demo window through random crew actions and checks every shown number after each one.
// start must succeed before step is called; each step appends to steps_, performs one action, then
// runs verify, which compares against fresh runs cached in fresh_cache_.
class Walk {
  public:
    // The seed feeds the generator and is kept for the failure message.
    explicit Walk(unsigned seed) : rng_(seed), seed_(seed) {}

    // Starts the demo, reads and correlates so the walk begins with a current result, then copies
    // the demo group to "Other" with section 1 of pipe 1 at velocity 1150 and saves it. Any
    // failure, including a map that does not open, returns false.
    bool start() {
        if (!demo_.start())
            return false;
        w_ = &demo_.window();
        corr_ = demo_.wiring().correlation();
        demo_.program_read_correlate();
        // The second group: the same recordings, another velocity on the main.
        const std::string from = folder("Pelquor/Demo");
        const std::string to = folder("Pelquor/Other");
        if (!copy_folder(from, to))
            return false;
        GroupState g;
        if (pelquor::load_logger_set(g, data(), "Pelquor/Other") != LoadResult::loaded)
            return false;
        g.corr_log_set.pipes[1].pipe[1].vel = 1150;
        g.corr_log_set.pipes[1].pipe[1].man = true;
        std::string error;
        if (corr_log_set_save_ini(g, data(), &error) != SaveResult::written)
            return false;
        map_ = demo_.open_blank_map();
        return map_ != nullptr;
    }

    // One step; false with why() when a number outlived its inputs.
    bool step(int n) {
        // One draw in 0..99 picks the action; the thresholds give loading 8 %, pipe edit 14 %,
        // method 10 %, mask 10 %, units 6 %, Correlate 14 %, Highlight 10 %, opening a pair 16 %
        // and printing 12 %.
        const int action = std::uniform_int_distribution<int>(0, 99)(rng_);
        if (action < 8)
            load_group();
        else if (action < 22)
            edit_pipe();
        else if (action < 32)
            choose_method();
        else if (action < 42)
            mask();
        else if (action < 48)
            units();
        else if (action < 62)
            correlate();
        else if (action < 72)
            highlight();
        else if (action < 88)
            open_pair();
        else
            print();
        // Lets queued events run so the window has finished updating before verify reads it.
        QTest::qWait(1); // the check after a user action
        QCoreApplication::processEvents();
        if (!verify()) {
            // The seed, the step number, the failing step and the whole list of steps, enough to
            // replay the walk.
            why_ = QString("seed %1, step %2 (%3): %4\nsteps:\n%5")
                       .arg(seed_)
                       .arg(n)
                       .arg(steps_.last(), why_, steps_.join("\n"));
            return false;
        }
        return true;
    }
    const QString& why() const { return why_; }

  private:
    test::DemoWindow demo_;
    TForm1* w_ = nullptr;
    CorrelationWiring* corr_ = nullptr;
    MapPage* map_ = nullptr;
    // A seed always draws the same action sequence, so a failing seed can be run again.
    std::mt19937 rng_;
    unsigned seed_;
    QStringList steps_;
    QString why_;
    // Keyed by the concatenated input strings, so checks made while the inputs stay the same reuse
    // one fresh run.
    std::map<std::string, Fresh> fresh_cache_;
    // Counts print actions; prints 1, 4, 7 and so on are also checked as PDF.
    int prints_ = 0;

    template <class T> T* get(const QString& name) { return w_->findChild<T*>(name); }
    // Both bounds are inclusive.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    std::string data() { return w_->state().settings.data_dir; }
    std::string folder(const std::string& tree) { return group_folder(data(), tree); }
    GroupState& g() { return w_->state().group; }
    RunResult& result() { return corr_->result(); }
    // Stores the reason and returns false, so a check can end with return fail(...).
    bool fail(const QString& why) {
        why_ = why;
        return false;
    }

    // ------------------------------------------------------------ actions

    void load_group() {
        const std::string node = pick(0, 1) ? "Other" : "Demo";
        steps_ << qs("load " + node);
        auto* page = demo_.wiring().group_page();
        page->setup_tree_structure();
        page->recall_last_node(node);
    }

    // Picks a pipe and a section, then a new length of 40..200 with a third of the chance,
    // otherwise a velocity of 900..1400 in steps of 100 (pick 12 gives 1200). The pipe page is
    // opened through the pair; if it does not come up, nothing is edited.
    void edit_pipe() {
        const Tcorr_log_set& s = g().corr_log_set;
        if (s.pipes_count < 1)
            return;
        const int p = pick(1, s.pipes_count);
        const Ttotal_pipe& pipe = s.pipes[static_cast<size_t>(p)];
        // With no sections the range collapses to section 1 instead of an empty range.
        const int sec = pick(1, std::max(1, pipe.sections));
        const bool length = pick(0, 2) == 0;
        const int value = length ? pick(40, 200) : pick(9, 14) * 100;
        steps_ << QString("edit pipe %1-%2 section %3 %4 %5")
                      .arg(s.corr_log[pipe.log1].ID)
                      .arg(s.corr_log[pipe.log2].ID)
                      .arg(sec)
                      .arg(length ? "length" : "velocity")
                      .arg(value);
        corr_->page()->open_pair(pipe.log1, pipe.log2, false);
        w_->bsSkinButtonLabel21Click();
        if (w_->current_work_page() != page_pipe)
            return;
        if (length) {
            // The value is queued as the dialog's answer before the click that opens the field's
            // dialog.
            demo_.dialogs.inputs.push_back(std::to_string(value));
            QTest::mouseClick(get<QLineEdit>(QString("E_l%1").arg(sec)), Qt::LeftButton);
        } else {
            // A velocity is only typed once its by-hand box is checked.
            auto* by_hand = get<QCheckBox>(QString("CB_%1").arg(sec));
            if (by_hand && !by_hand->isChecked())
                QTest::mouseClick(by_hand, Qt::LeftButton, {}, QPoint(5, 5));
            demo_.dialogs.inputs.push_back(std::to_string(value));
            QTest::mouseClick(get<QLineEdit>(QString("vel_%1").arg(sec)), Qt::LeftButton);
        }
        // Drops any answer the click left unused, so it cannot feed a later dialog such as the one
        // behind OK.
        demo_.dialogs.inputs.clear();
        QTest::mouseClick(get<QWidget>("B_pipe_ok"), Qt::LeftButton);
    }

    void choose_method() {
        const int item = pick(0, 2);
        // Button 0 is MBC, 1 ABC and 2 Enhanced, clicked at (5, 5) as a crew would.
        steps_ << QString("method %1").arg(item == 0 ? "MBC" : item == 1 ? "ABC" : "Enhanced");
        QTest::mouseClick(static_cast<QWidget*>(get<RadioGroup>("bsSkinRadioGroup3")->button(item)),
                          Qt::LeftButton, {}, QPoint(5, 5));
    }

    void mask() {
        CorrelationPage* page = corr_->page();
        // A mask needs an open pair that has correlated; otherwise the step is logged and does
        // nothing.
        if (page->open_a() == 0 || !corr_->cs().correlated) {
            steps_ << "mask (no pair)";
            return;
        }
        w_->show_analysis_tab();
        w_->show_work_page(page_correlation);
        const int wd = page->image5()->image().width();
        // x1 lies in 0..wd-2 and x2 from x1+1 to a quarter of the width further, clipped to the
        // last column; with wd 800 and x1 100, x2 falls in 101..300.
        const int x1 = pick(0, wd - 2), x2 = pick(x1 + 1, std::min(wd - 1, x1 + wd / 4));
        steps_ << QString("mask %1..%2 of %3").arg(x1).arg(x2).arg(wd);
        page->image5_press(Qt::RightButton, x1);
        page->image5_release(Qt::RightButton, x2);
    }

    // Button 1 is imperial and 0 metric; without the radio group the step only logs.
    void units() {
        const int item = pick(0, 1);
        steps_ << QString("units %1").arg(item ? "imperial" : "metric");
        if (auto* rg = get<RadioGroup>("bsSkinRadioGroup1"))
            QTest::mouseClick(static_cast<QWidget*>(rg->button(item)), Qt::LeftButton, {},
                              QPoint(5, 5));
    }

    void correlate() {
        steps_ << "correlate";
        w_->bsSkinButtonLabel67Click();
    }

    void highlight() {
        steps_ << "highlight";
        w_->ribbon()->set_current_index(tab_map);
        auto* b = get<QToolButton>("bsSkinButtonLabel5");
        // An open panel is closed first, so every Highlight step ends with an opening.
        if (map_->results_panel()->isVisible())
            b->click(); // close, then open again
        b->click();
    }

    // Only rows whose button is enabled and whose parent is not hidden can be opened; with none,
    // the step only logs.
    void open_pair() {
        std::vector<int> rows;
        for (int k = 1; k <= max_pairs; ++k)
            if (auto* b = get<QToolButton>(QString("BL_corr%1").arg(k));
                b && !b->parentWidget()->isHidden() && b->isEnabled())
                rows.push_back(k);
        if (rows.empty()) {
            steps_ << "open pair (no rows)";
            return;
        }
        const int k = rows[static_cast<size_t>(pick(0, static_cast<int>(rows.size()) - 1))];
        steps_ << QString("open pair of row %1").arg(k);
        get<QToolButton>(QString("BL_corr%1").arg(k))->click();
    }

    // The dialog log is cleared so that verify_report sees only what this print logged.
    void print() {
        steps_ << "print";
        demo_.dialogs.log.clear();
        w_->show_analysis_tab();
        w_->show_work_page(page_correlation);
        w_->hooks().print_corr();
        ++prints_;
    }

    // ------------------------------------------------------- fresh results

    RunEnv env_for(GroupState& gg, CorrelationState& cs, PipeState& p, AllPairsState& run) {
        const ShellState& st = w_->state();
        p.tolerance = st.settings.tolerance;
        return RunEnv{gg,
                      cs,
                      p,
                      run,
                      st.units,
                      st.texts,
                      folder(gg.corr_log_set.tree_path),
                      st.settings.m_unit == 1};
    }

    // Fresh working arrays with the window's filter kind and mask.
    std::unique_ptr<CorrelationState> fresh_cs() {
        auto cs = std::make_unique<CorrelationState>();
        cs->filter_kind = corr_->cs().filter_kind;
        cs->mask_on = corr_->cs().mask_on;
        cs->mask_lo = corr_->cs().mask_lo;
        cs->mask_hi = corr_->cs().mask_hi;
        return cs;
    }

    // Correlates every pair afresh on a copy of the group, with the enhanced run when c_enhanced
    // is 1 and the all-block run otherwise, judges the site under the window's mask, then records
    // the list rows, the verdict text and corr_comb.
    const Fresh& fresh_run() {
        const ResultInputs in = corr_->context().inputs_now();
        const std::string key =
            in.group + in.pipes + in.method + in.band + in.mask + in.units + in.recordings;
        if (auto it = fresh_cache_.find(key); it != fresh_cache_.end())
            return it->second;
        // A copy, so the window's own group is never touched by the fresh run.
        GroupState gg = g();
        auto cs = fresh_cs();
        PipeState p;
        RunResult r;
        RunEnv env = env_for(gg, *cs, p, r.run);
        // Correlations are reset before the run so that nothing from the copied group carries
        // over.
        reset_correlations(gg);
        if (gg.corr_log_set.c_enhanced == 1)
            correlate_all_enhanced(env, enhanced_options_of(gg), r.enhanced);
        else
            corr_allblock_loggers(env);
        VerdictOptions vo;
        vo.mask_on = cs->mask_on;
        vo.mask_lo = cs->mask_lo;
        vo.mask_hi = cs->mask_hi;
        judge_site(gg, r.run, vo);
        Fresh f;
        for (const ResultRow& row :
             setup_EP_corr_results(gg, r.run.corr_index, &r.run, &w_->state().texts)) {
            f.rows.push_back(row.text);
            f.row_results.push_back(row.result);
        }
        f.verdict =
            verdict_text(gg, r.run.verdict, w_->state().texts, w_->state().units.unit_length);
        for (int k = 0; k < r.run.corr_index && k <= max_pairs; ++k)
            f.comb.push_back(gg.corr_comb[static_cast<size_t>(k)]);
        // std::map keeps references to its elements valid across later inserts, so callers may
        // keep the returned reference.
        return fresh_cache_.emplace(key, std::move(f)).first->second;
    }

    // Correlates one pair from scratch, runs the enhanced pair too when that method is chosen,
    // then pair_position turns the peak into the two distance texts.
    FreshPair fresh_pair(int a, int b) {
        GroupState gg = g();
        auto cs = fresh_cs();
        PipeState p;
        AllPairsState run;
        RunEnv env = env_for(gg, *cs, p, run);
        FreshPair f;
        correlate2loggers(env, a, b);
        EnhancedPair e;
        if (gg.corr_log_set.c_enhanced == 1)
            e = correlate_pair_enhanced(env, a, b, enhanced_options_of(gg));
        pair_position(env);
        f.correlated = cs->correlated;
        f.dist_a = p.dist_a_text;
        f.dist_b = p.dist_b_text;
        if (gg.corr_log_set.c_enhanced == 1 && cs->correlated)
            f.note = enhanced_note(e, w_->state().texts, w_->state().units.unit_length);
        return f;
    }

    // ------------------------------------------------------------- checks

    bool verify() {
        // The check after a user action has run: the status follows the inputs.
        const ResultInputs now = corr_->context().inputs_now();
        // A result that claims to be current must have been made from exactly the inputs now in
        // force.
        if (result().current() && !(result().made_from() == now))
            return fail("a result of other inputs claims to be current");
        // The checks run in order and stop at the first failure, whose message is kept.
        return verify_results() && verify_map() && verify_page() && verify_report() && verify_cli();
    }

    // Labels are taken when their parent is not hidden. With no result nothing may show; an
    // outdated one needs its bar with text, and greyed rows, judged by SL_1; a current one needs
    // no bar, as many rows as afresh, and the same verdict.
    bool verify_results() {
        // What the list shows when the crew looks at it: the rows and lines
        // it did not hide.
        QStringList shown;
        for (int k = 1; k <= max_pairs; ++k)
            if (auto* l = get<QLabel>(QString("SL_%1").arg(k)); l && !l->parentWidget()->isHidden())
                shown << l->text();
        auto* verdict = get<QLabel>("L_verdict");
        auto* outdated = get<QLabel>("L_outdated");
        auto* bar = get<QWidget>("P_outdated");
        const auto showing = [](QWidget* w) { return !w->isHidden(); };
        switch (result().status()) {
        case ResultStatus::none:
            if (!shown.isEmpty())
                return fail("rows shown without a result: " + shown.join(" | "));
            if (showing(verdict))
                return fail("a verdict shown without a result: " + verdict->text());
            return true;
        case ResultStatus::outdated:
            if (!showing(bar) || outdated->text().isEmpty())
                return fail("an outdated result is not marked");
            if (!shown.isEmpty() && get<QLabel>("SL_1")->isEnabled())
                return fail("the rows of an outdated result are not greyed");
            return true;
        case ResultStatus::current:
            break;
        }
        if (showing(bar))
            return fail("a current result marked outdated: " + outdated->text());
        const Fresh& f = fresh_run();
        if (shown.size() != static_cast<int>(f.rows.size()))
            return fail(QString("%1 rows shown, %2 afresh").arg(shown.size()).arg(f.rows.size()));
        for (int i = 0; i < shown.size(); ++i)
            if (!shown[i].startsWith(qs(f.rows[static_cast<size_t>(i)])))
                return fail("row " + QString::number(i + 1) + " shows '" + shown[i] +
                            "', afresh '" + qs(f.rows[static_cast<size_t>(i)]) + "'");
        // A hidden verdict counts as empty, so it matches only an empty fresh verdict.
        const QString v = showing(verdict) ? verdict->text() : QString();
        if (v != qs(f.verdict))
            return fail("verdict line '" + v + "', afresh '" + qs(f.verdict) + "'");
        return true;
    }

    // Only checked while the panel is shown. An outdated result needs its marker and a disabled
    // first row; with no result no rows; a current one must match the fresh rows and verdict
    // exactly, read from tooltips.
    bool verify_map() {
        if (map_->results_panel()->isHidden())
            return true;
        QStringList shown;
        for (int k = 1; k <= max_pairs; ++k)
            if (auto* b = get<QToolButton>(QString("BL_map_result%1").arg(k)); b && !b->isHidden())
                shown << b->toolTip();
        auto* old = get<QLabel>("L_map_outdated");
        if (result().outdated()) {
            if (old->isHidden())
                return fail("the map's panel does not mark the outdated result");
            if (!shown.isEmpty() && get<QToolButton>("BL_map_result1")->isEnabled())
                return fail("the map's rows of an outdated result are not greyed");
            return true;
        }
        if (result().status() == ResultStatus::none) {
            if (!shown.isEmpty())
                return fail("the map shows rows without a result");
            return true;
        }
        const Fresh& f = fresh_run();
        if (shown.size() != static_cast<int>(f.rows.size()))
            return fail(QString("map: %1 rows, %2 afresh").arg(shown.size()).arg(f.rows.size()));
        for (int i = 0; i < shown.size(); ++i)
            if (shown[i] != qs(f.rows[static_cast<size_t>(i)]))
                return fail("map row " + QString::number(i + 1) + " '" + shown[i] + "', afresh '" +
                            qs(f.rows[static_cast<size_t>(i)]) + "'");
        auto* mv = get<QLabel>("L_map_verdict");
        const QString v = !mv->isHidden() ? mv->toolTip() : QString();
        if (v != qs(f.verdict))
            return fail("map verdict '" + v + "', afresh '" + qs(f.verdict) + "'");
        return true;
    }

    // Only checked while a pair is open; an outdated pair only has to be marked. Otherwise the
    // pair is correlated afresh and compared on correlated, on the distances when shown, and on
    // the note.
    bool verify_page() {
        CorrelationPage* page = corr_->page();
        const CorrelationSnapshot s = page->snapshot();
        if (!s.pair_open)
            return true;
        if (result().pair_outdated()) {
            if (get<QLabel>("L_pair_outdated")->isHidden())
                return fail("the page's outdated pair is not marked");
            return true;
        }
        const FreshPair f = fresh_pair(page->open_a(), page->open_b());
        if (f.correlated != s.correlated)
            return fail("the page's pair correlated differs afresh");
        if (!s.correlated)
            return true;
        if (s.distances_shown && (s.dist_a_text != f.dist_a || s.dist_b_text != f.dist_b))
            return fail(qs("page distances " + s.dist_a_text + " / " + s.dist_b_text + ", afresh " +
                           f.dist_a + " / " + f.dist_b));
        if (s.analysis_note != f.note)
            return fail(qs("page note '" + s.analysis_note + "', afresh '" + f.note + "'"));
        return true;
    }

    // A refused report may hold no leak text and no distance, and a print just made must have
    // ended with an error. Otherwise its verdict must fit the status: equal afresh when current,
    // no leak or pairs when outdated, empty with no result.
    bool verify_report() {
        auto* rw = w_->findChild<ReportWiring*>();
        const ReportData d = rw->collect();
        const QString why = rw->refusal();
        // Only true when the step just taken was a print.
        const bool printed = !steps_.isEmpty() && steps_.last() == "print";
        if (!why.isEmpty()) {
            if (d.verdict.contains("Leak on") || !d.dist_a.isEmpty())
                return fail("an outdated report keeps numbers: " + d.verdict + " " + d.dist_a);
            if (printed && (demo_.dialogs.log.empty() || demo_.dialogs.log.back().kind != "error"))
                return fail("printing an outdated result was not refused");
            return true;
        }
        if (result().current()) {
            const Fresh& f = fresh_run();
            if (d.verdict != qs(f.verdict))
                return fail("report verdict '" + d.verdict + "', afresh '" + qs(f.verdict) + "'");
        } else if (result().outdated()) {
            if (d.verdict.contains("Leak on") || !d.verdict_pairs.isEmpty())
                return fail("the report prints an outdated verdict: " + d.verdict);
        } else if (!d.verdict.isEmpty()) {
            return fail("report verdict without a result: " + d.verdict);
        }
        // prints_ % 3 is 1 on prints 1, 4, 7 and so on; other prints skip the PDF.
        if (!printed || prints_ % 3 != 1)
            return true;
        // Every third print goes to paper: the PDF's text carries the same numbers.
        const QString pdf = demo_.home() + "/walk.pdf";
        if (!rw->window()->save_pdf(pdf.toStdString()))
            return fail("the report could not be saved as PDF");
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        p.waitForFinished(30000);
        // Whitespace is collapsed, and below spaces are removed on both sides, so line breaks and
        // layout spacing in the PDF do not matter; the first 30 characters of the verdict must be
        // found.
        QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
        rw->window()->hide();
        const QString verdict = d.verdict.simplified();
        if (!verdict.isEmpty() && !text.remove(' ').contains(QString(verdict).remove(' ').left(30)))
            return fail("the PDF lacks the verdict '" + verdict + "'");
        return true;
    }

    // Runs only right after a Correlate step with a current result, no mask, metric units and the
    // band-pass filter, the case in which the command line reads the same inputs as the window.
    bool verify_cli() {
        // The command line reads the same saved inputs: compare when the
        // window's own inputs (mask, units) do not differ from a fresh load.
        if (steps_.isEmpty() || steps_.last() != "correlate" || !result().current() ||
            corr_->cs().mask_on || w_->state().settings.m_unit != 0 ||
            corr_->cs().filter_kind != FilterKind::bandpass)
            return true;
        QStringList args{"correlate", qs(folder(g().corr_log_set.tree_path)), "--home",
                         demo_.home()};
        if (g().corr_log_set.c_enhanced == 1)
            args << "--enhanced";
        QProcess p;
        p.start(demo_.bin() + "/pelquor-cli", args);
        // Waits up to two minutes for the command line to finish.
        p.waitForFinished(120000);
        if (p.exitCode() != 0)
            return fail("pelquor-cli correlate failed: " +
                        QString::fromUtf8(p.readAllStandardError()));
        const QJsonObject j = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        const QJsonArray pairs = j["pairs"].toArray();
        const Fresh& f = fresh_run();
        // f.comb includes index 0, so it holds one entry more than the pairs the command line
        // lists.
        if (pairs.size() + 1 != static_cast<int>(f.comb.size()))
            return fail(
                QString("cli: %1 pairs, %2 afresh").arg(pairs.size()).arg(f.comb.size() - 1));
        for (const QJsonValue& v : pairs) {
            const QJsonObject o = v.toObject();
            // Each pair's index selects the fresh entry, compared on distance_a_string and qf.
            const int r = o["index"].toInt();
            const Tcorr_comb& c = f.comb[static_cast<size_t>(r)];
            if (o["distance_a_string"].toString() != qs(c.distance_a_string) ||
                o["qf"].toInt() != c.qf)
                return fail(QString("cli pair %1: %2 (qf %3), afresh %4 (qf %5)")
                                .arg(r)
                                .arg(o["distance_a_string"].toString())
                                .arg(o["qf"].toInt())
                                .arg(qs(c.distance_a_string))
                                .arg(c.qf));
        }
        return true;
    }
};

// Splits the comma list and keeps only entries that parse as unsigned numbers: "4,x,9" gives 4 and
// 9. The comma operator parses first, then tests ok.
QList<unsigned> seeds() {
    QList<unsigned> out;
    for (const QString& s : qEnvironmentVariable("PELQUOR_WALK_SEEDS", "1,2,3").split(','))
        if (bool ok = false; s.toUInt(&ok), ok)
            out << s.toUInt();
    return out;
}

} // namespace

// Data-driven: one test row per seed, each a separate walk on a fresh demo window.
class ResultWalk : public QObject {
    Q_OBJECT
  private slots:
    void every_number_follows_its_inputs_data() {
        QTest::addColumn<unsigned>("seed");
        for (unsigned s : seeds())
            QTest::newRow(qPrintable(QString("seed %1").arg(s))) << s;
    }
    void every_number_follows_its_inputs() {
        QFETCH(unsigned, seed);
        // An unset, zero or negative step count gives 100 steps.
        const int steps = qEnvironmentVariableIntValue("PELQUOR_WALK_STEPS") > 0
                              ? qEnvironmentVariableIntValue("PELQUOR_WALK_STEPS")
                              : 100;
        Walk walk(seed);
        QVERIFY(walk.start());
        // QVERIFY2 returns at the first failing step, printing the seed and steps from why().
        for (int n = 1; n <= steps; ++n)
            QVERIFY2(walk.step(n), qPrintable(walk.why()));
    }
};

QTEST_MAIN(ResultWalk)
#include "result_walk.moc"
