// The pipe page by its controls: inputs, hold-to-repeat, sections, units and
// leaving the page, on a group in memory.
#include "pipes/ui/pipe_page.h"
#include "unit/common/material_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace pelquor;

namespace {

// A page on a group of three loggers, with a new pipe 1 -> 2 open.
struct Fixture {
    GroupState g;
    PipeState pipes;
    Tmat_table table = test::small_material_table();
    UnitState units;
    LangTexts texts;
    ScriptedDialogs dialogs;
    Settings settings;
    // Declared after every state object it takes, so all of them are constructed first and outlive
    // the page.
    PipePage page{g, pipes, table, units, texts, dialogs, settings};
    // Incremented by hooks.save; tests compare it before and after a step to see whether the pipe
    // was written.
    int saves = 0;
    // Returned through work_area_height; the section cap depends on it, 600 allowing six and 601
    // ten in the section test.
    int height = 800;

    // These texts make the expected messages "invalid" and "range: 200 - 1400" exact strings.
    Fixture() {
        texts.set(text_length, "Length");
        texts.set(text_velocity, "Velocity");
        texts.set(text_diameter, "Diameter");
        texts.set(text_invalid_value, "invalid");
        texts.set(text_velocity_range, "range:");
        g.corr_log_set.count = 3;
        for (int i = 1; i <= 3; ++i)
            g.corr_log_set.corr_log[i].ID = 100 + i;
        page.hooks.save = [this] { ++saves; };
        page.work_area_height = [this] { return height; };
        page.resize(1100, 600);
        page.show();
        // The page is shown first so the isVisible checks on group boxes mean something.
        page.open_for_pair(1, 2, false);
    }
    template <class T> T* get(const QString& name) {
        T* w = page.findChild<T*>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    QLineEdit* field(const char* name, int k) { return get<QLineEdit>(name + QString::number(k)); }
    QToolButton* button(const char* name, int k) {
        return get<QToolButton>(name + QString::number(k));
    }
    // The pipe actual_pipe points to, which open_for_pair selects; a reopened pair gives its
    // stored pipe here.
    Ttotal_pipe& pipe() { return g.corr_log_set.pipes[g.corr_log_set.actual_pipe]; }
    // Types an answer into the input box a click on the field opens.
    void type(QLineEdit* f, const std::string& answer) {
        dialogs.inputs.push_back(answer);
        QTest::mouseClick(f, Qt::LeftButton);
    }
    // Each call toggles CB_k, so a second call unticks the hand velocity again.
    void hand_velocity(int k) {
        QTest::mouseClick(get<QCheckBox>(QString("CB_%1").arg(k)), Qt::LeftButton, {},
                          QPoint(5, 5));
    }
};

} // namespace

class PipesPage : public QObject {
    Q_OBJECT
  private slots:
    void velocity_down_accelerates_and_stops_above_the_limit() {
        Fixture f;
        f.hand_velocity(1);
        QVERIFY(f.field("vel_", 1)->isEnabled());
        f.type(f.field("vel_", 1), "210");
        QCOMPARE(f.pipe().pipe[1].vel, 210);
        QToolButton* down = f.button("PSB_dv", 1);
        QTest::mousePress(down, Qt::LeftButton);
        // The press itself applies the first step, 210 to 209, and starts inc_timer; the test then
        // calls inc_timerTimer directly instead of waiting on the timer.
        QVERIFY(f.page.inc_timer()->isActive());
        QStringList seen{f.field("vel_", 1)->text()};
        for (int t = 0; t < 4; ++t) {
            f.page.inc_timerTimer();
            seen << f.field("vel_", 1)->text();
        }
        // Steps grow 1, 2, 3 (210, 209, 207, 204); from 204 the value stays put, above the lower
        // limit of 200.
        QCOMPARE(seen, QStringList({"209", "207", "204", "204", "204"}));
        QTest::mouseRelease(down, Qt::LeftButton);
        QVERIFY(!f.page.inc_timer()->isActive());
        // The field's last value is the one stored in the pipe.
        QCOMPARE(f.pipe().pipe[1].vel, 204);
    }

    void length_up_accelerates() {
        Fixture f;
        f.type(f.field("E_l", 1), "10.0");
        // A typed "10.0" is shown as "10".
        QCOMPARE(f.field("E_l", 1)->text(), QString("10"));
        QToolButton* up = f.button("PSB_ul", 1);
        QTest::mousePress(up, Qt::LeftButton);
        QStringList seen{f.field("E_l", 1)->text()};
        for (int t = 0; t < 3; ++t) {
            f.page.inc_timerTimer();
            seen << f.field("E_l", 1)->text();
        }
        // Steps grow by 0.5 each repeat: 0.1, 0.6, 1.1, 1.6, giving 10.1, 10.7, 11.8 and 13.4.
        QCOMPARE(seen, QStringList({"10.1", "10.7", "11.8", "13.4"}));
        QTest::mouseRelease(up, Qt::LeftButton);
        QCOMPARE(f.pipe().pipe[1].length, 13.4f);
        // The label shows the whole pipe's length, here its only section.
        QCOMPARE(f.get<QLabel>("L_pipe_length")->text(), QString(": 13.4m"));
    }

