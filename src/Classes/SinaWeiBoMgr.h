#pragma once

#include "AlertView.h"
#include "MicroblogComposeView.h"
#include "MicroblogEngine.h"

#include <QObject>
#include <QPointer>

// The one microblog manager of the application: it keeps the text waiting
// to be posted while the member logs in, opens the compose-and-send view and
// turns what the engine and the view report into messages.
class SinaWeiBoMgr : public QObject
{
    Q_OBJECT
public:
    // Issued by the microblog service for this application.
    static constexpr const char *AppKey = "3852017462";
    static constexpr const char *AppSecret = "9c41d7a2e05b6f83c2a7194de8b05f61";

    static SinaWeiBoMgr &getInstance();
    // For tests: the next getInstance makes a new manager (a new data folder's token).
    static void resetInstance();

    // Posts a text, logging in first when needed.
    void showMsgDialog(const QString &text);
    // An alert without a title and one "SBO_OK" button.
    static void showAlert(const QString &message);

    const QString &shareContent() const { return m_shareContent; }
    MicroblogEngine &weiBoEngine() { return *m_weiBoEngine; }
    // The compose-and-send view while it is shown.
    MicroblogComposeView *composeView() const { return m_composeView; }
    // The sheet shown while the login waits in the browser; its Cancel gives
    // the login up.
    AlertView *loginWaitSheet() const { return m_loginWaitSheet; }
    // Shows the sheet while waiting, closes it otherwise (the engine says
    // when; the tour shows it too).
    void showLoginWait(bool waiting);

private:
    SinaWeiBoMgr();
    void showComposeView();
    void hideComposeView();
    // The send view found the login gone or run out: keep the member's text
    // and log in again; the view comes back after the login.
    void renewLoginAfterRefusal();

    MicroblogEngine *m_weiBoEngine;
    QString m_shareContent;
    QPointer<MicroblogComposeView> m_composeView;
    QPointer<AlertView> m_loginWaitSheet;
    // A login was renewed for the share under way: the compose view opens
    // after it whatever the clock says, so a share renews at most once.
    bool m_renewed = false;
};
