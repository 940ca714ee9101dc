#pragma once

#include "PhoneImageView.h"
#include "PhoneLabel.h"

#include <QPointer>
#include <QWidget>

// A place for something not offered yet: its picture with a caption that
// says so, so the member is not left guessing at an empty screen.
class ComingSoonView : public QWidget
{
    Q_OBJECT
public:
    // From the layout "ComingSoonView", showing the picture imageName.
    explicit ComingSoonView(const QString &imageName, QWidget *parent = nullptr);

    PhoneImageView *image() const { return m_image; }
    PhoneLabel *caption() const { return m_caption; }

private:
    QPointer<PhoneImageView> m_image;
    QPointer<PhoneLabel> m_caption;
};