    // Each repeat button starts inc_timer on press and stops it on release; hiding the page stops
    // it as well.
    void every_repeat_button_stops_the_timer_on_release() {
        Fixture f;
        f.hand_velocity(1);
        for (const char* name : {"PSB_ul", "PSB_dl", "PSB_uv", "PSB_dv"}) {
            QToolButton* b = f.button(name, 1);
            QTest::mousePress(b, Qt::LeftButton);
            QVERIFY2(f.page.inc_timer()->isActive(), name);
            QTest::mouseRelease(b, Qt::LeftButton);
            QVERIFY2(!f.page.inc_timer()->isActive(), name);
        }
        // Leaving the page while a button is held stops it too.
        QTest::mousePress(f.button("PSB_ul", 1), Qt::LeftButton);
        const float held = f.pipe().pipe[1].length;
        f.page.hide();
        QVERIFY(!f.page.inc_timer()->isActive());
        // The step applied on press has already reached the pipe before the page was hidden.
        QVERIFY(f.pipe().pipe[1].length > held); // the press step was read
    }

    void three_sections_of_700_leave_the_third_at_zero() {
        Fixture f;
        QTest::mouseClick(f.get<QPushButton>("B_add_section"), Qt::LeftButton);
        QTest::mouseClick(f.get<QPushButton>("B_add_section"), Qt::LeftButton);
        QCOMPARE(f.get<QLabel>("L_sections")->text(), QString(": 3"));
        for (int k = 1; k <= 3; ++k)
            f.type(f.field("E_l", k), "700");
        // The first two 700 m entries are taken; the third raises one "invalid" message and leaves
        // section 3 at 0, so the pipe stays at 1400.
        QCOMPARE(f.dialogs.texts("message"), std::vector<std::string>{"invalid"});
        QCOMPARE(f.field("E_l", 3)->text(), QString("0"));
        QCOMPARE(f.pipe().pipe[3].length, 0.0f);
        QCOMPARE(f.pipe().length, 1400.0f);
    }

    void velocity_limits_are_strict() {
        Fixture f;
        f.hand_velocity(1);
        f.type(f.field("vel_", 1), "1400");
        // Both limits are strict: 1400 is refused with a message and the pipe keeps its old
        // velocity, while 1399 is taken.
        QCOMPARE(f.dialogs.texts("message"), std::vector<std::string>{"range: 200 - 1400"});
        QVERIFY(f.pipe().pipe[1].vel != 1400);
        f.type(f.field("vel_", 1), "1399");
        QCOMPARE(f.pipe().pipe[1].vel, 1399);
        QCOMPARE(f.field("vel_", 1)->text(), QString("1399"));
        // A table section's velocity field takes no input.
        f.hand_velocity(1);
        // The second toggle unticks the box, and the disabled field opens no input box on a click.
        QVERIFY(!f.field("vel_", 1)->isEnabled());
        f.dialogs.log.clear();
        f.type(f.field("vel_", 1), "900");
        QVERIFY(f.dialogs.log.empty());
        // Unchecking shows the table choice again; the pipe changes with the next edit.
        QCOMPARE(f.field("vel_", 1)->text(), QString("1300"));
        QCOMPARE(f.pipe().pipe[1].vel, 1399);
    }

    void work_area_of_600_pixels_allows_six_sections() {
        struct Case {
            int height, sections;
        } cases[] = {{600, 6}, {601, 10}};
        for (const auto& c : cases) {
            Fixture f;
            f.height = c.height;
            for (int i = 0; i < 12; ++i)
                QTest::mouseClick(f.get<QPushButton>("B_add_section"), Qt::LeftButton);
            QCOMPARE(f.pipe().sections, c.sections);
            for (int k = 1; k <= max_sections; ++k)
                QCOMPARE(f.get<QGroupBox>(QString("GroupBox%1").arg(k))->isVisible(),
                         k <= c.sections);
            QTest::mouseClick(f.get<QPushButton>("B_remove_section"), Qt::LeftButton);
            QCOMPARE(f.pipe().sections, c.sections - 1);
        }
    }

