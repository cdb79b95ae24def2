// The site verdict as one line above the results list.
#pragma once

#include "analysis/verdict_data.h"
#include "base/language.h"
#include "groups/group_model.h"

#include <QLabel>
#include <QStringList>
#include <string>

namespace pelquor {

// "L_verdict", hidden until a run gives a verdict.
QLabel* make_verdict_line(QWidget* parent);

// The verdict's text, coloured by how sure it is; the pairs for and against
// in its tool tip. Hidden when no pair could be used.
// The pairs for and against a verdict, a line each ("6 pairs agree: 4101–4102, …").
QStringList verdict_pair_lines(const GroupState& g, const Verdict& v, const LangTexts& texts);

void show_verdict_line(QLabel* line, const GroupState& g, const Verdict& v, const LangTexts& texts,
                       const std::string& unit_length);

} // namespace pelquor
