// One model of the local language-model list: its selection mark, name and quantization badge,
// size, memory and subtitle, and an action area that follows the model's state (download,
// progress, retry, downloaded). Pressing the row chooses a downloaded model; its context menu
// cancels, reveals or deletes.
#pragma once

#include <QFrame>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "arch/Store.h"
#include "core/catalog/LocalLLMModelInfo.h"
#include "features/settings/SettingsFeature.h"

class QLabel;
class QMenu;
class QStackedLayout;
class QToolButton;

namespace dictova {

class CircularProgress;

struct LocalLLMModelRowModel {
    enum class ActionArea { progress, retry, downloaded, download };
    enum class MenuItem { cancelDownload, showInFinder, deleteModel };

    std::string modelId;
    QString displayName;
    QString quantization;
    QString parameters;
    QString memory;  // "8.0 GB RAM"
    std::optional<QString> subtitle;
    QString storageSize;
    bool isSelected = false;
    ActionArea actionArea = ActionArea::download;
    // The action area's tooltip, with the failure message or the percent filled in.
    QString tooltip;
    double progress = 0;
    bool pressSelects = false;
    std::vector<MenuItem> menu;
    friend bool operator==(const LocalLLMModelRowModel&, const LocalLLMModelRowModel&) = default;
};

// The row of `model` in the settings state.
LocalLLMModelRowModel presentLocalLLMModelRow(const LocalLLMModelInfo& model,
                                              const SettingsFeature::State& state);

// "Downloading… 42%": the percent truncated toward zero.
QString localLLMDownloadTooltip(double progress);

class LocalLLMModelRow : public QFrame {
  public:
    LocalLLMModelRow(Store<SettingsFeature> store, QWidget* parent = nullptr);

    void render(const LocalLLMModelRowModel& model);
    const LocalLLMModelRowModel& model() const { return model_; }

    // The context menu as it would open now; empty for a model neither downloaded nor
    // downloading.
    std::unique_ptr<QMenu> makeContextMenu();
    // The button of the action area (download or retry); null while it shows something else.
    QToolButton* actionButton() const;
    QWidget* actionArea() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void send(SettingsFeature::Action action) const { store_.send(std::move(action)); }

    Store<SettingsFeature> store_;
    LocalLLMModelRowModel model_;
    QLabel* mark_;
    QLabel* name_;
    QLabel* badge_;
    QLabel* details_;
    QLabel* storage_;
    QStackedLayout* actions_;
    QWidget* actionHolder_;
    CircularProgress* progress_;
    QToolButton* retry_;
    QLabel* downloaded_;
    QToolButton* download_;
};

}  // namespace dictova
