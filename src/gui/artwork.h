// The program's own pictures, drawn with QPainter: the toolbar buttons, the program
// icon and the splash picture. No bitmap file is involved.
#pragma once

#include <QIcon>
#include <QPixmap>

enum class ToolIcon { Save, Cut, Copy, Paste, Print, FirstPage, PrevPage, NextPage, LastPage, HelpIndex };

QIcon ToolbarIcon(ToolIcon which);
QPixmap ProgramIcon(int size);
QPixmap SplashPicture();
