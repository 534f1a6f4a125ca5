// A small copy of the recording overlay's caption capsule: a green dot and a sample text in the
// caption's font at the chosen size, on the capsule's black fill with its green rim. A size
// change eases out over 0.15 seconds.
#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace dictova {

// The range the settings offer for the caption size.
inline constexpr int notchCaptionMinimumSize = 10;
inline constexpr int notchCaptionMaximumSize = 35;

// The caption size the settings show for a stored one: the label, the slider and the preview
// all show this one value. A hand-edited settings file may hold any number; a size outside the
// offered range shows as its nearest end and one that is no number at all as the default 13.
// The stored value is left as it is.
double notchCaptionDisplaySize(double stored);

class NotchCapsuleFontPreview : public QWidget {
  public:
    explicit NotchCapsuleFontPreview(QWidget* parent = nullptr);

    // Takes a size as the settings show it (notchCaptionDisplaySize).
    void setFontSize(double fontSize);
    void setSampleText(const QString& text);
    double fontSize() const { return fontSize_; }
    QString sampleText() const { return sampleText_; }
    // The size drawn at this moment (differs from fontSize() while the change animates).
    double shownFontSize() const { return shownFontSize_; }
    // The text as drawn in the current width: one line, cut at the end with an ellipsis.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont captionFont(double size) const;
    int textWidth() const;

    double fontSize_ = 13;
    double shownFontSize_ = 13;
    QString sampleText_;
    QVariantAnimation animation_;
};

}  // namespace dictova
