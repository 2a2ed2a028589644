/*
 * Maps each field to the object name of its control by a switch, so the order of Field does not
 * matter here.
 */
#include "app/fieldcontrols.h"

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
    // Reached only by a value that no case names; without a default label, a compiler can warn
    // when a new field lacks a case.
    return "";
}
