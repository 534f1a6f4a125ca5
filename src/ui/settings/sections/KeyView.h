// One key cap: its text on a dark rounded key, 48 points high and 48 wide, wider for a longer
// name ("Umschalt", "RETURN", "PAGEDOWN"), as a keyboard's wide keys are. The cap's colours are
// fixed, so it looks the same on light and dark themes. Only a name wider than the widest cap
// is drawn smaller and, if it still does not fit at the smallest size, ends in "…"; its
// tooltip then holds the whole name.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace dictova {

class KeyView : public QWidget {
  public:
    explicit KeyView(QString text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(QString text);

    // How far the cap has come in, 0 to 1: it fades in, and with `blurs` it also comes into
    // focus and grows from three quarters of its size (the blur-replace of the caps).
    void setPresence(double presence, bool blurs);
    double presence() const { return presence_; }
    // Blurs `widget` by `radius` points; none below a twentieth of a point.
    static void setBlur(QWidget& widget, double radius);

    // The font and text the cap draws: `font` made smaller a step at a time until `text` fits
    // `width`, never below `smallestPointSize`; what still does not fit is elided.
    struct FittedText {
        QFont font;
        QString text;
    };
    static FittedText fitText(const QString& text, QFont font, int width);
    FittedText shownText() const;
    // The font of the names: the title style, bold.
    static QFont capFont();
    // The width of the cap for `text`, shadow room not counted: the name with room on either
    // side, at least `size` and at most `maximumWidth`.
    static int capWidth(const QString& text);

    // Below this a name is no longer readable on the cap.
    static constexpr double smallestPointSize = 7.0;
    static constexpr double sizeStep = 0.5;
    // The room on either side of the name, clear of the cap's rounded edges.
    static constexpr int textInset = 8;

    static constexpr int size = 48;
    // The widest cap, as wide as a keyboard's space bar is high five times over: the longest
    // key names ("KEYPADMULTIPLY") fit; only a name longer still is shortened.
    static constexpr int maximumWidth = 5 * size;
    // Room around the cap for its drop shadow.
    static constexpr int shadowMargin = 3;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Sizes the cap to its name and names it whole in the tooltip when it is shortened.
    void fitToText();

    QString text_;
    // The tooltip naming a shortened name whole; empty while the name is shown whole.
    QString wholeNameTip_;
    double presence_ = 1;
    bool blurs_ = false;
};

}  // namespace dictova
