#pragma once

#include <QString>

// The program's version, as the build's project names it ("2.1"): written in one place.
QString ProgramVersion();
// The caption of the program's windows and message boxes: "Zovrant v " and the version.
QString ProgramCaption();
