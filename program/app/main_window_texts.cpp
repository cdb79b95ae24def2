// The main window's language, texts, hints and looks, and the layout of its ribbon.
#include "app/main_window.h"

#include "base/files.h"
#include "base/ini_file.h"
#include "base/ui/input_dialog.h"
#include "base/ui/looks.h"
#include "base/ui/popup.h"
#include "base/ui/qt_colors.h"
#include "base/ui/radio_group.h"
#include "base/ui/ribbon.h"
#include "base/ui/tags.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace pelquor {

// ---------------------------------------------------------------- language

void TForm1::load_language() {
    // A failed load shows its error but does not return, so the locale and Qt translator below are
    // still switched to the chosen language.
    std::string error;
    if (!pelquor::load_language(state_.texts, state_.folders.config, state_.settings.language,
                                &error))
        dialogs().error(error);
    // Dates and times follow the chosen language, not the desktop's.
    const QLocale locale = language_locale(state_.settings.language);
    // Every QLocale built afterwards with no arguments uses this language's formats.
    QLocale::setDefault(locale);
    // The old translator is removed from the application before the unique_ptr replaces and
    // deletes it, so Qt never keeps a pointer to a deleted object.
    if (qt_translator_)
        QCoreApplication::removeTranslator(qt_translator_.get());
    qt_translator_ = std::make_unique<QTranslator>();
    // Qt's own strings, such as those of standard dialogs, change only when a matching file exists
    // in Qt's translations folder.
    if (qt_translator_->load(locale, "qt", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt_translator_.get());
}

// Keeps the list of windows that apply_language retranslates. Null and repeated windows are
// ignored.
void TForm1::register_window(QWidget* w) {
    // QPointer entries turn null when their window is destroyed; they are pruned here before a new
    // one is added.
    windows_.removeAll(nullptr);
    if (w && !windows_.contains(w))
        windows_ << w;
}

void TForm1::apply_language() {
    const LangTexts& t = state_.texts;
    // An empty language text falls back to the English word, so the dialog buttons never go blank.
    auto pick = [&](int n, const char* fallback) {
        return t(n).empty() ? QString(fallback) : qtext(t, n);
    };
    qt_dialogs_->buttons = {pick(49, "Yes"), pick(50, "No"), pick(45, "OK"), pick(57, "Cancel")};
    for (const QPointer<QWidget>& w : windows_)
        if (w)
            apply_language_to(w, t);
}

QString TForm1::lang_text(int n) const {
    return qtext(state_.texts, n);
}

// The optional radio groups are found by name and skipped when absent. rg_click_ and rg_method_
// are used directly, so build_main_tab must run first.
void TForm1::set_text() {
    const LangTexts& t = state_.texts;
    if (auto* rg1 = findChild<RadioGroup*>("RadioGroup1")) {
        rg1->set_item_text(0, qtext(t, 12));
        rg1->set_item_text(1, qtext(t, 13) + " A+B");
        rg1->set_item_text(2, qtext(t, 13) + " A");
        rg1->set_item_text(3, qtext(t, 13) + " B");
    }
    if (auto* rg2 = findChild<RadioGroup*>("RadioGroup2")) {
        rg2->set_item_text(0, qtext(t, 16));
        rg2->set_item_text(1, qtext(t, 17));
    }
    rg_click_->set_item_text(0, qtext(t, 450));
    rg_click_->set_item_text(1, qtext(t, 420));
    for (int i : {0, 1, 2}) // MBC, ABC, the enhanced analysis
        rg_method_->set_item_text(i, qtext(t, i < 2 ? 108 + i : 760));
    if (auto* rg = findChild<RadioGroup*>("RG_maptype")) {
        rg->set_item_text(0, qtext(t, 991));
        rg->set_item_text(1, qtext(t, 992));
    }
    // The firmware buttons name the logger family, which stays as it is.
    for (const auto& [name, family] : {std::pair{"Button4", "Pelquor"}, {"Button5", "Tessrin"}})
        if (auto* b = findChild<QAbstractButton*>(name))
            b->setText(QString::fromStdString(
                fill_text(t, 993, {family}, std::string("Update ") + family)));
}

void TForm1::set_hints() {
    if (auto* w = findChild<QWidget*>("Image5"))
        w->setToolTip(lang_text(300));
    if (auto* w = findChild<QWidget*>("Image2"))
        w->setToolTip(lang_text(301));
}

// Returns true exactly when two_buttons returns zero or false.
bool TForm1::my_dialog(const QString& button_ok, const QString& button_ca, const QString& text) {
    // The dialog's captions return to 45 and 57 afterwards by construction:
    // the custom captions live only in this one call.
    return !dialogs().two_buttons(text.toStdString(), button_ok.toStdString(),
                                  button_ca.toStdString());
}

// ---------------------------------------------------------------- layout

void TForm1::format_TS_main() {
    setWindowTitle("TrevoPelquor, 1.54");
    GroupState& g = state_.group;
    // Both filter edges are reset on every layout: the left to 180 Hz and the right to half the
    // sample rate, for example 2000 Hz at 4000.
    g.filter1_li = 180;
    g.filter1_re = g.sample_rate / 2;
    if (auto* l = findChild<QLabel*>("L_fli")) {
        l->setText(QString::number(g.filter1_li) + "Hz");
        l->hide();
    }
    if (auto* l = findChild<QLabel*>("L_fre")) {
        l->setText(QString::number(g.filter1_re) + "Hz");
        l->hide();
    }
    if (auto* p = findChild<QWidget*>("Panel2"))
        p->setFixedHeight(std::max(40, state_.settings.coh_height));
    set_text();
    if (hooks_.set_units)
        hooks_.set_units();
    skin_refresh();
    // Hints and reset_all run only on the first layout; later calls from the splitter skip them.
    if (!main_formatted_) {
        main_formatted_ = true;
        set_hints();
        if (hooks_.reset_all)
            hooks_.reset_all();
    }
}

void TForm1::format_TS_corrlog() {
    if (hooks_.layout_corrlog)
        hooks_.layout_corrlog();
}

void TForm1::skin_refresh() {
    try {
        // A bad colour table is reported and the refresh goes on, with images and the status bar
        // still handled.
        load_colortable_ini(state_.colors, state_.folders.config + "colortable.ini");
    } catch (const ConversionError& e) {
        dialogs().error(e.message);
    }
    if (hooks_.setup_images)
        hooks_.setup_images();
    if (status_line_->isHidden())
        reset_status_bar();
}

void TForm1::apply_skin(int index) {
    apply_look(index);
    // With the clock stopped, its colours change on its next start.
    if (clock_->isActive())
        clockTimer(); // the clock's colours follow the new look
}

// The timer is stopped first so this set-up runs once: layout, correlation log layout, language,
// and the look last.
void TForm1::Timer3Timer() {
    timer3_->stop();
    format_TS_main();
    format_TS_corrlog();
    apply_language();
    apply_skin(state_.settings.skin_index);
}

void TForm1::bsSkinSplitter2Moved(int panel2_height) {
    // Only every second notification is acted on. The first move makes the count 1 and returns;
    // the second makes it 2 and stores the height.
    if (++splitter_moves_ % 2 != 0)
        return;
    state_.settings.coh_height = panel2_height;
    format_TS_main();
}

} // namespace pelquor
