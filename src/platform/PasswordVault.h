#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The remembered password in the system's secret store (QtKeychain: the
// Secret Service on Linux), one entry per data folder. Every call returns at
// once; its answer comes later on the UI thread, while `context` lives and
// only if the data folder is still the one asked about. Calls are answered in
// the order they were made.
namespace PasswordVault {

enum class Outcome {
    Done,        // written, read or deleted
    NotFound,    // nothing stored for this data folder
    Unavailable, // no secret store, or it refused
};

using Answer = std::function<void(Outcome)>;
using ReadAnswer = std::function<void(Outcome, const QString &password)>;

void read(QObject *context, ReadAnswer answer);
void write(const QString &password, QObject *context, Answer answer);
void remove(QObject *context, Answer answer);

// Longer texts from the store are not ours and are ignored.
inline constexpr qsizetype MaxPasswordLength = 1024;

} // namespace PasswordVault
