#pragma once

#include <iostream>
#include <sstream>
#include <string>

/// Collects what is written to the standard error stream (the log's error lines) while it
/// lives, so tests can check the messages a failure produced.
class CapturedErrors {
public:
    CapturedErrors() : m_previous(std::cerr.rdbuf(m_text.rdbuf())) {}
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;
    ~CapturedErrors() { std::cerr.rdbuf(m_previous); }

    std::string text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::streambuf* m_previous;
};
