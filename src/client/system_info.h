#pragma once

#include <string>

namespace mirelto::system_info {

struct SystemInfo {
    std::string language;
    std::string country;  ///< Empty when the locale names none.
};

/// From a locale name such as "de_DE.UTF-8"; null counts as "C".
SystemInfo parseLocale(const char* name);

/// The description of the platform that a new client sends to the service. The first call sets
/// the process locale from the environment; later calls return the same text.
const std::string& getSystemInfoAsJsonString();

}  // namespace mirelto::system_info
