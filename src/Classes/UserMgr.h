#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The member session: class-level getters and setters over the persistent
// preferences (AppPaths::preferencesFile). Holds no state of its own.
class UserMgr
{
public:
    UserMgr() = delete;

    static qint64 getMemberId();
    static void setMemberId(const QVariant &memberId); // stored as it came

    static QString getOutMemberId();
    static void setOutMemberId(const QString &outMemberId);

    // The phone the catalogue's login answer gave for the logged-in member;
    // "" when it gave none. Written at login, cleared at logout.
    static QString getMemberPhone();
    static void setMemberPhone(const QString &phone);

    // The remembered account. Its password lives in the system's secret
    // store (PasswordVault), never in the preferences.
    static std::optional<QString> getAccount();
    static void rememberAccount(const QString &account);
    // Forgets the account, the member ids and both login choices (the
    // position stays), and any password an older build left in the file.
    static void unremember();

    // A password older builds kept in the file, in clear; it must move out.
    static std::optional<QString> getClearTextPassword();
    static void dropClearTextPassword();

    // Whether the member was told that this device keeps no password.
    static bool getPasswordNotKeptTold();
    static void setPasswordNotKeptTold();

    static double getCurLon();
    static double getCurLat();
    static void saveCurLocation(double longitude, double latitude);
    static void clearCurLocation();

    static bool getAutoLogin();
    static void setAutoLoginStatus(bool on);
    static bool getRememberMe();
    static void setRememberMeStatus(bool on);
};
