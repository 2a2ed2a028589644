#pragma once
// Names the tool shows of itself.

#include <QCoreApplication>
#include <QStringList>

// The maker's web site: in the main window's caption and on the splash screen.
constexpr char MakerUrl[] = "http://www.corvena.example";

// Caption of every message box that is given none.
constexpr char AppTitle[] = QT_TRANSLATE_NOOP("AppInfo", "温度测试仪数据读");

// The Chinese texts need a CJK font; "宋体" is asked for first wherever it is installed.
QStringList UiFontFamilies();
