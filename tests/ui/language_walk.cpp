// The window in German and in English as a crew walks it: the ribbon's tabs
// and the work pages on the demo group after Program, Read and Correlate,
// at 1280x800 and 1024x700. Every visible word must be one of that
// language's table (proper names of the group, logger names, units and
// numbers aside), and no label or button may cut its text or run into
// another. With PELQUOR_SCREENSHOT_DIR set, the views are saved there as
// docs/ shows them (main_*_<language>.png, window_*_<size>_<language>.png).
#include "analysis/ui/correlation_page.h"
#include "analysis/ui/plot_image.h"
#include "app/correlation_wiring.h"
#include "app/main_window.h"
#include "app/report_wiring.h"
#include "app/wiring.h"
#include "base/files.h"
#include "base/language.h"
#include "base/ui/looks.h"
#include "base/ui/ribbon.h"
#include "report/ui/tf_printer.h"
#include "ui/support/demo_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QTreeWidget>

using namespace pelquor;

namespace {

QSet<QString> words_of(QString text) {
    static const QRegularExpression word("[\\p{L}][\\p{L}\\-']*");
    // File names and the word a label elides are no text of the table.
    static const QRegularExpression file("\\S+\\.[A-Za-z0-9]{3}\\b"), elided("\\S*\u2026");
    text.remove(file).remove(elided);
    QSet<QString> out;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const QString w = it.next().captured(0);
        // One letter (a unit, a slot letter) says nothing of the language.
        if (w.size() >= 2)
            out.insert(w.toLower());
    }
    return out;
}

// The words a crew may read: every word of the language file, the group's
// own names, units and the product's name.
QSet<QString> vocabulary(const QString& config, const QString& language, const Tcorr_log_set& set) {
    std::string content;
    read_file((config + language + ".csv").toStdString(), content);
    QSet<QString> v = words_of(QString::fromStdString(content));
    QStringList own{"TrevoPelquor",  "Pelquor", "DN", "Hz",  "dB",  "mm",  "ms", "ESA", "MBC",
                    "ABC",           "GPS",     "ID", "LOG", "min", "kHz", "ft", "m/s", "Demo",
                    "Mill Lane demo"};
    // Logger families and the looks are names.
    own << "Corr"
        << "Vellmar"
        << "Tessrin";
    own << look_names();
    own << QString::fromStdString(set.comment) << QString::fromStdString(set.tree_path);
    for (int i = 1; i <= max_loggers; ++i)
        own << QString::fromStdString(set.corr_log[i].comment);
    for (const QString& o : own)
        v.unite(words_of(o));
    return v;
}

QString plain(const QString& t) {
    return Qt::mightBeRichText(t) ? QTextDocumentFragment::fromHtml(t).toPlainText() : t;
}

bool user_data(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* e = qobject_cast<const QPlainTextEdit*>(p); e && !e->isReadOnly())
            return true;
        else if (qobject_cast<const QLineEdit*>(p) || qobject_cast<const QTreeWidget*>(p) ||
                 p->objectName().startsWith("LC_") || p->objectName().startsWith("LID_"))
            return true;
    return false;
}

struct Finding {
    QStringList foreign, cut, units;
};

