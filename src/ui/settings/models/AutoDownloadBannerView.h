// A card that reports a speech-model download: an icon, a bold title, an optional line of
// explanation and an optional progress bar. It shows what it is given and sends nothing; the
// title is shown as given, untranslated.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

#include "ui/common/Symbol.h"

class QLabel;
class QProgressBar;

namespace dictova {

class AutoDownloadBannerView : public QWidget {
  public:
    enum class Style { info, error };

    struct Content {
        QString title;
        std::optional<QString> subtitle;
        std::optional<double> progress;
        Style style = Style::info;
        friend bool operator==(const Content&, const Content&) = default;
    };

    explicit AutoDownloadBannerView(QWidget* parent = nullptr);
    explicit AutoDownloadBannerView(Content content, QWidget* parent = nullptr);

    void setContent(const Content& content);
    const Content& content() const { return content_; }

    static Symbol symbol(Style style);
    static QColor iconColour(Style style);
    static QColor borderColour(Style style);
    // The bar's value: the fraction held within 0 to 1.
    static double clampedProgress(double progress);

    // The parts, for tests.
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QProgressBar* progressBar() const { return progress_; }

    static constexpr double cornerRadius = 10.0;
    // Room below the card for its shadow (black at 12 %, soft, 4 points down).
    static constexpr int shadowMargin = 8;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refreshIcon();

    Content content_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    QProgressBar* progress_;
};

}  // namespace dictova
