# The Windows installer (NSIS: a Start-menu entry, an uninstaller, an entry in "Apps & features",
# silent with /S) and a portable zip, of the three self-contained programs.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION . RENAME copyright.txt)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/changelog DESTINATION . RENAME changelog.txt)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME kt84v-tool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
set(CPACK_PACKAGE_VENDOR Corvena)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Configuration and test tool for KT84-V temperature transmitters")
set(CPACK_PACKAGE_FILE_NAME kt84v-tool-${PROJECT_VERSION}.0-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY kt84v-tool)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY kt84v-tool)
# The Start-menu entry opens the window; kt84v-ctl and kt84v-serve are run from a console.
set(CPACK_PACKAGE_EXECUTABLES kt84v-tool "KT84-V 配置工具")
set(CPACK_STRIP_FILES ON)

# A 64-bit Unicode installer, like the programs it installs: it needs no 32-bit Windows layer,
# and the Start-menu entry has its Chinese name.
set(CPACK_NSIS_DEFINES "Unicode true\n  Target amd64-unicode")
set(icon ${PROJECT_SOURCE_DIR}/packaging/icons/kt84v-tool.ico)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "kt84v-tool ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "kt84v-tool ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON ${icon})
set(CPACK_NSIS_MUI_UNIICON ${icon})
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\kt84v-tool.exe)
set(CPACK_NSIS_URL_INFO_ABOUT "https://www.corvena.example")
set(CPACK_NSIS_CONTACT "support@corvena.example")
# An install over an earlier version removes that one first, without asking.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
include(CPack)
