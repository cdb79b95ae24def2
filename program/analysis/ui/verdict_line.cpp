/*
 * Turns a site verdict into one coloured, word-wrapped label whose tool tip names the logger pairs
 * behind it. make_verdict_line creates the label hidden. show_verdict_line fills it from
 * verdict_text and verdict_pair_lines, or hides it when the text is empty. pair_names turns result
 * indices into logger ID pairs through the group's pair table.
 */
#include "analysis/ui/verdict_line.h"

#include "analysis/verdict.h"

#include <QStringList>

#include <algorithm>

namespace pelquor {

namespace {

// Skips result indices outside 1 .. max_pairs. Each other index gives "ID–ID" for its two loggers,
// with the slots clamped to 0 .. max_loggers before indexing. The parts are joined with ", ", so
// an empty list gives an empty string.
QString pair_names(const GroupState& g, const std::vector<int>& results) {
    QStringList names;
    for (int r : results) {
        if (r < 1 || r > max_pairs)
            continue;
        const Tcorr_comb& c = g.corr_comb[static_cast<size_t>(r)];
        const auto id = [&](int32_t slot) {
            return g.corr_log_set.corr_log[static_cast<size_t>(std::clamp(slot, 0, max_loggers))]
                .ID;
        };
        names << QString("%1–%2").arg(id(c.lo1_index)).arg(id(c.lo2_index));
    }
    return names.join(", ");
}

} // namespace

QLabel* make_verdict_line(QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName("L_verdict");
    l->setWordWrap(true);
    // The Ignored horizontal policy lets the layout give the label any width, so a long verdict
    // wraps instead of widening the window.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setMargin(3);
    l->hide();
    return l;
}

void show_verdict_line(QLabel* line, const GroupState& g, const Verdict& v, const LangTexts& texts,
                       const std::string& unit_length) {
    if (!line)
        return;
    // An empty text, meaning no usable pair, hides the line instead of showing a blank label.
    const std::string text = verdict_text(g, v, texts, unit_length);
    if (text.empty()) {
        line->hide();
        return;
    }
    // Green: sure; amber: a place, but a guess; grey: no leak.
    const bool sure = v.found && v.leaks.front().confident;
    const char* color = !v.found ? "#707070" : sure ? "#1b7d2a" : "#9a6b00";
    line->setStyleSheet(QString("QLabel#L_verdict { font-weight: bold; color: %1; }").arg(color));
    line->setProperty("found", v.found);
    line->setProperty("confident", sure);
    line->setText(QString::fromStdString(text));
    line->setToolTip(verdict_pair_lines(g, v, texts).join("\n"));
    line->show();
}

// Gives one line per leak with its supporting count and pair names, then one line for the
// contradicting pairs only when there are any.
QStringList verdict_pair_lines(const GroupState& g, const Verdict& v, const LangTexts& texts) {
    QStringList tip;
    for (size_t i = 0; i < v.leaks.size(); ++i)
        tip << QString::fromStdString(fill_text(texts, text_verdict_agree,
                                                {std::to_string(v.leaks[i].supporting.size())},
                                                "%1 pairs agree")) +
                   ": " + pair_names(g, v.leaks[i].supporting);
    if (!v.contradicting.empty())
        tip << QString::fromStdString(fill_text(texts, text_verdict_contra,
                                                {std::to_string(v.contradicting.size())},
                                                "%1 contradict")) +
                   ": " + pair_names(g, v.contradicting);
    return tip;
}

} // namespace pelquor
