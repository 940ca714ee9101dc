// The baseline of bench_startup: the smallest Qt Widgets program that shows
// a phone-sized window with a label, says "painted" once its first frame has
// been painted and flushed, and exits.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

class FirstFrameApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (m_depth == 0 && m_painted && !m_reported) {
            m_reported = true;
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, this, &QCoreApplication::quit);
        }
        return result;
    }

private:
    int m_depth = 0;
    bool m_painted = false;
    bool m_reported = false;
};

} // namespace

int main(int argc, char *argv[])
{
    FirstFrameApplication app(argc, argv);
    QLabel label(QStringLiteral("Loyalty"));
    label.resize(320, 568);
    label.show();
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}
