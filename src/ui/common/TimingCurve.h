// The cubic Bézier timing curves of the common easings: the share of the way covered after
// `progress` (0 to 1) of the time, for a curve from (0, 0) to (1, 1) with control points
// (x1, y1) and (x2, y2).
#pragma once

namespace dictova {

double cubicBezierTiming(double progress, double x1, double y1, double x2, double y2);

}  // namespace dictova
