#pragma once
// The credit lines the main window's caption and the About box show.
#include <QString>

inline const QString kAuthorHandle = QStringLiteral("Ostrand Crew");
