#pragma once

#include "geo/GeoObject.h"

/// Catmull-Clark subdivision of a polygon mesh object to the number of levels held in element 0
/// of its Int attribute "kobuSubdivisionIterations" (2 when the attribute is missing or empty).
///
/// Boundary edges are kept infinitely sharp while boundary corners stay smooth; the texture
/// coordinates "u" and "v" (one value per face corner) are refined bilinearly, and a seam stays
/// wherever the corners around a vertex hold different values.
///
/// The result is a new Static mesh object with the input's name, made of quads only:
/// - "numFaceVertices" (all 4) and "vertexId", numbered from 0 over the final level's vertices;
/// - the refined "P", "Pref", "N", "Nref" that the input has as Vector attributes with one value
///   per vertex, and each user vertex attribute: a Float or Vector attribute with one value per
///   vertex whose name starts with "kobuAttribute" and has a further word after an underscore
///   ("kobuAttribute_mass"). Normals are refined like positions and not renormalised;
/// - "u" and "v", one value per quad corner;
/// - every face set of the input copied unchanged with face-set kind 2 (its indices still name
///   coarse faces), and then "faceIndex", the coarse face of each quad.
/// Nothing else is carried over: no world matrix, no meta data, no other attribute.
///
/// Returns `mesh` itself when the level is 0 or less, and, after reporting an error through the
/// log, when the mesh cannot be subdivided: "P", "numFaceVertices", "vertexId", "u" or "v" missing
/// or inconsistent with each other, a face of fewer than three corners, a corner naming a vertex
/// that does not exist, a face set that is not an Int attribute, or a level whose result could
/// not be indexed. A "Pref", "N" or "Nref" that does not hold one value per vertex is reported
/// and left out. Returns an empty pointer for an empty `mesh`.
///
/// Attributes are read at their current time; `mesh` is not modified apart from the cached
/// interpolated samples that reading may add. Different meshes may be subdivided concurrently.
HX::GeoObject::Ptr subdivideMesh(const HX::GeoObject::Ptr& mesh);
