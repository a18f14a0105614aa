#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class FtpServer;

// One release as the update server holds it: the application, one more file
// package, two device packages, release notes, in a compressed manifest.
struct UpdateRelease
{
    int major = 3;
    int minor = 2;
    QByteArray app;
    QByteArray helper;
    QByteArray firmwareA; // device 12, version 3: 001203.pkg
    QByteArray firmwareB; // device 0, version 7: 000007.pkg
    QString notes = QStringLiteral("Faster uploads");

    // Contents that differ with the tag.
    static UpdateRelease sample(const QByteArray &tag = "1");

    QString manifest() const;
    // Puts everything under area/<platform>/ on the server, each file with
    // its signature (file name + ".sig") made with the tests' maker key.
    bool publish(FtpServer &server, const QString &area, QString *pError) const;
    // The file names publish() puts there, signatures left out.
    static QStringList files();
};
