#pragma once

#include <QWidget>

class PhoneLabel;

// The bubble over a selected marker: its title, and its subtitle below.
class MapCalloutView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxWidth = 260;
    static constexpr int ArrowHeight = 8;

    explicit MapCalloutView(QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    PhoneLabel *titleLabel() const { return m_title; }
    PhoneLabel *subtitleLabel() const { return m_subtitle; }
    // Places the bubble so that its arrow points at point (map coordinates),
    // kept inside the map's width while the point is.
    void pointAt(const QPoint &point, int mapWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PhoneLabel *m_title;
    PhoneLabel *m_subtitle;
    int m_arrowX = 0;
};
