// The few colours, text styles and fills every screen shares, taken from the application
// palette so that light and dark desktop themes both read well.
#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

namespace dictova::ViewKitStyle {

// The desktop's accent: selections, highlights, progress.
QColor accent();
// The fill of cards and unselected list rows.
QColor controlBackground();
// Secondary and tertiary text: captions, legends, hints.
QColor secondaryText();
QColor tertiaryText();
// A tint at `opacity` (0..1).
QColor withOpacity(QColor colour, double opacity);

// Named colours of the screens (status symbols, error lines).
QColor red();
QColor green();
QColor orange();
QColor blue();

// The application font at `factor` times its size (10 points where it has none in points).
QFont scaledFont(double factor, QFont::Weight weight = QFont::Normal);
// Text styles relative to the application font.
QFont captionFont();
QFont caption2Font();
QFont headlineFont();
QFont subheadlineFont();
QFont titleFont();

// Sets a label's colour through its palette (style sheets would fight the palette).
void setTextColour(QWidget* widget, const QColor& colour);
// Caption font in the secondary colour, wrapping.
void makeCaption(QLabel* label);

// Fills the whole of `widget` in `colour` with corners rounded by `radius`; called from the
// widget's own paint event, before what it draws on top.
void fillRounded(QWidget& widget, double radius, const QColor& colour);

}  // namespace dictova::ViewKitStyle
