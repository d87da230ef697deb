/*
 * Copies the text between successive ${NAME} matches into the result, replacing each match with
 * that variable's environment value.
 */
#include "geo/ExpandVariables.h"

#include <cstdlib>

#include <boost/xpressive/xpressive_static.hpp>

namespace HX {

std::string expandVariables(const std::string& text) {
    using namespace boost::xpressive;
    static const sregex reference = "${" >> (s1 = +(alnum | '_')) >> '}';

    std::string result;
    result.reserve(text.size());
    auto copiedUpTo = text.begin();
    for (sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
        const smatch& match = *it;
        result.append(copiedUpTo, match[0].first);
        const char* value = std::getenv(match[1].str().c_str());
        // An undefined variable keeps the whole match, so "${HOME}" stays literally "${HOME}"; a
        // defined but empty one gives nothing.
        result += value ? std::string(value) : match[0].str();
        copiedUpTo = match[0].second;
    }
    result.append(copiedUpTo, text.end());
    return result;
}

}  // namespace HX
