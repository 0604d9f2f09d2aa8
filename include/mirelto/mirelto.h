#pragma once

// The whole public API but <mirelto/json_value.h>, which needs a third-party header.

#include "mirelto/client_state.h"
#include "mirelto/config.h"
#include "mirelto/exceptions.h"
#include "mirelto/json.h"
#include "mirelto/permission.h"
#include "mirelto/remote_log.h"
#include "mirelto/value.h"
