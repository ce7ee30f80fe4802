#pragma once

// The customer list as the operator meets it, timed from the operator's action to the rows on screen,
// each beside the engine's own time for the statement the list ran (rawstatement.h) and the ratio.

#include "core/database.h"

#include <functional>
#include <string>

void registerGridSpeedCases(const std::string& suffix, std::function<Database&()> database);
