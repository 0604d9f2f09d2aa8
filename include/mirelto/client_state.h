#pragma once

namespace mirelto {

enum class ClientState { ONLINE = 0, OFFLINE = 1 };

}  // namespace mirelto
