#pragma once
// A credential that differs from a real one in its first character, whatever that is (the
// fixture's credential is random: a fixed replacement would sometimes be the same character).
#include <string>

namespace ds::test {

inline std::string wrong_credential(std::string credential) {
    credential[0] = credential[0] == 'x' ? 'y' : 'x';
    return credential;
}

}  // namespace ds::test
