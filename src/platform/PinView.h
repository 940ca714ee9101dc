#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// The view of a map marker: a pin whose point stands on the marker's place.
// Views are reused by their identifier (MapView::dequeueReusablePinView).
// Presses go through to the map: a tap selects the marker, a drag pans.
class PinView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int dropOffset READ dropOffset WRITE setDropOffset)
public:
    enum class Color { Red, Green, Purple };
    static constexpr int Width = 24;
    static constexpr int Height = 36;
    static constexpr int DropMs = 300;

    explicit PinView(const QString &reuseIdentifier, QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    Color pinColor() const { return m_color; }
    void setPinColor(Color color);
    static QColor colorOf(Color color);
    // Whether the pin falls into place when it is added to the map.
    bool animatesDrop() const { return m_animatesDrop; }
    void setAnimatesDrop(bool animates) { m_animatesDrop = animates; }

    // How far above its place the pin is while it drops (0 when in place).
    int dropOffset() const { return m_dropOffset; }
    void setDropOffset(int offset);
    // The point of the pin, in the map's coordinates, is placed here.
    void placeAt(const QPoint &point);
    // The marker the map shows with this view, -1 while unused.
    int annotationIndex() const { return m_annotation; }
    void setAnnotationIndex(int index) { m_annotation = index; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_reuseIdentifier;
    Color m_color = Color::Red;
    bool m_animatesDrop = false;
    int m_dropOffset = 0;
    QPoint m_point;
    int m_annotation = -1;
};
