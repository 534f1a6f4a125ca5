/*
 * Builds the banner from a content value and checks its child widgets directly. An absent subtitle
 * or progress hides its widget, both at construction and when setContent replaces the content
 * later. A progress outside 0 to 1, or one that is not a number, still has to give a bar between
 * empty and full.
 */
#include <QLabel>
#include <QProgressBar>

#include <cmath>
#include <limits>

#include "ui/settings/models/AutoDownloadBannerView.h"
#include "ui/settings/models/ModelViewsTesting.h"

namespace dictova::testing {
namespace {

using Banner = AutoDownloadBannerView;

class AutoDownloadBanner : public ViewTest {};

TEST_F(AutoDownloadBanner, ShowsOnlyTheLinesItIsGiven) {
    Banner bare({"Download failed", std::nullopt, std::nullopt, Banner::Style::error});
    EXPECT_EQ(bare.titleLabel()->text(), "Download failed");
    // isHidden reads the label's own state; isVisible would also be false merely because the
    // parent banner is not on screen.
    EXPECT_TRUE(bare.subtitleLabel()->isHidden());
    EXPECT_TRUE(bare.progressBar()->isHidden());

    Banner full({"Download a model to start transcribing", QString("Choose a model below."), 0.25,
                 Banner::Style::info});
    EXPECT_FALSE(full.subtitleLabel()->isHidden());
    EXPECT_EQ(full.subtitleLabel()->text(), "Choose a model below.");
    EXPECT_FALSE(full.progressBar()->isHidden());

    // The same banner told to drop its extra lines drops them.
    full.setContent({"Done", std::nullopt, std::nullopt, Banner::Style::info});
    EXPECT_TRUE(full.subtitleLabel()->isHidden());
    EXPECT_TRUE(full.progressBar()->isHidden());
}

TEST_F(AutoDownloadBanner, ProgressBarStaysWithinEmptyAndFull) {
    const struct {
        double progress;
        double shown;
    } cases[] = {{0.4, 0.4}, {1.7, 1.0}, {-0.2, 0.0},
                 {0.0, 0.0}, {1.0, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    // NaN needs its own care, since it compares false with both bounds and would pass a plain
    // clamp.
    for (const auto& each : cases) {
        Banner banner({"Downloading", std::nullopt, each.progress, Banner::Style::info});
        const QProgressBar* bar = banner.progressBar();
        // Measured against the bar's own range, so the number of steps may change; the tolerance
        // below allows for whole-number steps.
        const double fraction =
            static_cast<double>(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum());
        EXPECT_NEAR(fraction, each.shown, 1e-3) << each.progress;
    }
}

}  // namespace
}  // namespace dictova::testing
