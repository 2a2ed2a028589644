#pragma once

class QWidget;

// Moves a window, before it is first shown, to the middle of its screen.
void CentreOnScreen(QWidget *window);
