/*
 * A picker with one QListWidget per component, whose counts and titles are fetched again from the
 * data source on each reload. Taps and Return go through chooseRow, which tells the source and
 * emits rowSelected. Arrow, page, Home and End keys step rows in stepByKey and report through
 * didStepToRow. selectRow and refills move the selection silently. The keyboard's column lives in
 * m_keyColumn and is framed with a style sheet once keys are used.
 */
#include "PickerView.h"

#include "FingerScroll.h"
#include "Fonts.h"

#include <QHBoxLayout>
#include <QListWidget>

#include <algorithm>

void PickerViewDataSource::didSelectRow(PickerView *, int, int) {}

// Sources that do not override this treat every keyboard step as a full selection.
void PickerViewDataSource::didStepToRow(PickerView *picker, int row, int component)
{
    didSelectRow(picker, row, component);
}

PickerView::PickerView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    resize(320, 216);
    setAutoFillBackground(true);
}

void PickerView::setDataSource(PickerViewDataSource *source)
{
    m_source = source;
    reloadAllComponents();
}

void PickerView::rebuildColumns()
{
    // A null source or a negative count gives no columns. Surplus lists are deleted from the end,
    // so the remaining columns keep their indexes.
    const int wanted = m_source ? std::max(0, m_source->numberOfComponents(this)) : 0;
    while (m_columns.size() > wanted)
        delete m_columns.takeLast();
    while (m_columns.size() < wanted) {
        auto *list = new QListWidget(this);
        list->setFocusPolicy(Qt::NoFocus);
        FingerScroll::enable(list);
        // Rows a finger can pick, as on a phone's wheel.
        QFont font = list->font();
        Fonts::setSize(font, RowFontSize);
        list->setFont(font);
        // The index is captured now, so each list's taps always report the component it was
        // created for.
        const int component = int(m_columns.size());
        connect(list, &QListWidget::itemClicked, this,
                [this, list, component](QListWidgetItem *item) { chooseRow(list->row(item), component); });
        layout()->addWidget(list);
        m_columns.append(list);
    }
}

void PickerView::reloadAllComponents()
{
    rebuildColumns();
    for (int c = 0; c < m_columns.size(); ++c)
        fillColumn(c);
}

void PickerView::reloadComponent(int component)
{
    if (component >= 0 && component < m_columns.size())
        fillColumn(component);
}

void PickerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    for (QListWidget *column : std::as_const(m_columns))
        column->setAccessibleName(accessibleName());
}

void PickerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding returns the keyboard to the first column and removes the frame, so keyColumn() reads
    // -1 until keys are used again.
    m_keyColumn = 0;
    frameKeyColumn(false);
}

void PickerView::frameKeyColumn(bool shown)
{
    // A single column is never framed. Only a call that stays unframed returns early; a framed
    // call always restyles, because the key column may have moved.
    shown = shown && m_columns.size() > 1;
    if (shown == m_keyColumnShown && !shown)
        return;
    m_keyColumnShown = shown;
    for (int c = 0; c < m_columns.size(); ++c) {
        m_columns.at(c)->setStyleSheet(shown && c == m_keyColumn ? u"QListWidget { border: 2px solid palette(highlight); }"_qs
                                                                  : QString());
    }
}

void PickerView::fillColumn(int component)
{
    QListWidget *list = m_columns.at(component);
    list->setAccessibleName(accessibleName());
    // The current row (or 0 when there is none) is kept across the refill and clamped to the new
    // count. For example, row 7 with 5 new rows becomes row 4.
    const int keep = std::max(0, list->currentRow());
    list->clear();
    const int rows = m_source ? std::max(0, m_source->numberOfRows(this, component)) : 0;
    for (int r = 0; r < rows; ++r) {
        auto *item = new QListWidgetItem(m_source->titleForRow(this, r, component), list);
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(0, RowHeight));
    }
    if (rows > 0)
        list->setCurrentRow(std::min(keep, rows - 1));
}

int PickerView::numberOfRows(int component) const
{
    return component >= 0 && component < m_columns.size() ? m_columns.at(component)->count() : 0;
}

int PickerView::selectedRow(int component) const
{
    if (component < 0 || component >= m_columns.size() || m_columns.at(component)->count() == 0)
        return -1;
    return m_columns.at(component)->currentRow();
}

void PickerView::selectRow(int row, int component, bool)
{
    if (component < 0 || component >= m_columns.size())
        return;
    QListWidget *list = m_columns.at(component);
    if (row >= 0 && row < list->count()) {
        list->setCurrentRow(row);
        list->scrollToItem(list->item(row));
    }
}

QString PickerView::titleForRow(int row, int component) const
{
    if (component < 0 || component >= m_columns.size())
        return {};
    QListWidgetItem *item = m_columns.at(component)->item(row);
    return item ? item->text() : QString();
}

QListWidget *PickerView::column(int component) const
{
    return component >= 0 && component < m_columns.size() ? m_columns.at(component) : nullptr;
}

void PickerView::chooseRow(int row, int component)
{
    // This also rejects an invalid component, for which numberOfRows gives 0, and the -1 that
    // Return passes for an empty column.
    if (row < 0 || row >= numberOfRows(component))
        return;
    m_columns.at(component)->setCurrentRow(row);
    if (m_source)
        m_source->didSelectRow(this, row, component);
    Q_EMIT rowSelected(row, component);
}

bool PickerView::stepByKey(int key)
{
    constexpr int PageRows = 5;
    const int columns = numberOfComponents();
    if (columns == 0)
        return false;
    // Clamped first, because a reload may have removed the column the keyboard was in.
    m_keyColumn = std::clamp(m_keyColumn, 0, columns - 1);
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        if (columns < 2)
            return false;
        m_keyColumn = std::clamp(m_keyColumn + (key == Qt::Key_Left ? -1 : 1), 0, columns - 1);
        frameKeyColumn(true);
        return true;
    }
    const int rows = numberOfRows(m_keyColumn);
    const int current = selectedRow(m_keyColumn);
    int row = current;
    switch (key) {
    case Qt::Key_Up:
        row = current - 1;
        break;
    case Qt::Key_Down:
        row = current + 1;
        break;
    case Qt::Key_PageUp:
        row = current - PageRows;
        break;
    case Qt::Key_PageDown:
        row = current + PageRows;
        break;
    case Qt::Key_Home:
        row = 0;
        break;
    case Qt::Key_End:
        row = rows - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseRow(current, m_keyColumn);
        return true;
    default:
        return false;
    }
    frameKeyColumn(true);
    // For example, with 12 rows, Page Up at row 2 gives -3, clamped to 0, and Page Down at row 9
    // gives 14, clamped to 11.
    row = std::clamp(row, 0, std::max(0, rows - 1));
    // At an edge or in an empty column, the key still counts as handled, but nothing is reported.
    if (rows == 0 || row == current)
        return true;
    QListWidget *list = m_columns.at(m_keyColumn);
    list->setCurrentRow(row);
    list->scrollToItem(list->item(row));
    if (m_source)
        m_source->didStepToRow(this, row, m_keyColumn);
    Q_EMIT rowSelected(row, m_keyColumn);
    return true;
}
