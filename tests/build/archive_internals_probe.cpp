// Compiled with the include folders that driver/ builds with: the public walk interface is
// found, and the archive library's format rules, private to it, are not.
#include "archive/walk.h"
#include "archive/format/format_rules.h"
