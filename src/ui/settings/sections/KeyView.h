// One key cap: its text on a dark rounded key, 48 points square. The cap's colours are fixed,
// so it looks the same on light and dark themes. A long key name ("RETURN", "PAGEDOWN") is
// drawn smaller until it fits the cap; one that still does not fit at the smallest size ends
// in "…".
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace dictova {

class KeyView : public QWidget {
  public:
    explicit KeyView(QString text, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(QString text) {
        text_ = std::move(text);
        update();
    }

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

    // Below this a name is no longer readable on the cap.
    static constexpr double smallestPointSize = 7.0;
    static constexpr double sizeStep = 0.5;
    // The room left for the text inside the cap's rounded edges.
    static constexpr int textInset = 3;

    static constexpr int size = 48;
    // Room around the cap for its drop shadow.
    static constexpr int shadowMargin = 3;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    double presence_ = 1;
    bool blurs_ = false;
};

}  // namespace dictova