void check(QWidget* root, const QSet<QString>& words, const QString& where, Finding& f) {
    auto look = [&](QWidget* w, const QString& raw) {
        const QString text = plain(raw);
        if (text.trimmed().isEmpty() || user_data(w))
            return;
        // Units as they are written: dB, Hz.
        static const QRegularExpression unit("\\d ?(db|DB|Db|hz|HZ|hZ)\\b");
        if (text.contains(unit))
            f.units << QString("%1: %2 \"%3\"").arg(where, w->objectName(), text.left(60));
        QStringList unknown;
        for (const QString& word : words_of(text))
            if (!words.contains(word))
                unknown << word;
        if (!unknown.isEmpty())
            f.foreign << QString("%1: %2 \"%3\" (%4)")
                             .arg(where, w->objectName(), text.left(60), unknown.join(","));
    };
    // Shown only in part: a parent (a box, a scrolled page) cuts it off.
    auto clipped = [&](QWidget* w, const QString& text) {
        const QRect seen = w->visibleRegion().boundingRect();
        bool cut_w = seen.width() < w->width() - 1, cut_h = seen.height() < w->height() - 1;
        // What an area scrolls out of view is there to be scrolled to.
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (auto* sa = qobject_cast<QAbstractScrollArea*>(p)) {
                cut_w = cut_w && !sa->horizontalScrollBar()->isVisible();
                cut_h = cut_h && !sa->verticalScrollBar()->isVisible();
                break;
            }
        if (!seen.isEmpty() && (cut_w || cut_h))
            f.cut << QString("%1: %2 \"%3\" shows %4x%5 of %6x%7")
                         .arg(where, w->objectName(), text.left(60))
                         .arg(seen.width())
                         .arg(seen.height())
                         .arg(w->width())
                         .arg(w->height());
    };
    // Texts side by side must not run into each other.
    QHash<QWidget*, QList<QLabel*>> by_parent;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && !plain(l->text()).trimmed().isEmpty() && l->pixmap().isNull())
            by_parent[l->parentWidget()] << l;
    for (const QList<QLabel*>& labels : by_parent)
        for (int i = 0; i < labels.size(); ++i)
            for (int j = i + 1; j < labels.size(); ++j) {
                // Where the text itself lies, not the whole label.
                auto ink = [](QLabel* l) {
                    const QRect r = l->contentsRect();
                    const QRect t = QStyle::alignedRect(
                        l->layoutDirection(), l->alignment(),
                        l->fontMetrics()
                            .boundingRect(
                                r, l->alignment() | (l->wordWrap() ? int(Qt::TextWordWrap) : 0),
                                plain(l->text()))
                            .size()
                            .boundedTo(r.size()),
                        r);
                    return t.translated(l->pos());
                };
                if (ink(labels[i]).intersects(ink(labels[j])))
                    f.cut << QString("%1: %2 \"%3\" runs into %4 \"%5\"")
                                 .arg(where, labels[i]->objectName(),
                                      plain(labels[i]->text()).left(40), labels[j]->objectName(),
                                      plain(labels[j]->text()).left(40));
            }
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !w->isVisible())
            continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            look(l, l->text());
            const QString t = plain(l->text());
            if (!t.trimmed().isEmpty() && !user_data(l)) {
                clipped(l, t);
                // A wrapped text needs the height of all its lines.
                if (l->wordWrap() && l->heightForWidth(l->width()) > l->height() + 1)
                    f.cut << QString("%1: %2 \"%3\" needs %4 px high in %5")
                                 .arg(where, l->objectName(), t.left(60))
                                 .arg(l->heightForWidth(l->width()))
                                 .arg(l->height());
            }
            if (!l->wordWrap() && !t.isEmpty() && !t.contains('\n') && !user_data(l) &&
                l->pixmap().isNull()) {
                const int need = l->fontMetrics().horizontalAdvance(t);
                const int room = l->contentsRect().width() - 2 * l->margin();
                if (need > room)
                    f.cut << QString("%1: %2 \"%3\" needs %4 px in %5")
                                 .arg(where, l->objectName(), t.left(60))
                                 .arg(need)
                                 .arg(room);
            }
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            look(b, b->text());
            if (!b->text().isEmpty())
                clipped(b, b->text());
            if (!b->text().isEmpty() && b->sizeHint().width() > b->width() + 1)
                f.cut << QString("%1: %2 \"%3\" needs %4 px in %5")
                             .arg(where, b->objectName(), b->text())
                             .arg(b->sizeHint().width())
                             .arg(b->width());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            look(g, g->title());
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i))
                    look(t, t->tabText(i));
        } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
            look(e, e->toPlainText());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // Every choice of a fixed list is read when it opens.
            if (!c->isEditable())
                for (int i = 0; i < c->count(); ++i)
                    look(c, c->itemText(i));
        }
    }
}

} // namespace

