// Input dialog, yes/no form, progress pop-up and start form.
#include "app/main_window.h"
#include "app/startbild.h"
#include "base/files.h"
#include "base/ui/input_dialog.h"
#include "base/ui/popup.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace pelquor;

// Each slot builds its own dialog; only start_form needs a started main window.
class ShellDialogs : public QObject {
    Q_OBJECT
  private slots:
    // Each row gives the input format, the keys typed and the text that must remain: integer keeps
    // digits only, float also keeps comma and point, and any other format keeps everything.
    void input_key_filter_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("integer refuses comma") << "integer"
                                               << "1,5"
                                               << "15";
        QTest::newRow("integer refuses point and letters") << "integer"
                                                           << "2.a7-"
                                                           << "27";
        QTest::newRow("float takes comma and point") << "float"
                                                     << "1,5.2x"
                                                     << "1,5.2";
        QTest::newRow("other formats take all") << "text"
                                                << "ab,1"
                                                << "ab,1";
    }
    // After the typed keys, Backspace must still remove the last kept character, so the filter
    // lets editing keys through.
    void input_key_filter() {
        QFETCH(QString, format);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        TF_input d;
        // Sets the label, the starting text and the format that selects the key filter.
        d.prepare("label", "", format);
        QTest::keyClicks(d.Edit1, typed);
        QCOMPARE(d.Edit1->text(), kept);
        QTest::keyClick(d.Edit1, Qt::Key_Backspace);
        QCOMPARE(d.Edit1->text(), kept.left(kept.size() - 1));
    }

    void input_enter_acts_as_ok() {
        TF_input d;
        QString val = "120";
        // The zero-delay timer runs inside the modal loop of get_input, which does not return
        // until the dialog closes.
        QTimer::singleShot(0, &d, [&] {
            QCOMPARE(d.Label1->text(), QString("Velocity"));
            QCOMPARE(d.Edit1->text(), QString("120"));
            d.Edit1->selectAll();
            QTest::keyClicks(d.Edit1, "1350");
            // Return closes the dialog as OK, and get_input writes the typed value back into val.
            QTest::keyClick(d.Edit1, Qt::Key_Return);
        });
        QVERIFY(d.get_input("Velocity", val, "integer"));
        QCOMPARE(val, QString("1350"));
        QTimer::singleShot(0, &d, [&] { d.cancel->click(); });
        QString val2 = "5";
        // Cancel makes get_input return false and leaves val2 as it was.
        QVERIFY(!d.get_input("x", val2, "integer"));
        QCOMPARE(val2, QString("5"));
    }

    void yes_no_form() {
        TYesNoForm f;
        QString text = "100";
        QTimer::singleShot(0, &f, [&] { f.no->click(); });
        // The captions given for one call replace yes and no only for that call; afterwards the
        // yes button shows "ja" again.
        QVERIFY(!f.ask("Distance", true, text, "OK", "Cancel"));
        QCOMPARE(f.yes->text(), QString("ja")); // captions return afterwards
        QTimer::singleShot(0, &f, [&] { f.yes->click(); });
        QVERIFY(f.ask("Outside?", false, text));
        // The form places itself at (80, 80).
        QCOMPARE(f.pos(), QPoint(80, 80));
    }

    void popup_gauge_rules() {
        TPopUp p;
        p.show_easy_guide(40, "step");
        QVERIFY(p.isVisible());
        QCOMPARE(p.label()->text(), QString("step"));
        QCOMPARE(p.gauge()->value(), 40);
        QVERIFY(p.gauge()->isVisible());
        // A value above 100 leaves the gauge unchanged; inc_easy_guide adds to the current value,
        // so 40 plus 15 gives 55.
        p.show_easy_guide(105, "more"); // above 100: unchanged
        QCOMPARE(p.gauge()->value(), 40);
        p.inc_easy_guide(15);
        QCOMPARE(p.gauge()->value(), 55);
        // A value of 0 shows the text alone, without the gauge.
        p.show_easy_guide(0, "text only");
        QVERIFY(!p.gauge()->isVisible());
        // A click on the pop-up hides it.
        QTest::mouseClick(&p, Qt::LeftButton);
        QVERIFY(!p.isVisible());
        p.show_easy_guide(1, "again");
        p.hide_easy_guide();
        QVERIFY(!p.isVisible());
    }

    // wait_ms keeps processing events: a timer due after 20 ms fires during an 80 ms wait, and the
    // wait lasts at least 80 ms.
    void wait_ms_runs_events() {
        bool fired = false;
        QTimer::singleShot(20, [&] { fired = true; });
        QElapsedTimer t;
        t.start();
        wait_ms(80);
        QVERIFY(t.elapsed() >= 80);
        QVERIFY(fired);
    }

    void start_form() {
        QTemporaryDir home;
        qputenv("TREVOPELQUOR_HOME", home.path().toUtf8());
        const std::string cfg = home.path().toStdString() + "/Trevolant/TrevoPelquor/config/";
        create_folder(home.path().toStdString() + "/Trevolant/");
        create_folder(home.path().toStdString() + "/Trevolant/TrevoPelquor/");
        create_folder(cfg);
        write_file_atomic(cfg + "trevo_pelquor.ini",
                          "[user]\nlanguage=deutsch\n[system]\nversion=1.54\n");
        // Three tables are written: deutsch is the language set in the ini, and francais lacks tag
        // 500.
        write_file_atomic(cfg + "english.csv", "247;missing\n500;old\n455;pick\n");
        write_file_atomic(cfg + "deutsch.csv", "247;fehlt\n500;alt\n455;wählen\n");
        write_file_atomic(cfg + "francais.csv", "247;manque\n455;choisir\n");
        TForm1 w;
        ScriptedDialogs d;
        w.set_dialogs(&d);
        w.timer3()->stop();
        w.FormCreate(home.path().toStdString() + "/none");

        int checks = 0;
        // Counts the checks and reports the radio present only on the second one, so the first
        // check fails and shows text 247.
        w.hooks().radio_present = [&] { return ++checks == 2; }; // found on the second look
        Tstartbild s(w);
        s.FormCreate();
        // The current language is listed first; the rest come in any order, so they are sorted
        // before the comparison.
        QCOMPARE(s.ComboBox1->itemText(0), QString("deutsch"));
        QStringList rest;
        for (int i = 1; i < s.ComboBox1->count(); ++i)
            rest << s.ComboBox1->itemText(i);
        rest.sort();
        QCOMPARE(rest, (QStringList{"english", "francais"}));
        QCOMPARE(d.texts("message"), std::vector<std::string>{"fehlt"});
        QVERIFY(!s.IM_ok->isHidden());
        QVERIFY(s.IM_nok->isHidden());

        // Still missing after the second look.
        d.log.clear();
        // Always absent now, so check_radio shows the message once more and switches the icon to
        // not OK.
        w.hooks().radio_present = [] { return false; };
        s.check_radio();
        QCOMPARE(d.texts("message").size(), size_t(1));
        QVERIFY(s.IM_ok->isHidden());
        QVERIFY(!s.IM_nok->isHidden());

        // Picking a language reloads the table; texts it lacks stay.
        s.ComboBox1->setCurrentIndex(s.ComboBox1->findText("francais"));
        QCOMPARE(w.state().settings.language, std::string("francais"));
        QCOMPARE(w.state().texts(247), std::string("manque"));
        QCOMPARE(w.state().texts(500), std::string("alt"));
        // The form itself speaks the language picked.
        QCOMPARE(s.findChild<QLabel*>("Label2")->text(), QString("choisir"));

        // OK runs the rest of the start sequence.
        QStringList order;
        // Each hook records its name, so the list shows the order in which OK runs the rest of the
        // start sequence.
        w.hooks().load_materials = [&] { order << "materials"; };
        w.hooks().setup_archive = [&] { order << "archive"; };
        w.hooks().recall_last_node = [&] { order << "last"; };
        w.hooks().layout_corrlog = [&] { order << "corrlog"; };
        // The click is queued so that it runs inside the loop started by exec.
        QTimer::singleShot(0, &s, [&] { s.ok_button->click(); });
        QCOMPARE(s.exec(), int(QDialog::Accepted));
        QCOMPARE(order, (QStringList{"materials", "archive", "last", "corrlog"}));
        // The start form places itself at (30, 30).
        QCOMPARE(s.pos(), QPoint(30, 30));
    }
};

QTEST_MAIN(ShellDialogs)
#include "base_dialogs.moc"
