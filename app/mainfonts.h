#pragma once
// The main window's fonts: the tool's families, and the point sizes its controls have always had.

class QWidget;

void ApplyMainWindowFonts(QWidget *window);
