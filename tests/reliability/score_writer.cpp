// score_writer FILE: raises every score of FILE by one, over and over, one
// WriteINI each, until it is killed.
#include "modINI.h"

#include <QCoreApplication>
#include <QString>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    for (;;) {
        for (int i = 0; i < 20; ++i) {
            const QString user = QStringLiteral("User%1").arg(i);
            const int score = ReadINI(QStringLiteral("UserScores"), user, QStringLiteral("0"), file).toInt();
            WriteINI(QStringLiteral("UserScores"), user, QString::number(score + 1), file);
        }
    }
}
