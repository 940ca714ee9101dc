#pragma once

#include "MainCtrl.h"
#include "News.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "ScrollView.h"

#include <QImage>
#include <QPointer>

#include <optional>

// One news item shown natively: title, validity period, text, and its
// picture in a frame above them once it has arrived.
class NewsDetailCtrl : public MainCtrl
{
    Q_OBJECT
public:
    static constexpr int PictureWidth = 296;
    static constexpr int MoveMs = 400;
    // Longer texts from the service are cut: laying them out would hold the screen.
    static constexpr int MaxTitleChars = 500;
    static constexpr int MaxContentChars = 20000;

    explicit NewsDetailCtrl(QObject *parent = nullptr);

    const News &news() const { return m_news; }
    void setNews(const News &news) { m_news = news; }

    // A picture wider than 296 points is narrowed to 296, keeping its shape.
    static QSize fitPicture(const QSize &picture);
    // Puts the picture (or none) above the text.
    void finishLoadImage(const std::optional<QImage> &picture);

    // Made with the view.
    ScrollView *sView() const { return m_sView; }
    PhoneLabel *titleTextLabel() const { return m_titleTextLabel; }
    PhoneLabel *dateTextlabel() const { return m_dateTextlabel; }
    PhoneLabel *contentText() const { return m_contentText; }
    PhoneImageView *bImgView() const { return m_bImgView; }
    // Made by finishLoadImage.
    PhoneImageView *frameView() const { return m_frameView; }

protected:
    void viewDidLoad() override;

private:
    News m_news;
    QPointer<ScrollView> m_sView;
    QPointer<PhoneLabel> m_titleTextLabel;
    QPointer<PhoneLabel> m_dateTextlabel;
    QPointer<PhoneLabel> m_contentText;
    QPointer<PhoneImageView> m_bImgView;
    QPointer<PhoneImageView> m_frameView;
};
