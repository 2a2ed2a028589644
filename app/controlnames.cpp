/*
 * Looks up the object names of controls and buttons in two tables indexed by the enumerator's
 * number, so each table must keep its enum's order.
 */
#include "app/controlnames.h"

#include <iterator>

namespace {

// In the order of Field.
constexpr const char *kFieldControls[] = {
    "Slaveaddr",      "CH1",        "CH2", "NtcTemp",    "just1",    "just2",    "Array_type_CH1",
    "Array_type_CH2", "fhGPRSaddr", "bt",  "usart_stop", "usart_PS", "random_ID"};
// Compares the count only, and only while Id is the last Field: two swapped names would pass and
// pick the wrong controls.
static_assert(std::size(kFieldControls) == int(Field::Id) + 1, "a control for every field");

// In the order of RequestId.
constexpr const char *kRequestButtons[] = {
    "Command16", "Command8",  "Command9",  "Command12", "Command2",  "Command14", "Command22",
    "Command3",  "Command13", "Command19", "Command27", "Command40", "Command11", "Command26",
    "Command41", "Command15", "Command25", "Command20", "Command21", "Command7",  "Command6",
    "Command65", "Command64", "Command55", "Command60", "Command36"};
static_assert(std::size(kRequestButtons) == int(RequestId::ReadId) + 1,
              "a button for every request");

}  // namespace

const char *FieldControlName(Field field)
{
    // The field must be a real enumerator, as it indexes the table directly.
    return kFieldControls[int(field)];
}

const char *RequestButton(RequestId request)
{
    return kRequestButtons[int(request)];
}
