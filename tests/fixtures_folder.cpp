/*
 * Expands QUOREL_FIXTURES_PATH out of line, so callers compile without seeing the literal.
 */
#include "tests/fixtures_folder.h"

const char *quorel_fixtures_folder() { return QUOREL_FIXTURES_PATH; }
