// The 8.3 form in which the session keeps its member mask; the rule is support/wildcards.h's.
#pragma once

#include "support/wildcards.h"

namespace archive {

using support::NamePattern;
using support::NamePatternOf;
using support::PatternMatches;
using support::TakesEveryName;

}  // namespace archive
