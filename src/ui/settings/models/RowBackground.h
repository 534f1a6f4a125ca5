// The look shared by the rows of the model and language lists: a rounded rectangle filled
// with a faint blue and ringed in blue when the row is chosen, else on the control background
// with a faint gray ring.
#pragma once

class QPainter;
class QRectF;

namespace dictova {

void paintRowBackground(QPainter& painter, const QRectF& bounds, bool selected);

}  // namespace dictova
