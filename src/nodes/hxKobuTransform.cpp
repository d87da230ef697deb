/*
 * Moves geometry by translate, rotate and scale in one of two modes chosen by "detail". Object
 * mode composes the three values onto the object's world matrix inside beginObject and returns
 * false, so no per-element work follows. Element mode works only on Fibres: beginObject binds the
 * fibre points and spans, and computeRange evaluates the three vectors at each fibre's root vertex
 * and moves that fibre's points about its root. endEvaluation releases the bound fibres.
 */
#include "nodes/hxKobuTransform.h"

#include <cmath>
#include <string>

#include <ImathMatrix.h>
#include <ImathVec.h>
#include <boost/format.hpp>

#include "engine/hxKobuNodeDataBlock.h"

namespace {

// A NaN or infinite component in any axis fails the check.
bool isFinite(const Imath::V3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Moves the `count` points of one fibre, root first: each point is scaled away from the root
/// by `scale`, turned about it by `rotation`, and moved with the root by `translate`.
void transformFibre(Imath::V3f* points, std::size_t count, const Imath::M44f& rotation,
                    const Imath::V3f& scale, const Imath::V3f& translate) {
    // The root is copied because the first pass overwrites points[0]. Example: root (1,0,0), point
    // (1,2,0), scale (1,0.5,1), no rotation, translate (0,0,1): offset (0,2,0) becomes (0,1,0),
    // giving (1,1,1).
    const Imath::V3f root = points[0];
    for (std::size_t j = 0; j < count; ++j) {
        Imath::V3f turned;
        // The rotation matrix carries no translation, so only the scaled offset turns.
        rotation.multVecMatrix((points[j] - root) * scale, turned);
        points[j] = turned + root + translate;
    }
}

}  // namespace

hxKobuTransform::hxKobuTransform() = default;
hxKobuTransform::~hxKobuTransform() = default;

void hxKobuTransform::declareParameters() {
    m_detail = addIntParameter("detail", Object, "Detail").withChoices({"Object", "Element"});
    m_translate = addVectorParameter("translate", Imath::V3f(0.0f), "Translate");
    m_rotate = addVectorParameter("rotate", Imath::V3f(0.0f), "Rotate");
    m_scale = addVectorParameter("scale", Imath::V3f(1.0f), "Scale");
}

bool hxKobuTransform::beginObject() {
    const int detail = value(m_detail);
    // Object mode finishes here; returning false means computeRange is not run.
    if (detail == Object) {
        transformObject();
        return false;
    }
    HX::GeoObject& object = *currentObject();
    // Any other detail value, or a non-Fibres object, is left unchanged.
    if (detail != Element || object.type() != HX::Fibres) {
        return false;
    }
    std::string problem;
    if (!m_fibres.read(object, static_cast<std::size_t>(elementCount(object)), problem)) {
        reportError(problem);
        return false;
    }
    return true;
}

void hxKobuTransform::transformObject() {
    // In the order a host applies them to the matrix: translate, rotate, then scale.
    const Imath::V3f translate = value(m_translate);
    const Imath::V3f rotate = value(m_rotate);
    const Imath::V3f scale = value(m_scale);
    // Non-finite values report an error and leave the world matrix unchanged.
    if (!isFinite(translate) || !isFinite(rotate) || !isFinite(scale)) {
        reportError(boost::str(
            boost::format("Object %1% is not transformed: translate (%2% %3% %4%), rotate (%5% "
                          "%6% %7%) and scale (%8% %9% %10%) must be finite numbers.") %
            currentObject()->name() % translate.x % translate.y % translate.z % rotate.x %
            rotate.y % rotate.z % scale.x % scale.y % scale.z));
        return;
    }
    HX::GeoObject& object = *currentObject();
    Imath::M44f matrix = object.worldMatrix();
    matrix.translate(translate);
    // Imath's rotate reads the angles as radians, about X, Y and Z.
    matrix.rotate(rotate);
    matrix.scale(scale);
    object.setWorldMatrix(matrix);
}

void hxKobuTransform::computeRange(int begin, int end) {
    DataBlock& block = dataBlock();
    // Records are looked up once per range; their values are read after each fibre's vertex is
    // bound.
    const ParameterRecord& translate = block.parameter(m_translate);
    const ParameterRecord& rotate = block.parameter(m_rotate);
    const ParameterRecord& scale = block.parameter(m_scale);
    const kobu::FibreSpans& spans = m_fibres.spans();
    for (int i = begin; i < end; ++i) {
        const auto fibre = static_cast<std::size_t>(i);
        const std::size_t count = spans.count(fibre);
        // Fibres with no points or outside the group filter are left as they are.
        if (count == 0 || (hasGroupFilter() && !inGroup(m_fibres.key(fibre)))) {
            continue;
        }
        block.setElement(i);
        // Binding the root vertex makes expressions give one value per fibre.
        block.setVertex(static_cast<int>(spans.first(fibre)));
        const Imath::V3f angles = Imath::V3f(rotate.vector());
        const Imath::V3f factors = Imath::V3f(scale.vector());
        const Imath::V3f move = Imath::V3f(translate.vector());
        // A fibre whose values are not finite is skipped silently, unlike Object mode, which
        // reports.
        if (!isFinite(angles) || !isFinite(factors) || !isFinite(move)) {
            continue;
        }
        // A default M44f is the identity, so the matrix holds only the rotation.
        Imath::M44f rotation;
        rotation.rotate(angles);
        transformFibre(m_fibres.points() + spans.first(fibre), count, rotation, factors, move);
    }
}

void hxKobuTransform::endEvaluation() {
    // Releases the fibre points bound by the last Element-mode beginObject.
    m_fibres.clear();
}
