#pragma once

#include "engine/hxKobuNode.h"

/// Turns the strand system of its input into a fibres object ("Strands to Fibres"), so that
/// grooms and guides can be shaded, deformed and exported like grown fur, or the first fibres
/// object of its input into a groom ("Fibres to Strands") for the nodes downstream.
///
/// Creates and builds its whole output, which starts from its input's imported meshes, instance
/// sources and strand system but none of its objects.
class hxKobuConvert : public hxKobuNode {
public:
    /// The "conversion" menu.
    enum Conversion : int { StrandsToFibres = 0, FibresToStrands = 1 };

    void declareParameters() override;
    void buildOutput() override;

private:
    void convertStrandsToFibres(const hxKobuData& source);
    void convertFibresToStrands(const hxKobuData& source);
    /// The graph global "repeatEnds", never below 0.
    int repeatEnds() const;

    hxKobuIntParameter m_conversion;
    hxKobuFloatParameter m_radiusOfInfluence;
};
