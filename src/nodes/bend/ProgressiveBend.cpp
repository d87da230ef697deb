#include "nodes/bend/ProgressiveBend.h"

#include <cmath>

#include "nodes/common/TurnFrame.h"

namespace kobu::bend {

float ProgressiveBend::amount(float bend, float bendRandom, float draw) {
    const float product = bend * (draw * bendRandom + (1.0f - bendRandom));
    return static_cast<float>(std::fabs(static_cast<double>(product)));
}

std::optional<ProgressiveBend> ProgressiveBend::plan(const BendValues& values) {
    const float bendAmount = amount(values.bend, values.bendRandom, values.draw);
    if (!std::isfinite(bendAmount) || !std::isfinite(values.direction)) {
        return std::nullopt;
    }
    const auto frame = TurnFrame::fromNormal(values.normal, values.up);
    if (!frame) {
        return std::nullopt;
    }
    Imath::V3f towards = frame->forward();
    if (values.direction != 0.0f) {
        const double phi = static_cast<double>(values.direction) * M_PI;
        towards = (towards * static_cast<float>(std::cos(phi)) +
                   frame->side() * static_cast<float>(std::sin(phi)))
                      .normalized();
    }
    if (values.reversed) {
        towards = -towards;
    }
    return ProgressiveBend(PartialTurn(frame->normal(), towards), bendAmount, values.start,
                           values.end);
}

void ProgressiveBend::apply(Imath::V3f* points, const float* strandu, std::size_t count,
                            float length) const {
    if (!(length > 0.0f) || !std::isfinite(length) || m_amount == 0.0f) {
        return;
    }
    // Each segment is turned by the turns of itself and of every segment before it; the
    // turns share one axis, so they add up to one running fraction and each vertex is placed
    // once, at its turned segment from the already placed vertex before it.
    float turned = 0.0f;
    Imath::V3f previousOriginal = points[0];
    for (std::size_t j = 1; j < count; ++j) {
        const Imath::V3f segment = points[j] - previousOriginal;
        previousOriginal = points[j];
        const float u = strandu[j];
        if (m_start <= u && u <= m_end) {
            turned += segment.length() / length * m_amount;
        }
        if (turned != 0.0f) {
            points[j] = points[j - 1] + m_quarterTurn.at(turned).rotateVector(segment);
        }
    }
}

}  // namespace kobu::bend
