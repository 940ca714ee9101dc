/*
 * Keeps a token pair with an optional expiry in one compact JSON file in the documents folder.
 * load refuses and deletes a file that has any group or other bit set, is larger than
 * MaxFileBytes, cannot be opened, or fails parse. save writes through QSaveFile with owner-only
 * permissions, then checks the bits of the committed file. clear removes the file.
 */
#include "MicroblogTokenStore.h"

#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Any group or other bit, execute included, makes load refuse the file.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                             | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::WriteOther | QFileDevice::ExeOther;
// Counted in characters of the decoded QString, for each token separately.
constexpr int kMaxTokenLength = 4096;

std::optional<MicroblogToken> parse(const QByteArray &bytes)
{
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    const QJsonValue access = object.value(u"accessToken"_qs);
    const QJsonValue refresh = object.value(u"refreshToken"_qs);
    const QJsonValue expires = object.value(u"expiresAt"_qs);
    // A refresh token or expiry may be absent, but one that is present must have the right JSON
    // type. An absent refresh token reads back as an empty string. Text that is not a JSON object
    // gives an empty object, which fails the access-token check.
    if (!access.isString() || access.toString().isEmpty() || access.toString().size() > kMaxTokenLength
        || !(refresh.isString() || refresh.isUndefined()) || refresh.toString().size() > kMaxTokenLength
        || !(expires.isDouble() || expires.isUndefined()))
        return std::nullopt;
    MicroblogToken token{access.toString(), refresh.toString(), {}};
    if (expires.isDouble())
        token.expiresAt = QDateTime::fromMSecsSinceEpoch(qint64(expires.toDouble()), Qt::UTC);
    return token;
}

} // namespace

QString MicroblogTokenStore::filePath()
{
    return QDir(AppPaths::documentsDir()).filePath(u"microblogToken.json"_qs);
}

std::optional<MicroblogToken> MicroblogTokenStore::load()
{
    QFile file(filePath());
    if (!file.exists())
        return std::nullopt;
    std::optional<MicroblogToken> token;
    // The read stops one byte past the limit even if the file grew after the size check.
    if ((file.permissions() & kOthers) == 0 && file.size() <= MaxFileBytes && file.open(QIODevice::ReadOnly))
        token = parse(file.read(MaxFileBytes + 1));
    // Every refusal deletes the file, whether it is a bad permission, an oversize file, a failed
    // open or a failed parse. The file is closed first so the open handle does not hold it.
    if (!token) {
        file.close();
        file.remove();
    }
    return token;
}

bool MicroblogTokenStore::save(const MicroblogToken &token)
{
    QJsonObject object{{u"accessToken"_qs, token.accessToken}};
    if (!token.refreshToken.isEmpty())
        object.insert(u"refreshToken"_qs, token.refreshToken);
    if (token.expiresAt.isValid())
        object.insert(u"expiresAt"_qs, double(token.expiresAt.toMSecsSinceEpoch()));
    QDir().mkpath(AppPaths::documentsDir());
    QSaveFile file(filePath());
    // The temporary file is narrowed before anything is written to it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly))
        return false;
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    // Success also requires that the file, after commit puts it in place, shows no group or other
    // bits.
    return (QFile::permissions(filePath()) & kOthers) == 0;
}

void MicroblogTokenStore::clear()
{
    QFile::remove(filePath());
}
