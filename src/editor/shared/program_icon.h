// The program's icon, drawn at every size the desktop asks for; compiled into
// the program so the windows carry it wherever the program runs from.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
