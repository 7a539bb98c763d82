// Opening a variable's definition: the converter dialog for converters, and the flow and stock
// dialogs through their entries for the other variables. The diagram reaches it through its
// editing seams when a variable is double-clicked.
#pragma once

#include "toolbox/types.h"

// Opens the dialog for the entity's kind; true when it was cancelled. Nothing (false) for an
// invalid index or a kind without a dialog yet.
bool open_variable_definition(SInt16 entity);
