/*
 * Parses the command line before any QApplication exists. A parse error exits with 2 and an info
 * text exits with 0; otherwise the environment is prepared and the chosen mode runs.
 */
#include "AppModes.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    AppModes modes = AppModes::parse(arguments);
    if (!modes.error.isEmpty()) {
        QTextStream(stderr) << modes.error << '\n';
        return 2;
    }
    if (!modes.infoText.isEmpty()) {
        QTextStream(stdout) << modes.infoText << '\n';
        return 0;
    }
    const QString notice = modes.prepareEnvironment();
    if (!notice.isEmpty())
        QTextStream(stdout) << notice << '\n';
    QApplication app(argc, argv);
    return modes.exec();
}
