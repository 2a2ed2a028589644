/*
 * Maps a Field to its text and back through one array indexed by the enum's value.
 */
#include "device/fields.h"

#include <iterator>

namespace {

// In the order of Field.
constexpr const char *kNames[] = {"station",  "ch1",    "ch2",   "moduletemp",     "offset1",
                                  "offset2",  "type1",  "type2", "stationaddress", "baudrate",
                                  "stopbits", "parity", "id"};
// The count is checked here, the order is not: a field inserted in the enum needs its name at the
// same position.
static_assert(std::size(kNames) == int(Field::Id) + 1, "a name for every field");

}  // namespace

const char *FieldName(Field field)
{
    return kNames[int(field)];
}

std::optional<Field> FindField(const QString &name)
{
    for (int i = 0; i < int(std::size(kNames)); ++i) {
        if (name == QLatin1String(kNames[i])) return Field(i);
    }
    return std::nullopt;
}
