// The storage bar under the model list: how much the speech models take against the space
// still free, as a bar with a legend.
#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;

namespace dictova {

class StorageInfoView : public QWidget {
  public:
    StorageInfoView(std::uint64_t modelsBytes, std::uint64_t diskAvailableBytes,
                    QWidget* parent = nullptr);

    void setFigures(std::uint64_t modelsBytes, std::uint64_t diskAvailableBytes);

    // The filled part of a bar `width` wide: the models' share of used plus free space, but
    // never thinner than 4 points when they take anything.
    static double fillWidth(std::uint64_t modelsBytes, std::uint64_t diskAvailableBytes,
                            double width);

    double barFillWidth() const;
    QString modelsText() const;
    QString availableText() const;

    static constexpr double minimumFill = 4.0;
    static constexpr int barHeight = 6;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refreshTexts();

    std::uint64_t modelsBytes_;
    std::uint64_t diskAvailableBytes_;
    QWidget* bar_;
    QLabel* models_;
    QLabel* available_;
};

}  // namespace dictova
