#include "base/ProgramVersion.h"

// The build defines ZOVRANT_VERSION for this file alone, from the project's version.
#ifndef ZOVRANT_VERSION
#error "ZOVRANT_VERSION is defined by the build from the project's version"
#endif

QString ProgramVersion()
{
    return QStringLiteral(ZOVRANT_VERSION);
}

QString ProgramCaption()
{
    return QStringLiteral("Zovrant v ") + ProgramVersion();
}
