/*
 * Keeps one share manager per application and carries a text from the request to the
 * compose-and-send view. showMsgDialog stores the text, then either opens the view or asks the
 * engine to log in. The engine's loggedIn signal calls showMsgDialog again with the stored text.
 * m_renewed is set just before each login and read once by the next showMsgDialog, so the view
 * opens after a renewed login even if the engine still reports the authorization as expired. It is
 * cleared on failure or cancel, so the next share checks expiry again.
 */
#include "SinaWeiBoMgr.h"

#include "MyAlertView.h"
#include "Texts.h"

#include <QCoreApplication>
#include <QMutex>

#include <utility>

namespace {

QMutex &instanceLock()
{
    static QMutex lock;
    return lock;
}

// Owned by the application object, so it goes before Qt does.
QPointer<SinaWeiBoMgr> &instanceSlot()
{
    static QPointer<SinaWeiBoMgr> instance;
    return instance;
}

} // namespace

SinaWeiBoMgr &SinaWeiBoMgr::getInstance()
{
    QMutexLocker locker(&instanceLock());
    QPointer<SinaWeiBoMgr> &instance = instanceSlot();
    // The QPointer empties itself when the manager is destroyed with its parent or by
    // resetInstance, so the next call builds a fresh one.
    if (!instance) {
        instance = new SinaWeiBoMgr;
        instance->setParent(QCoreApplication::instance());
    }
    return *instance;
}

void SinaWeiBoMgr::resetInstance()
{
    QMutexLocker locker(&instanceLock());
    delete instanceSlot();
}

SinaWeiBoMgr::SinaWeiBoMgr()
    : m_weiBoEngine(new MicroblogEngine(QString::fromLatin1(AppKey), QString::fromLatin1(AppSecret), this))
{
    // Runs again with the stored text; m_renewed, set before logIn, lets the view open without
    // another expiry check.
    connect(m_weiBoEngine, &MicroblogEngine::loggedIn, this, [this] { showMsgDialog(m_shareContent); });
    connect(m_weiBoEngine, &MicroblogEngine::loginFailed, this, [this](MicroblogEngine::LoginFailure reason) {
        // Without this, a later share would skip the expiry check once.
        m_renewed = false;
        // "Try again" cannot help where there is no browser to log in with.
        showAlert(Texts::get(reason == MicroblogEngine::LoginFailure::NoBrowser ? u"SBO_NoBrowser"_qs
                                                                                : u"SBO_LoginFail"_qs));
    });
    connect(m_weiBoEngine, &MicroblogEngine::waitingForBrowser, this, &SinaWeiBoMgr::showLoginWait);
    connect(m_weiBoEngine, &MicroblogEngine::authorizeExpired, this,
            [] { showAlert(Texts::get(u"SBO_ReLogin"_qs)); });
}

void SinaWeiBoMgr::showMsgDialog(const QString &text)
{
    m_shareContent = text;
    // Read and cleared in one step. Logged out: m_renewed becomes true and logIn starts. On
    // loggedIn the re-entry reads true, clears it and opens the view. A third call while still
    // expired logs in again instead of looping.
    const bool renewed = std::exchange(m_renewed, false);
    if (m_weiBoEngine->isLoggedIn() && (renewed || !m_weiBoEngine->isAuthorizeExpired())) {
        showComposeView();
    } else {
        m_renewed = true;
        m_weiBoEngine->logIn();
    }
}

void SinaWeiBoMgr::showAlert(const QString &message)
{
    auto *alert = new MyAlertView(QString(), message);
    // The only button does nothing but close, and index 0 makes it the cancel button.
    alert->addButtonWithTitle(Texts::get(u"SBO_OK"_qs), [](MyAlertView *, int) {});
    alert->setCancelButtonIndex(0);
    alert->show();
}

void SinaWeiBoMgr::showLoginWait(bool waiting)
{
    if (!waiting) {
        if (m_loginWaitSheet)
            m_loginWaitSheet->dismissWithClickedButtonIndex(-1, false);
        m_loginWaitSheet = nullptr;
        return;
    }
    // A second waiting signal keeps the sheet already shown instead of stacking another.
    if (m_loginWaitSheet)
        return;
    auto *sheet = new ActionSheet(Texts::get(u"weiboLoginWait"_qs));
    sheet->setObjectName(u"weiboLoginWait"_qs);
    sheet->setCancelButtonIndex(sheet->addButton(Texts::get(u"cancel"_qs)));
    // Only the member's Cancel gives the login up; the sheet closing because
    // the login ended does not.
    connect(sheet, &AlertView::clicked, this, [this] {
        m_renewed = false;
        m_weiBoEngine->cancelLogin();
    });
    connect(sheet, &AlertView::cancelled, this, [this](AlertView *self) {
        self->dismissWithClickedButtonIndex(self->cancelButtonIndex(), false);
        m_renewed = false;
        m_weiBoEngine->cancelLogin();
    });
    m_loginWaitSheet = sheet;
    sheet->show();
}

void SinaWeiBoMgr::showComposeView()
{
    // A new share replaces a view still open for an earlier one.
    if (m_composeView)
        m_composeView->hideAnimated();
    auto *view = new MicroblogComposeView(m_weiBoEngine, m_shareContent);
    m_composeView = view;
    connect(view, &MicroblogComposeView::sent, this, [this] {
        hideComposeView();
        showAlert(Texts::get(u"SBO_SendSucess"_qs));
    });
    // The member's edited text is kept, so the next share starts from it rather than from the
    // original.
    connect(view, &MicroblogComposeView::failed, this, [this, view] {
        m_shareContent = view->text();
        hideComposeView();
        showAlert(Texts::get(u"SBO_SendFail"_qs));
    });
    connect(view, &MicroblogComposeView::notAuthorized, this, [this, view] {
        m_shareContent = view->text();
        renewLoginAfterRefusal();
    });
    connect(view, &MicroblogComposeView::expired, this, [this, view] {
        m_shareContent = view->text();
        renewLoginAfterRefusal();
    });
    view->showAnimated();
}

void SinaWeiBoMgr::hideComposeView()
{
    if (m_composeView)
        m_composeView->hideAnimated();
    // Cleared so a later hide or replace does not touch a view already closing.
    m_composeView = nullptr;
}

void SinaWeiBoMgr::renewLoginAfterRefusal()
{
    hideComposeView();
    // A merely expired login goes on without this alert.
    if (!m_weiBoEngine->isLoggedIn())
        showAlert(Texts::get(u"SBO_ReLogin"_qs));
    // Set before logIn so loggedIn reopens the view through showMsgDialog with the saved text.
    m_renewed = true;
    m_weiBoEngine->logIn();
}
