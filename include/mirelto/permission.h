#pragma once

#include <cstdint>

namespace mirelto {

enum class Permission : std::int32_t { NONE = 0, READ = 1, READ_WRITE = 3 };

}  // namespace mirelto
