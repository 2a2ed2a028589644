#pragma once
// The main window's controls for the fields the requests and answers name, and its buttons for
// the requests.

#include "device/fields.h"
#include "device/requests.h"

// The object name of the field's box or list in frmmain.ui.
const char *FieldControlName(Field field);

// The object name of the request's button in frmmain.ui.
const char *RequestButton(RequestId request);
