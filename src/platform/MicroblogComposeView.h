#pragma once

#include "MicroblogEngine.h"

#include <QPointer>
#include <QWidget>

class ActivityIndicatorView;
class PhoneButton;
class QLabel;
class QPlainTextEdit;

// The compose-and-send view of a microblog post over the phone window: the
// text to edit, what is left of the service's length, cancel and send. The
// view only reports how a send ended; whoever shows it hides it.
class MicroblogComposeView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SlideMs = 300;

    MicroblogComposeView(MicroblogEngine *engine, const QString &text, QWidget *parent = nullptr);

    QString text() const;
    // Characters still free; below 0 the text is too long to send.
    int remaining() const;
    bool isSending() const { return m_sending; }

    // Over the current phone window; hideAnimated also deletes the view.
    void showAnimated();
    void hideAnimated();

    QPlainTextEdit *textView() const { return m_textView; }
    PhoneButton *sendButton() const { return m_send; }
    PhoneButton *cancelButton() const { return m_cancel; }
    QLabel *countLabel() const { return m_count; }

Q_SIGNALS:
    void willAppear();
    void didAppear();
    void willDisappear();
    void didDisappear();
    void sent();
    void failed();
    void notAuthorized();
    void expired();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void send();
    void updateState();

    QPointer<MicroblogEngine> m_engine;
    QWidget *m_panel;
    QLabel *m_title;
    PhoneButton *m_cancel;
    PhoneButton *m_send;
    QPlainTextEdit *m_textView;
    QLabel *m_count;
    ActivityIndicatorView *m_busy;
    bool m_sending = false;
    bool m_hiding = false;
};
