/*
 * Keeps the member's ids, phone, remembered account, login choices and last position as keys of
 * the preferences file, in INI format. Each call opens its own QSettings through preferences() and
 * drops it on return, so nothing is cached between calls. QSettings writes pending changes when
 * the object is destroyed, so each change is written at the end of the call that made it. Calls
 * that touch several keys share one object for all of them.
 */
#include "UserMgr.h"

#include "AppPaths.h"
#include "NumberRule.h"

#include <QSettings>

#include <memory>

namespace {

const QString kUserId = QStringLiteral("user_id");
const QString kOutUserId = QStringLiteral("out_user_id");
const QString kMemberPhone = QStringLiteral("member_phone");
const QString kAccount = QStringLiteral("user_account");
// Written by older builds only, in clear: read once to move it out.
const QString kPassword = QStringLiteral("user_password");
const QString kLongitude = QStringLiteral("current_longitude");
const QString kLatitude = QStringLiteral("current_latitude");
const QString kAutoLogin = QStringLiteral("user_autologin");
const QString kRememberMe = QStringLiteral("user_remember_me");
const QString kPasswordNotKeptTold = QStringLiteral("password_not_kept_told");

std::unique_ptr<QSettings> preferences()
{
    return std::make_unique<QSettings>(AppPaths::preferencesFile(), QSettings::IniFormat);
}

std::optional<QString> optionalText(const QString &key)
{
    // An invalid QVariant means the key is absent and gives nullopt; a stored empty text still
    // comes back as a value.
    const QVariant value = preferences()->value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace

qint64 UserMgr::getMemberId()
{
    // The id is read back through its text form, whatever QVariant type setMemberId stored.
    return NumberRule::readInteger(preferences()->value(kUserId).toString());
}

void UserMgr::setMemberId(const QVariant &memberId)
{
    preferences()->setValue(kUserId, memberId);
}

QString UserMgr::getOutMemberId()
{
    return preferences()->value(kOutUserId).toString();
}

void UserMgr::setOutMemberId(const QString &outMemberId)
{
    preferences()->setValue(kOutUserId, outMemberId);
}

QString UserMgr::getMemberPhone()
{
    return preferences()->value(kMemberPhone).toString();
}

void UserMgr::setMemberPhone(const QString &phone)
{
    // An empty phone removes the key, and the getter then reads "" just as it would for a stored
    // empty text.
    if (phone.isEmpty())
        preferences()->remove(kMemberPhone);
    else
        preferences()->setValue(kMemberPhone, phone);
}

std::optional<QString> UserMgr::getAccount()
{
    return optionalText(kAccount);
}

void UserMgr::rememberAccount(const QString &account)
{
    preferences()->setValue(kAccount, account);
}

std::optional<QString> UserMgr::getClearTextPassword()
{
    return optionalText(kPassword);
}

void UserMgr::dropClearTextPassword()
{
    preferences()->remove(kPassword);
}

bool UserMgr::getPasswordNotKeptTold()
{
    // This stays false until setPasswordNotKeptTold runs, and unremember leaves it in place.
    return preferences()->value(kPasswordNotKeptTold, false).toBool();
}

void UserMgr::setPasswordNotKeptTold()
{
    preferences()->setValue(kPasswordNotKeptTold, true);
}

void UserMgr::unremember()
{
    const auto settings = preferences();
    // Seven keys are removed; the two position keys and the password-not-kept-told flag stay.
    for (const QString &key : {kUserId, kAccount, kPassword, kOutUserId, kAutoLogin, kRememberMe, kMemberPhone})
        settings->remove(key);
}

double UserMgr::getCurLon()
{
    // An absent key reads 0.0, the same value that an unusable fix stores.
    return preferences()->value(kLongitude).toDouble();
}

double UserMgr::getCurLat()
{
    return preferences()->value(kLatitude).toDouble();
}

void UserMgr::saveCurLocation(double longitude, double latitude)
{
    // Only a fix with both degrees above 0 counts; anything else means "no position".
    const bool usable = longitude > 0 && latitude > 0;
    // Example: (−73.9, 40.7) stores 0.0 for both, while (116.4, 39.9) is stored as given.
    const auto settings = preferences();
    settings->setValue(kLongitude, usable ? longitude : 0.0);
    settings->setValue(kLatitude, usable ? latitude : 0.0);
}

void UserMgr::clearCurLocation()
{
    const auto settings = preferences();
    // After removal both getters read 0.0 again.
    settings->remove(kLongitude);
    settings->remove(kLatitude);
}

bool UserMgr::getAutoLogin()
{
    return preferences()->value(kAutoLogin, false).toBool();
}

void UserMgr::setAutoLoginStatus(bool on)
{
    preferences()->setValue(kAutoLogin, on);
}

bool UserMgr::getRememberMe()
{
    return preferences()->value(kRememberMe, false).toBool();
}

void UserMgr::setRememberMeStatus(bool on)
{
    preferences()->setValue(kRememberMe, on);
}
