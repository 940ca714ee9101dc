#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// The merchant tool built beside the reference services draws the QR codes
// a store shows; tests scan its pictures as a member would.

// Writes the picture of the code args describe to png; empty when the tool failed.
inline QString merchantToolPicture(const QStringList &args, const QString &png)
{
    QProcess tool;
    tool.start(QFileInfo(qEnvironmentVariable("LOYALTY_SERVER")).dir().filePath(QStringLiteral("loyalty-merchant")),
               args + QStringList{QStringLiteral("--png"), png});
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0)
        return QString();
    return png;
}

// A code of the demo's store 1 made by its staff member 42, Alice.
inline QString storeOneCode(const QStringList &args, const QString &png)
{
    return merchantToolPicture(args + QStringList{QStringLiteral("--merchant-id"), QStringLiteral("1001"),
                                                  QStringLiteral("--staff-id"), QStringLiteral("42"),
                                                  QStringLiteral("--staff-name"), QStringLiteral("Alice"),
                                                  QStringLiteral("--store-id"), QStringLiteral("1")},
                               png);
}
