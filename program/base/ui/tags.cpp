/*
 * Replaces the captions of tagged objects in a widget tree with texts looked up by tag number, and
 * maps language file names to locales. apply_language_to visits the root and then every descendant
 * object, including each widget's actions. apply_one sets the single caption that fits the
 * object's type, and apply_pages sets tab captions of QTabWidget and Ribbon from the tags of their
 * pages. An untagged object or an empty text leaves the caption as it is.
 */
#include "base/ui/tags.h"

#include "base/ui/ribbon.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>

namespace pelquor {

namespace {

// The picture check comes before the type checks, so a tagged image label keeps its image and gets
// the text only as a tool tip. Only the first matching type is changed.
void apply_one(QObject* o, const LangTexts& texts) {
    const int tag = tag_of(o);
    if (tag == 0)
        return;
    const QString t = qtext(texts, tag);
    if (t.isEmpty())
        return;
    if (o->property("picture").toBool()) {
        if (auto* w = qobject_cast<QWidget*>(o))
            w->setToolTip(t);
        return;
    }
    if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(t);
    else if (auto* b = qobject_cast<QAbstractButton*>(o))
        b->setText(t);
    else if (auto* g = qobject_cast<QGroupBox*>(o))
        g->setTitle(t);
    else if (auto* m = qobject_cast<QMenu*>(o))
        m->setTitle(t);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setText(t);
    else if (auto* e = qobject_cast<QLineEdit*>(o))
        e->setPlaceholderText(t); // the hint only: what was typed stays
    // Lists, grids and combo boxes keep their contents.
}

// Tab captions come from each page widget's tag, not from the tab bar. Emptiness is tested on the
// raw text before it is converted.
void apply_pages(QObject* o, const LangTexts& texts) {
    if (auto* tw = qobject_cast<QTabWidget*>(o)) {
        for (int i = 0; i < tw->count(); ++i)
            if (int tag = tag_of(tw->widget(i)); tag != 0 && !texts(tag).empty())
                tw->setTabText(i, qtext(texts, tag));
    } else if (auto* r = qobject_cast<Ribbon*>(o)) {
        for (int i = 0; i < r->count(); ++i)
            if (int tag = tag_of(r->page(i)); tag != 0 && !texts(tag).empty())
                r->set_tab_text(i, qtext(texts, tag));
    }
}

} // namespace

// The name is compared in lower case, so "Deutsch" finds German/Germany. Any unknown or empty name
// falls back to English/United Kingdom.
QLocale language_locale(const std::string& language) {
    static const struct {
        const char* name;
        QLocale::Language language;
        QLocale::Territory territory;
    } known[] = {
        {"deutsch", QLocale::German, QLocale::Germany},
        {"english", QLocale::English, QLocale::UnitedKingdom},
        {"francais", QLocale::French, QLocale::France},
        {"espanol", QLocale::Spanish, QLocale::Spain},
        {"italiano", QLocale::Italian, QLocale::Italy},
        {"nederlands", QLocale::Dutch, QLocale::Netherlands},
        {"polski", QLocale::Polish, QLocale::Poland},
    };
    const QString l = QString::fromStdString(language).toLower();
    for (const auto& k : known)
        if (l == QLatin1String(k.name))
            return QLocale(k.language, k.territory);
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

void apply_language_to(QWidget* root, const LangTexts& texts) {
    // The root itself and its own actions are handled first, because findChildren returns only the
    // root's descendants.
    apply_one(root, texts);
    apply_pages(root, texts);
    for (QAction* a : root->actions())
        apply_one(a, texts);
    // findChildren searches recursively by default, so nested pages, groups and menus are all
    // reached.
    for (QObject* o : root->findChildren<QObject*>()) {
        apply_one(o, texts);
        apply_pages(o, texts);
        if (auto* w = qobject_cast<QWidget*>(o))
            for (QAction* a : w->actions())
                apply_one(a, texts);
    }
}

} // namespace pelquor
