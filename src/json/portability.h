#pragma once

#include "mirelto/json.h"

namespace mirelto {

/// Whether parsing the document's text gives the document back. It does not when it is nested too
/// deeply, or holds malformed UTF-8 or a number that is not finite.
bool survivesAsText(const JsonElement& document);

}  // namespace mirelto
