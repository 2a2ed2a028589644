#pragma once
// The Qt platform of a program that draws a document and shows no window (kt84v-ctl report),
// so that it needs no display: Qt's offscreen platform on Linux; on Windows, whose offscreen
// platform has no fonts, the system's own, which needs no window either (drawing_win.cpp).

// Before the QGuiApplication is made.
void UseDrawingPlatform();
