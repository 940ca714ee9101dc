/*
 * Implements the self-styling views and registers them with LayoutLoader. MainUIView and
 * MainUIControl share one tiled background painter. MainUIControl has its own accessibility
 * factory and keeps covering its parent through an event filter that moves with every reparenting.
 * The three labels apply their UILabelStyle at construction and again on every parent change.
 * CommTextView reasserts its font and text colour before each paint.
 */
#include "StyledViews.h"

#include "Fonts.h"
#include "Images.h"
#include "LayoutLoader.h"
#include "MyUIImageView.h"
#include "Tools.h"
#include "UILabelStyle.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>

void StyledViews::paintBackground(QWidget *widget, const QRect &area)
{
    QPainter painter(widget);
    // A null area means the whole widget.
    const QRect target = area.isNull() ? widget->rect() : area;
    const QPixmap tile = Images::named(u"main_bg.png"_qs);
    if (tile.isNull())
        painter.fillRect(target, QColor(0xf2, 0xef, 0xe8));
    else
        // Tiles start at the widget's corner whatever the area.
        painter.drawTiledPixmap(target, tile, target.topLeft());
}

MainUIView::MainUIView(QWidget *parent) : QWidget(parent) {}

void MainUIView::paintEvent(QPaintEvent *)
{
    StyledViews::paintBackground(this);
}

namespace {

// The background that ends editing is no control of its own to assistive
// technology: the keyboard bar's "done" does the same.
QAccessibleInterface *backgroundAccessible(const QString &, QObject *object)
{
    // Other objects get null, which leaves them to Qt's other factories.
    if (auto *control = qobject_cast<MainUIControl *>(object))
        return new QAccessibleWidget(control, QAccessible::Client);
    return nullptr;
}

} // namespace

MainUIControl::MainUIControl(QWidget *parent) : QAbstractButton(parent)
{
    // A function-local static, so the factory is installed once per process, at the first
    // construction.
    static const bool accessible = (QAccessible::installFactory(backgroundAccessible), true);
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::NoFocus);
}

bool MainUIControl::event(QEvent *event)
{
    // The filter moves from the old parent to the new one. With no new parent nothing is filtered
    // and the geometry is left as it was.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    }
    return QAbstractButton::event(event);
}

bool MainUIControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QAbstractButton::eventFilter(watched, event);
}

void MainUIControl::paintEvent(QPaintEvent *)
{
    StyledViews::paintBackground(this);
}

// Each expansion defines the constructor and event() of one label class. The style is applied at
// creation and again after every reparenting, and the event still goes on to PhoneLabel.
#define LOYALTY_SELF_STYLING_LABEL(Class, Style)                                                   \
    Class::Class(QWidget *parent) : PhoneLabel(parent) { UILabelStyle::Style(this); }             \
    bool Class::event(QEvent *e)                                                                  \
    {                                                                                             \
        if (e->type() == QEvent::ParentChange)                                                    \
            UILabelStyle::Style(this);                                                            \
        return PhoneLabel::event(e);                                                              \
    }

LOYALTY_SELF_STYLING_LABEL(LargeUILabel, CommStyleLarge)
LOYALTY_SELF_STYLING_LABEL(MIddleUILabel, CommStyleMiddle)
LOYALTY_SELF_STYLING_LABEL(SmallUILabel, CommStyleSmall)

#undef LOYALTY_SELF_STYLING_LABEL

CommTextView::CommTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    applyLook();
}

void CommTextView::applyLook()
{
    const QColor colour = Tools::colorForHex(u"#435662"_qs);
    const QFont font = Fonts::system(12);
    // Font and palette are set only when they differ, so a paint that finds them already right
    // changes nothing.
    if (this->font() != font)
        setFont(font);
    if (palette().color(QPalette::Text) != colour) {
        QPalette p = palette();
        p.setColor(QPalette::Text, colour);
        setPalette(p);
    }
}

void CommTextView::paintEvent(QPaintEvent *event)
{
    // Whatever font or text colour was set before this is replaced at draw time.
    applyLook();
    QPlainTextEdit::paintEvent(event);
}

void StyledViews::registerLayoutClasses()
{
    // The name is the class name the layout files use, and each factory takes the new view's
    // parent.
    auto add = [](const char *name, LayoutLoader::Factory make) {
        LayoutLoader::registerClass(QLatin1String(name), std::move(make));
    };
    add("MainUIView", [](QWidget *p) -> QWidget * { return new MainUIView(p); });
    add("MainUIControl", [](QWidget *p) -> QWidget * { return new MainUIControl(p); });
    add("LargeUILabel", [](QWidget *p) -> QWidget * { return new LargeUILabel(p); });
    add("MIddleUILabel", [](QWidget *p) -> QWidget * { return new MIddleUILabel(p); });
    add("SmallUILabel", [](QWidget *p) -> QWidget * { return new SmallUILabel(p); });
    add("CommTextView", [](QWidget *p) -> QWidget * { return new CommTextView(p); });
    add("MyUIImageView", [](QWidget *p) -> QWidget * { return new MyUIImageView(p); });
}