class LanguageWalk : public QObject {
    Q_OBJECT
  private slots:
    void every_visible_text_in_the_language_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("on_start_form");
        for (const char* l : {"english", "deutsch"})
            for (const QSize s : {QSize(1280, 800), QSize(1024, 700)})
                QTest::newRow(qPrintable(QString("%1 %2x%3").arg(l).arg(s.width()).arg(s.height())))
                    << QString(l) << s << false;
        // The crew picks the language on the start form of an English setup.
        QTest::newRow("deutsch chosen on the start form") << "deutsch" << QSize(1280, 800) << true;
    }
    void every_visible_text_in_the_language() {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        QFETCH(bool, on_start_form);
        test::DemoWindow demo;
        test::DemoWindow::Options o;
        o.size = size;
        auto choose = [language](test::DemoWindow& d) {
            d.window().state().settings.language = language.toStdString();
            d.window().load_language();
        };
        (on_start_form ? o.before_ok : o.configure) = choose;
        QVERIFY2(demo.start(o), qPrintable(demo.error()));
        demo.program_read_correlate();
        demo.stop_sim();
        TForm1& w = demo.window();
        w.resize(size);
        const QSet<QString> words =
            vocabulary(demo.bin() + "/config/", language, w.state().group.corr_log_set);
        Finding f;
        // PELQUOR_SCREENSHOT_DIR=<folder>: the views as docs/ shows them.
        const QString shots = qEnvironmentVariable("PELQUOR_SCREENSHOT_DIR");
        const QString suffix = on_start_form ? QString() : "_" + language;
        auto shot = [&](const QString& name) {
            if (!shots.isEmpty() && !suffix.isEmpty())
                w.grab().save(shots + "/" + name + suffix + ".png");
        };
        const QString size_name = QString("%1x%2").arg(size.width()).arg(size.height());
        const bool big = size == QSize(1280, 800);
        auto settle = [&] {
            QTest::qWait(30);
            w.resize(size);
            QTest::qWait(30);
        };
        settle();
        check(&w, words, "group page", f);
        shot("window_group_" + size_name);
        if (big)
            shot("main_main");
        w.ribbon()->set_current_index(tab_map);
        settle();
        check(&w, words, "map", f);
        if (big)
            shot("main_map");
        // Highlight: the results list and the site verdict beside the map.
        if (auto* b = w.findChild<QToolButton*>("bsSkinButtonLabel5")) {
            b->click();
            settle();
            check(&w, words, "map with the results", f);
        } else {
            f.foreign << "no Highlight button";
        }
        w.ribbon()->set_current_index(tab_options);
        settle();
        check(&w, words, "options", f);
        shot("window_options_" + size_name);
        if (big)
            shot("main_options");
        w.ribbon()->set_current_index(tab_main);
        settle();
        CorrelationPage* page = demo.wiring().correlation()->page();
        page->open_pair(1, 2, false);
        w.show_analysis_tab();
        w.ribbon()->set_current_index(tab_analysis);
        w.show_work_page(page_correlation);
        settle();
        check(&w, words, "correlation", f);
        if (big)
            shot("main_analysis");
        // The print preview of the correlation report, with its own controls.
        w.hooks().print_corr();
        if (auto* r = w.findChild<ReportWiring*>(); r && r->window()) {
            QTest::qWait(30);
            check(r->window(), words, "print preview", f);
            r->window()->close();
        } else {
            f.foreign << "no print preview";
        }
        w.ribbon()->set_current_index(tab_main);
        settle();
        check(&w, words, "group page after the analysis", f);
        for (const QString& line : f.foreign + f.cut + f.units)
            qWarning("%s", qPrintable(line));
        QVERIFY2(f.foreign.isEmpty(), "texts not in the language's table (listed above)");
        QVERIFY2(f.units.isEmpty(), "units not written as units are (listed above)");
        QVERIFY2(f.cut.isEmpty(), "texts cut by their widget (listed above)");
    }

    // The sketch report's title line names the group and its measurement,
    // whatever a hovered small correlation wrote into the loggers' box.
    void sketch_report_title_names_the_group_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("english") << "english";
        QTest::newRow("deutsch") << "deutsch";
    }
    void sketch_report_title_names_the_group() {
        QFETCH(QString, language);
        test::DemoWindow demo;
        test::DemoWindow::Options o;
        o.configure = [language](test::DemoWindow& d) {
            d.window().state().settings.language = language.toStdString();
            d.window().load_language();
        };
        QVERIFY2(demo.start(o), qPrintable(demo.error()));
        demo.program_read_correlate();
        demo.stop_sim();
        auto* box = demo.window().findChild<QGroupBox*>("GB_loggers");
        QVERIFY(box);
        const QString title = box->title();
        QVERIFY2(title.startsWith("Mill Lane demo, "), qPrintable(title));
        box->setTitle("1"); // as the pointer over small correlation 1 leaves it
        auto* r = demo.window().findChild<ReportWiring*>();
        QVERIFY(r);
        QCOMPARE(r->collect().group_caption, title);
    }

    // A band starting near 0 Hz: its label stays clear of the coherence
    // scale's "1" in the plot's top left corner.
    void band_label_leaves_the_scale_readable() {
        test::DemoWindow demo;
        QVERIFY2(demo.start(), qPrintable(demo.error()));
        demo.program_read_correlate();
        demo.stop_sim();
        CorrelationPage* page = demo.wiring().correlation()->page();
        demo.window().show_work_page(page_correlation);
        page->open_pair(1, 2, false);
        page->image2_press(1);
        page->image2_release(300);
        QTest::qWait(20);
        auto* label = page->image2()->findChild<QLabel*>("L_fli");
        QVERIFY(label && label->isVisible());
        QVERIFY2(demo.window().state().group.filter1_li < 20,
                 qPrintable(QString::number(demo.window().state().group.filter1_li)));
        const int scale_right = 2 + label->fontMetrics().horizontalAdvance("1");
        QVERIFY2(label->x() > scale_right, qPrintable(QString("%1 at x %2, the 1 ends at %3")
                                                          .arg(label->text())
                                                          .arg(label->x())
                                                          .arg(scale_right)));
    }

    // Qt's own file and print dialogs speak the chosen language (Debian's
    // qt6-translations-l10n).
    void qt_dialogs_in_the_language_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("look_in");
        QTest::addColumn<QString>("print");
        QTest::newRow("english") << "english"
                                 << "Look in:"
                                 << "Print";
        QTest::newRow("deutsch") << "deutsch"
                                 << "Suchen in:"
                                 << "Drucken";
    }
    void qt_dialogs_in_the_language() {
        QFETCH(QString, language);
        QFETCH(QString, look_in);
        QFETCH(QString, print);
        test::DemoWindow demo;
        test::DemoWindow::Options o;
        o.show = false;
        o.configure = [language](test::DemoWindow& d) {
            d.window().state().settings.language = language.toStdString();
            d.window().load_language();
        };
        QVERIFY2(demo.start(o), qPrintable(demo.error()));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), look_in);
        QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), print);
    }
};

QTEST_MAIN(LanguageWalk)
#include "language_walk.moc"
