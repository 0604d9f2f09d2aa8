#pragma once

#include <cstdlib>
#include <string>

namespace mirelto::test {

/// A number that the environment can replace, to run a test's long form or to repeat one seed.
inline unsigned fromEnvironment(const char* name, unsigned shortForm) {
    const char* text = std::getenv(name);
    return text ? static_cast<unsigned>(std::stoul(text)) : shortForm;
}

}  // namespace mirelto::test
