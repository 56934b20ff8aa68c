// The database layer in one include: pool and connections, queries, the
// one-statement helpers and the server options.
#pragma once

#include "core/db_format.h"
#include "core/db_helpers.h"
#include "core/db_params.h"
#include "core/db_pool.h"
#include "core/db_query.h"
#include "core/db_value.h"
#include "core/serveroptions.h"
