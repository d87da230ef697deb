#pragma once

class hxKobuNode;

/// The record a node's counting pre-pass leaves for one visit of the node.
struct hxKobuNodeEvaluationContext {
    int marker = 1;
    int reserved[2] = {0, 0};
    /// The visited node, which owns this record.
    const hxKobuNode* node = nullptr;
};
