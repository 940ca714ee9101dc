#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The microblog login between runs: one JSON file in the data folder that
// only its owner may read. A file that is corrupt, oversized, or readable or
// writable by group or others is refused and removed, so the next login
// replaces it.
struct MicroblogToken
{
    QString accessToken;
    QString refreshToken;
    // Invalid when the service gave no lifetime.
    QDateTime expiresAt;
};

namespace MicroblogTokenStore {

constexpr qint64 MaxFileBytes = 16 * 1024;

QString filePath();
std::optional<MicroblogToken> load();
// Written whole or not at all, owner-only (0600) from the start.
bool save(const MicroblogToken &token);
void clear();

} // namespace MicroblogTokenStore
