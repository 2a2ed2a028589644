#include "app/controlnames.h"

const char *FieldControlName(Field field)
{
    switch (field) {
        case Field::Station:
            return "Slaveaddr";
        case Field::Ch1Temp:
            return "CH1";
        case Field::Ch2Temp:
            return "CH2";
        case Field::ModuleTemp:
            return "NtcTemp";
        case Field::Ch1Offset:
            return "just1";
        case Field::Ch2Offset:
            return "just2";
        case Field::Ch1Type:
            return "Array_type_CH1";
        case Field::Ch2Type:
            return "Array_type_CH2";
        case Field::StationAddress:
            return "fhGPRSaddr";
        case Field::BaudRate:
            return "bt";
        case Field::StopBits:
            return "usart_stop";
        case Field::Parity:
            return "usart_PS";
        case Field::Id:
            return "random_ID";
    }
    return "";
}

const char *RequestButton(RequestId request)
{
    switch (request) {
        case RequestId::EnterSettings:
            return "Command16";
        case RequestId::ReadCh1Temp:
            return "Command8";
        case RequestId::ReadCh2Temp:
            return "Command9";
        case RequestId::ReadTemps:
            return "Command12";
        case RequestId::ReadOffset1:
            return "Command2";
        case RequestId::ReadOffset2:
            return "Command14";
        case RequestId::ReadOffsets:
            return "Command22";
        case RequestId::WriteOffset1:
            return "Command3";
        case RequestId::WriteOffset2:
            return "Command13";
        case RequestId::WriteOffsets:
            return "Command19";
        case RequestId::ReadType1:
            return "Command27";
        case RequestId::ReadType2:
            return "Command40";
        case RequestId::ReadTypes:
            return "Command11";
        case RequestId::WriteType1:
            return "Command26";
        case RequestId::WriteType2:
            return "Command41";
        case RequestId::WriteTypes:
            return "Command15";
        case RequestId::ReadModuleTemp:
            return "Command25";
        case RequestId::ReadStationAddress:
            return "Command20";
        case RequestId::WriteStationAddress:
            return "Command21";
        case RequestId::ReadBaudRate:
            return "Command7";
        case RequestId::WriteBaudRate:
            return "Command6";
        case RequestId::ReadStopBits:
            return "Command65";
        case RequestId::WriteStopBits:
            return "Command64";
        case RequestId::ReadParity:
            return "Command55";
        case RequestId::WriteParity:
            return "Command60";
        case RequestId::ReadId:
            return "Command36";
    }
    return "";
}
