#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <ImathVec.h>

#include "engine/hxKobuNode.h"
#include "nodes/common/ElementIds.h"
#include "nodes/common/FibreSpans.h"

/// Attaches shading data to fibres for a renderer: for each group of settings that is switched
/// on (colour, HSV adjustment, colour shift limits, occlusion, opacity, specular) it writes
/// attributes named like the group's parameters, filled by evaluating those parameters, and
/// records the name each attribute is exported under ("diffuseColor" as "diffuse_color", ...).
///
/// "diffuseColor" holds one colour per vertex, evaluated at each vertex; every other attribute
/// holds one value per fibre, evaluated with the fibre's root vertex bound. Values are stored as
/// evaluated, unclamped. Existing values of these attributes are kept for fibres the node does
/// not shade (outside its group, or without vertices). Works in place.
class hxKobuShader : public hxKobuNode {
public:
    hxKobuShader();
    ~hxKobuShader() override;

    void declareParameters() override;
    bool beginObject() override;
    void computeRange(int begin, int end) override;
    void endEvaluation() override;

private:
    /// One attribute the node writes, named after the parameter that fills it.
    struct Channel {
        int slot;
        std::string name;
        std::string exportName;
        bool isVector;
        bool perVertex;
    };
    /// A group of channels switched on and off together.
    struct Group {
        hxKobuBoolParameter toggle;
        std::vector<Channel> channels;
    };
    /// A channel switched on for the current object, with the values it fills.
    struct Target {
        const Channel* channel;
        float* floats;
        Imath::V3f* vectors;
    };
    static constexpr std::size_t kMaxChannels = 10;

    Group& addGroup(const hxKobuBoolParameter& toggle);
    static void addChannel(Group& group, const hxKobuVectorParameter& parameter,
                           const std::string& exportName, bool perVertex = false);
    static void addChannel(Group& group, const hxKobuFloatParameter& parameter,
                           const std::string& exportName);
    /// Records the channel's export name and makes its attribute the right size.
    Target prepareTarget(HX::GeoObject& fibres, const Channel& channel, std::size_t fibreCount);
    /// Stores the value of `target`'s parameter, as evaluated by `record`, at `index`.
    static void store(const Target& target, const ParameterRecord& record, std::size_t index);

    std::vector<Group> m_groups;
    std::vector<Target> m_targets;
    kobu::FibreSpans m_spans;
    kobu::ElementIds m_ids;
};
