/*
 * Maps a look index to a Qt widget style and a colour palette and applies both to the whole
 * application. Indexes 0 to 2 pair Fusion with palettes defined here; index 3 uses the Windows
 * style and its standard palette when that style is available, and Fusion's standard palette
 * otherwise. An index outside the list of look_names falls back to look 0. Relative luminance,
 * computed with the WCAG formula, serves both the contrast ratio and the choice of warning colour.
 */
#include "base/ui/looks.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pelquor {

// Order matters: a name's position is the index that look_palette and apply_look take.
QStringList look_names() {
    return {"Fusion light", "Fusion dark", "Fusion steel", "Classic"};
}

namespace {

QPalette light_palette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(240, 242, 245));
    p.setColor(QPalette::WindowText, QColor(25, 25, 25));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(233, 237, 242));
    p.setColor(QPalette::Text, QColor(20, 20, 20));
    p.setColor(QPalette::Button, QColor(232, 235, 240));
    p.setColor(QPalette::ButtonText, QColor(20, 20, 20));
    p.setColor(QPalette::Highlight, QColor(38, 110, 190));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 115, 125));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(140, 140, 140));
    return p;
}

QPalette dark_palette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 47, 52));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 32, 36));
    p.setColor(QPalette::AlternateBase, QColor(52, 55, 60));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(58, 61, 67));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(40, 100, 180));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(160, 165, 172));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
    return p;
}

QPalette steel_palette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(214, 225, 236));
    p.setColor(QPalette::WindowText, QColor(16, 32, 52));
    p.setColor(QPalette::Base, QColor(250, 252, 255));
    p.setColor(QPalette::AlternateBase, QColor(225, 234, 243));
    p.setColor(QPalette::Text, QColor(16, 32, 52));
    p.setColor(QPalette::Button, QColor(198, 213, 229));
    p.setColor(QPalette::ButtonText, QColor(16, 32, 52));
    p.setColor(QPalette::Highlight, QColor(22, 84, 150));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(70, 90, 115));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 130, 140));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 130, 140));
    return p;
}

} // namespace

namespace {

// Only look 3 uses the Windows style, and only when the Qt build offers it.
bool classic_look(int index) {
    return index == 3 && QStyleFactory::keys().contains("Windows");
}

double luminance(const QColor& c) {
    // Converts an sRGB channel in 0..1 to linear light before the weighted sum.
    auto lin = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

} // namespace

QPalette look_palette(int index) {
    if (index < 0 || index >= look_names().size())
        index = 0;
    switch (index) {
    case 1:
        return dark_palette();
    case 2:
        return steel_palette();
    case 3: {
        // A temporary style, deleted on return, used only to read its standard palette.
        std::unique_ptr<QStyle> style(
            QStyleFactory::create(classic_look(index) ? "Windows" : "Fusion"));
        return style->standardPalette();
    }
    default:
        return light_palette();
    }
}

double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // Example: white has luminance 1 and black 0, giving 1.05 / 0.05 = 21; two equal colours give
    // 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The threshold 0.18 applies to the window's luminance: the dark palette's window (45, 47, 52)
// gives about 0.028 and gets the light red, while the light and steel windows lie far above it.
QColor warning_text_color(const QPalette& p) {
    // Dark red on light windows, light red on dark ones.
    return luminance(p.color(QPalette::Window)) < 0.18 ? QColor(255, 120, 120) : QColor(176, 0, 0);
}

void apply_look(int index) {
    if (index < 0 || index >= look_names().size())
        index = 0;
    // QApplication takes the new style; the palette is set afterwards so that it, not the style's
    // own palette, is the one in force.
    QApplication::setStyle(QStyleFactory::create(classic_look(index) ? "Windows" : "Fusion"));
    QApplication::setPalette(look_palette(index));
}

} // namespace pelquor
