// An English interface text that travels as data (a feature's state, an error, a shared value)
// before a view shows it. Views look such texts up in the interface language when they show
// them, so a change of language reaches them too; the mark lets the list of interface texts
// find them in the sources, since no lookup call stands beside them.
#pragma once

namespace dictova {

constexpr const char* interfaceText(const char* english) {
    return english;
}

}  // namespace dictova
