#include "device/fields.h"

namespace {

constexpr Field kLastField = Field::Id;

}  // namespace

const char *FieldName(Field field)
{
    switch (field) {
        case Field::Station:
            return "station";
        case Field::Ch1Temp:
            return "ch1";
        case Field::Ch2Temp:
            return "ch2";
        case Field::ModuleTemp:
            return "moduletemp";
        case Field::Ch1Offset:
            return "offset1";
        case Field::Ch2Offset:
            return "offset2";
        case Field::Ch1Type:
            return "type1";
        case Field::Ch2Type:
            return "type2";
        case Field::StationAddress:
            return "stationaddress";
        case Field::BaudRate:
            return "baudrate";
        case Field::StopBits:
            return "stopbits";
        case Field::Parity:
            return "parity";
        case Field::Id:
            return "id";
    }
    return "";
}

std::optional<Field> FindField(const QString &name)
{
    for (int i = 0; i <= int(kLastField); ++i) {
        if (name == QLatin1String(FieldName(Field(i)))) return Field(i);
    }
    return std::nullopt;
}
