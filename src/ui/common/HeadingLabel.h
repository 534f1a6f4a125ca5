// A one-line heading that keeps room for the marks its letters carry. Capitals with marks
// above ("Ế", "É", "Ó") and marks below ("Ệ"), and the Thai and Devanagari letters' marks
// below the line ("ปุ", "नु"), reach beyond the font's ascent and descent, which is all a plain
// label makes room for; it would cut them off, most visibly in the small upper-case section
// headings.
#pragma once

#include <QLabel>
#include <QString>

namespace dictova {

class HeadingLabel : public QLabel {
  public:
    explicit HeadingLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // How far the text's ink reaches above and below the baseline, in whichever fonts draw
    // it, at least the heading font's ascent and descent.
    struct Reach {
        int above;
        int below;
    };
    Reach reach() const;
};

}  // namespace dictova
