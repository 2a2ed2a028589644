# libmosquitto, the MQTT client library, as the target Mosquitto::Mosquitto. On Linux it is
# Debian's libmosquitto-dev, found through pkg-config. On Windows it is the static library that
# scripts/windows-qt.sh builds beside Qt; scripts/windows-build.sh names it in
# MOSQUITTO_INCLUDE_DIR and MOSQUITTO_LIBRARY, as the cross toolchain searches MinGW's own
# folders alone. A static libmosquitto wants LIBMOSQUITTO_STATIC where its header is read, and
# Winsock.
if(WIN32)
    find_path(MOSQUITTO_INCLUDE_DIR mosquitto.h)
    find_library(MOSQUITTO_LIBRARY mosquitto_static)
    include(FindPackageHandleStandardArgs)
    find_package_handle_standard_args(Mosquitto REQUIRED_VARS MOSQUITTO_LIBRARY MOSQUITTO_INCLUDE_DIR)
    if(Mosquitto_FOUND AND NOT TARGET Mosquitto::Mosquitto)
        add_library(Mosquitto::Mosquitto STATIC IMPORTED)
        set_target_properties(Mosquitto::Mosquitto PROPERTIES
            IMPORTED_LOCATION ${MOSQUITTO_LIBRARY}
            INTERFACE_INCLUDE_DIRECTORIES ${MOSQUITTO_INCLUDE_DIR}
            INTERFACE_COMPILE_DEFINITIONS LIBMOSQUITTO_STATIC
            INTERFACE_LINK_LIBRARIES ws2_32)
    endif()
else()
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
        pkg_check_modules(MOSQUITTO QUIET IMPORTED_TARGET libmosquitto)
    endif()
    include(FindPackageHandleStandardArgs)
    find_package_handle_standard_args(Mosquitto REQUIRED_VARS MOSQUITTO_LINK_LIBRARIES
                                      VERSION_VAR MOSQUITTO_VERSION)
    if(Mosquitto_FOUND AND NOT TARGET Mosquitto::Mosquitto)
        add_library(Mosquitto::Mosquitto INTERFACE IMPORTED)
        target_link_libraries(Mosquitto::Mosquitto INTERFACE PkgConfig::MOSQUITTO)
    endif()
endif()
