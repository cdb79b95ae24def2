// The window looks chosen by skin_index: Qt styles with our own palettes.
#pragma once

#include <QColor>
#include <QPalette>
#include <QStringList>

namespace pelquor {

QStringList look_names();
// Applies look index to the application; an index outside the list gives look 0.
void apply_look(int index);
// The palette look index applies (look 0 outside the list).
QPalette look_palette(int index);
// WCAG contrast ratio of two colours, 1 .. 21.
double contrast_ratio(const QColor& a, const QColor& b);
// Colour of warning texts (a recording running) that stays readable on the
// palette's window colour.
QColor warning_text_color(const QPalette& p);

} // namespace pelquor
