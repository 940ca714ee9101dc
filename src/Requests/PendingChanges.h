#pragma once

#include <QString>

// Which record types carry local changes the services have not yet taken:
// set when a synchronisation goes out, cleared once its answer is stored.
// Kept in the preferences file so a change made offline survives a restart,
// and a fetch never overwrites it.
namespace PendingChanges {

bool has(const QString &typeName);
void mark(const QString &typeName);
void clear(const QString &typeName);

} // namespace PendingChanges
