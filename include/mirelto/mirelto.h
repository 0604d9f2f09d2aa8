#pragma once

// The whole public API but <mirelto/json_value.h>, which needs a third-party header.

#include "mirelto/array.h"
#include "mirelto/authentication.h"
#include "mirelto/callbacks.h"
#include "mirelto/client_state.h"
#include "mirelto/config.h"
#include "mirelto/counter.h"
#include "mirelto/datatype.h"
#include "mirelto/exceptions.h"
#include "mirelto/json.h"
#include "mirelto/list.h"
#include "mirelto/map.h"
#include "mirelto/permission.h"
#include "mirelto/remote_log.h"
#include "mirelto/replayer.h"
#include "mirelto/results.h"
#include "mirelto/type_info.h"
#include "mirelto/value.h"
#include "mirelto/variable.h"
