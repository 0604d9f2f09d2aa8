// A frame as it is received over HTTPS or the push channel.

#include "harness.h"
#include "protocol/protocol.h"

using namespace mirelto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::silenceLog();
    std::shared_ptr<Protocol> message;
    try {
        message = Protocol::unpack(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const UnknownProtocol&) {
    } catch (const MireltoException&) {
    } catch (const std::invalid_argument&) {  // The JSON text of a value.
    }
    if (!message) return 0;

    // Received operations are stored packed, so what was read once must read the same again.
    const auto packed = message->pack();
    fuzz::insist(Protocol::unpack(packed)->pack() == packed, "a message survives packing");
    return 0;
}
