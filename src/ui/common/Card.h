// The shared card look: padded content on the control background, clipped to a rounded
// rectangle of radius 10. A tinted card (a result, a success, a warning) is filled with its
// tint at 6 % instead; a bordered tinted card adds a 1-point border of the tint at 20 %.
#pragma once

#include <QColor>
#include <QFrame>

class QVBoxLayout;

namespace dictova {

class Card : public QFrame {
  public:
    enum class Style { plain, tinted, borderedTinted };

    explicit Card(QWidget* parent = nullptr);
    Card(Style style, QColor tint, QWidget* parent = nullptr);

    // Content goes into this layout.
    QVBoxLayout* content() const { return content_; }

    void setStyle(Style style, QColor tint = {});
    Style style() const { return style_; }
    QColor tint() const { return tint_; }

    static constexpr double cornerRadius = 10.0;
    static constexpr int padding = 16;
    static constexpr double tintOpacity = 0.06;
    static constexpr double borderOpacity = 0.2;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QVBoxLayout* content_;
    Style style_ = Style::plain;
    QColor tint_;
};

}  // namespace dictova
