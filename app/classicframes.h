#pragma once
// Panels drawn as classic frames: the frame line runs at half the caption's height and the
// caption sits on it, so that controls placed from the panel's top edge sit inside the frame.

class QWidget;

// Gives every panel (QGroupBox) inside the window the classic frame.
void UseClassicFrames(QWidget *window);
