#pragma once
// The fields a request is composed from and an answer fills: the station asked and the values
// the module holds, by names of their own (a request's text names them so).

#include <QString>
#include <optional>

enum class Field {
    Station,  // the address requests go to
    Ch1Temp,
    Ch2Temp,
    ModuleTemp,
    Ch1Offset,
    Ch2Offset,
    Ch1Type,
    Ch2Type,
    StationAddress,  // the module's own, as read or to be written
    BaudRate,
    StopBits,
    Parity,
    Id,
};

// "station", "ch1", "offset1", "type2", "stationaddress", "baudrate", ...
const char *FieldName(Field field);
std::optional<Field> FindField(const QString &name);
