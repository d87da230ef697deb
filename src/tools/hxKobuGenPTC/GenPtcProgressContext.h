#pragma once

#include "engine/hxKobuApplicationContext.h"

class TerminalProgress;

/// The exporter's evaluation context: feeds the evaluation's progress reports (nodes done out
/// of the counted total, and the node entering its computation) to a terminal progress line,
/// and returns the memory a node freed to the system when a node starts or ends.
class GenPtcProgressContext : public hxKobuApplicationContext {
public:
    /// `progress` must outlive the context's evaluations.
    explicit GenPtcProgressContext(TerminalProgress& progress) : m_progress(progress) {}

    void reportProgress(int percent) override;
    void nodeStateChanged() override;

private:
    void show(const std::string& fallbackActivity);

    TerminalProgress& m_progress;
};
