#pragma once

#include <QIcon>
#include <QList>

// The 21 images of 24 x 24 pixels of the tool bar and of the tool bar
// customisation list, by index.
QList<QIcon> loadImageList();

// The program's own picture, and the same crossed out (capture off).
QIcon programIcon();
QIcon captureOffIcon();