    void lists_filled_from_code_write_nothing() {
        Fixture f;
        QComboBox* m = f.get<QComboBox>("CB_m1");
        f.type(f.field("E_l", 1), "250");
        const Ttotal_pipe before = f.pipe();
        const int saves = f.saves;
        // setCurrentIndex, clear, addItems and set_units all change the list from code, so none of
        // them may save or touch the stored material.
        m->setCurrentIndex(1);
        m->clear();
        m->addItems({"X", "Y"});
        f.page.set_units();
        QCOMPARE(f.saves, saves);
        QCOMPARE(f.pipe().pipe[1].material, before.pipe[1].material);
        QCOMPARE(f.pipe().pipe[1].length, 250.0f);
        QCOMPARE(m->currentText(), QString("Steel")); // shown as stored again
        // The user's choice is written.
        emit m->activated(1);
        QCOMPARE(f.pipe().pipe[1].material, std::string("PE"));
        QCOMPARE(f.pipe().pipe[1].vel, 400);
        QCOMPARE(f.get<QComboBox>("CB_d1")->currentText(), QString("110"));
        QVERIFY(f.saves > saves);
    }

    void imperial_round_trip_keeps_the_pipe() {
        Fixture f;
        f.g.corr_log_set.corr_log[1].latitude = "51.0";
        f.g.corr_log_set.corr_log[1].longitude = "7.0";
        f.g.corr_log_set.corr_log[3].latitude = "51.001";
        f.g.corr_log_set.corr_log[3].longitude = "7.0";
        f.hand_velocity(1);
        f.type(f.field("vel_", 1), "1200");
        f.type(f.field("E_l", 1), "1500");
        const Ttotal_pipe metric = f.pipe();

        // Switching to unit 1 relabels lengths and velocities in feet.
        f.settings.m_unit = 1;
        apply_unit_texts(f.units, 1);
        f.page.set_units();
        QCOMPARE(f.get<QLabel>("label15")->text(), QString("Length [ft]"));
        QCOMPARE(f.get<QLabel>("label15_2")->text(), QString("Length [ft]"));
        QCOMPARE(f.get<QLabel>("vel")->text(), QString("Velocity [ft/s]"));
        QCOMPARE(f.field("E_l", 1)->text(), QString("1500.0"));
        // Feet up to 6000, and a new pipe's length from positions in feet.
        f.type(f.field("E_l", 1), "5000");
        QCOMPARE(f.pipe().pipe[1].length, 5000.0f);
        f.type(f.field("E_l", 1), "1500");
        // The new pair's length is worked out from the positions set above: 365.0 ft, 111.24 m;
        // reopening 1 -> 2 brings back the edited pipe.
        QVERIFY(f.page.open_for_pair(1, 3, false));
        QCOMPARE(f.field("E_l", 1)->text(), QString("365.0")); // 111.24 m
        QVERIFY(f.page.open_for_pair(1, 2, false));

        // Back in metres, the total length, section length, velocity and hand flag all match the
        // values from before the switch.
        f.settings.m_unit = 0;
        apply_unit_texts(f.units, 0);
        f.page.set_units();
        QCOMPARE(f.get<QLabel>("label15")->text(), QString("Length [m]"));
        const Ttotal_pipe& back = f.pipe();
        QCOMPARE(back.length, metric.length);
        QCOMPARE(back.pipe[1].length, metric.pipe[1].length);
        QCOMPARE(back.pipe[1].vel, metric.pipe[1].vel);
        QCOMPARE(back.pipe[1].man, metric.pipe[1].man);
    }

    void ok_leaves_with_the_pipe_window() {
        Fixture f;
        std::vector<bool> ribbon;
        ViewWindow view;
        int left = -1;
        f.page.hooks.ribbon_enabled = [&](bool on) { ribbon.push_back(on); };
        f.page.hooks.set_view = [&](const ViewWindow& v) { view = v; };
        f.page.hooks.leave = [&](bool to_map) { left = to_map; };
        // The true given here comes back as leave's argument, so left becomes 1.
        QVERIFY(f.page.open_for_pair(2, 3, true));
        f.hand_velocity(1);
        f.type(f.field("vel_", 1), "1000"); // 100 m at 1000 m/s
        QTest::mouseClick(f.get<QPushButton>("B_pipe_ok"), Qt::LeftButton);
        // The ribbon is disabled when the page opens and enabled again on OK.
        QCOMPARE(ribbon, (std::vector<bool>{false, true}));
        QCOMPARE(left, 1);
        QCOMPARE(view.left, 7536 - 131);
        QCOMPARE(view.right, 7536 + 1311 + 131);
        // OK marks the pipe as valid in the shared PipeState.
        QVERIFY(f.pipes.pipe_valid);
        // Edits after leaving write nothing.
        const int saves = f.saves;
        // Once the page has been left, a user's activation no longer saves.
        emit f.get<QComboBox>("CB_m1")->activated(1);
        QCOMPARE(f.saves, saves);
    }
};

QTEST_MAIN(PipesPage)
#include "pipes_page.moc"
