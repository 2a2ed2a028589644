#pragma once
// The main window's controls for the fields the requests and answers name.

#include "device/fields.h"

// The object name of the field's box or list in frmmain.ui.
const char *FieldControlName(Field field);
