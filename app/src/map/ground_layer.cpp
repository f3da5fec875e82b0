// SPDX-License-Identifier: GPL-3.0-or-later
#include "map/ground_layer.h"

#include <vector>

namespace pathwright::map {

void paintGrounds(QPainter& painter, const GroundFrame& frame,
                  std::initializer_list<GroundLayer*> stack) {
    std::vector<GroundLayer*> shown;
    for (GroundLayer* layer : stack)
        if (layer) shown.push_back(layer);
    for (GroundLayer* layer : shown) layer->prepare(frame);
    // Filling the view costs a frame milliseconds at two device pixels a point: nothing is
    // painted that an opaque ground over it hides.
    std::size_t from = 0;
    for (std::size_t i = shown.size(); i-- > 0;)
        if (shown[i]->covers(frame)) {
            from = i;
            break;
        }
    for (std::size_t i = from; i < shown.size(); ++i) shown[i]->paint(painter, frame);
}

}  // namespace pathwright::map
