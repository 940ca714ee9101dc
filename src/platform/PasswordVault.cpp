#include "PasswordVault.h"

#include "AppPaths.h"

#include <QFileInfo>
#include <QPointer>

#include <qt6keychain/keychain.h>

namespace PasswordVault {

namespace {

const QString Service = QStringLiteral("Loyalty member login");

// The preferences file the password belongs with: another data folder is
// another member's session.
QString entryKey()
{
    return QFileInfo(AppPaths::preferencesFile()).absoluteFilePath();
}

Outcome outcomeOf(const QKeychain::Job *job)
{
    switch (job->error()) {
    case QKeychain::NoError:
        return Outcome::Done;
    case QKeychain::EntryNotFound:
        return Outcome::NotFound;
    default:
        return Outcome::Unavailable;
    }
}

// Starts the job; its answer goes to `answer` on the UI thread. The job
// deletes itself once finished: QtKeychain must never lose a job in flight.
template<typename JobType, typename Handler>
void start(JobType *job, QObject *context, Handler handler)
{
    const QString key = entryKey();
    job->setKey(key);
    job->setAutoDelete(true);
    // Never the clear-text QSettings fallback: without a store nothing is kept.
    job->setInsecureFallback(false);
    QPointer<QObject> guard(context);
    QObject::connect(job, &QKeychain::Job::finished, job, [guard, key, handler](QKeychain::Job *finished) {
        if (!guard || entryKey() != key)
            return;
        handler(static_cast<JobType *>(finished));
    });
    job->start();
}

} // namespace

void read(QObject *context, ReadAnswer answer)
{
    start(new QKeychain::ReadPasswordJob(Service), context, [answer](QKeychain::ReadPasswordJob *job) {
        if (!answer)
            return;
        const Outcome outcome = outcomeOf(job);
        const QString password = outcome == Outcome::Done ? job->textData() : QString();
        if (password.size() > MaxPasswordLength)
            answer(Outcome::NotFound, QString());
        else
            answer(outcome, password);
    });
}

void write(const QString &password, QObject *context, Answer answer)
{
    auto *job = new QKeychain::WritePasswordJob(Service);
    job->setTextData(password);
    start(job, context, [answer](QKeychain::WritePasswordJob *finished) {
        if (answer)
            answer(outcomeOf(finished));
    });
}

void remove(QObject *context, Answer answer)
{
    start(new QKeychain::DeletePasswordJob(Service), context, [answer](QKeychain::DeletePasswordJob *job) {
        if (!answer)
            return;
        // Nothing there is as good as deleted.
        const Outcome outcome = outcomeOf(job);
        answer(outcome == Outcome::NotFound ? Outcome::Done : outcome);
    });
}

} // namespace PasswordVault
