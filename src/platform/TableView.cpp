/*
 * Shows rows from a data source as widgets inside a scroll view, creating only the cells that are
 * in view and keeping cells it drops for reuse. The data source gives the sections, row heights
 * and cells; computeGeometry turns these into row tops that rectForRow and indexPathForRow read.
 * On every layout pass, updateVisibleCells places the cells whose rows meet the visible content
 * rect and queues the rest by reuse identifier. A tap becomes a selection, then the rowSelected
 * signal, then the data source's didSelectRow. reloadData must follow any change in the source,
 * because the geometry is cached until then.
 */
#include "TableView.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

// A row reads as one list item: the texts it shows, top to bottom and left
// to right, unless the screen gave it a name of its own.
class CellAccessible : public QAccessibleWidget
{
public:
    // Each cell reports itself to accessibility as a list item.
    explicit CellAccessible(QWidget *cell) : QAccessibleWidget(cell, QAccessible::ListItem) {}

    QString text(QAccessible::Text kind) const override
    {
        const QString text = QAccessibleWidget::text(kind);
        // Only an empty Name is built from the labels; other kinds, and a name set on the cell,
        // pass through unchanged.
        if (kind != QAccessible::Name || !text.isEmpty())
            return text;
        QList<QLabel *> labels;
        for (QLabel *label : widget()->findChildren<QLabel *>()) {
            // Hidden and empty labels would add blank or unseen parts to the spoken name.
            if (label->isVisibleTo(widget()) && !label->text().isEmpty())
                labels << label;
        }
        // Sorting by the pair (y, x) orders the labels by row first, then left to right within a
        // row: labels at (10, 80) and (10, 5) read as the second one, then the first.
        const auto place = [this](const QLabel *label) {
            const QPoint at = label->mapTo(widget(), QPoint());
            return std::pair{at.y(), at.x()};
        };
        std::sort(labels.begin(), labels.end(),
                  [&](const QLabel *a, const QLabel *b) { return place(a) < place(b); });
        QStringList texts;
        for (const QLabel *label : labels)
            texts << label->text();
        return texts.join(u", "_qs);
    }
};

// Qt asks every installed factory for each object; returning null leaves objects that are not
// cells to the other factories.
QAccessibleInterface *cellAccessible(const QString &, QObject *object)
{
    if (auto *cell = qobject_cast<TableViewCell *>(object))
        return new CellAccessible(cell);
    return nullptr;
}

} // namespace

TableViewCell::TableViewCell(QWidget *parent) : QWidget(parent)
{
    // The static local runs its initializer only once, so the factory is installed when the first
    // cell is built and never again.
    static const bool accessible = (QAccessible::installFactory(cellAccessible), true);
    Q_UNUSED(accessible);
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    update();
}

// Selection is drawn as a translucent blue fill over the cell, under a one-pixel grey separator on
// its bottom pixel row.
void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_selected)
        painter.fillRect(rect(), QColor(0x1a, 0x7a, 0xe0, 90));
    painter.setPen(QColor(0xd8, 0xd8, 0xd8));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

int TableViewDataSource::numberOfSections(TableView *)
{
    return 1;
}

// The default uses the table's single row height for every row.
int TableViewDataSource::heightForRow(TableView *table, const IndexPath &)
{
    return table->rowHeight();
}

int TableViewDataSource::heightForHeader(TableView *, int)
{
    return 0;
}

QWidget *TableViewDataSource::viewForHeader(TableView *, int)
{
    return nullptr;
}

void TableViewDataSource::didSelectRow(TableView *, const IndexPath &) {}

TableView::TableView(QWidget *parent) : ScrollView(parent)
{
    connect(this, &ScrollView::tapped, this, &TableView::onTap);
}

TableView::~TableView()
{
    // The destructor drops the source pointer so nothing reaches the source while the base class
    // is torn down.
    m_source = nullptr;
}

void TableView::setDataSource(TableViewDataSource *source)
{
    m_source = source;
}

void TableView::setRowHeight(int height)
{
    // A height below 1 is raised to 1.
    m_rowHeight = std::max(1, height);
}

int TableView::numberOfRows(int section) const
{
    return section >= 0 && section < m_sections.size() ? int(m_sections.at(section).rowTops.size()) : 0;
}

// Visible cells go back to the reuse queue and the section header views are deleted; the selection
// is cleared because its row may no longer exist.
void TableView::reloadData()
{
    for (TableViewCell *cell : std::as_const(m_visible))
        enqueue(cell);
    m_visible.clear();
    for (Section &section : m_sections)
        delete section.headerView.data();
    m_sections.clear();
    m_selected = {-1, -1};
    computeGeometry();
    layoutContent();
}

// Lays the content out top to bottom: the table header, then for each section its header and rows,
// then the footer. For example, a 30-pixel table header and one section with a 20-pixel header and
// two 44-pixel rows give row tops 50 and 94 and a rows bottom of 138. Negative counts and heights
// from the source are treated as 0.
void TableView::computeGeometry()
{
    int y = m_header ? m_header->height() : 0;
    const int sections = m_source ? std::max(0, m_source->numberOfSections(this)) : 0;
    for (int s = 0; s < sections; ++s) {
        Section section;
        section.top = y;
        section.headerHeight = std::max(0, m_source->heightForHeader(this, s));
        if (section.headerHeight > 0) {
            section.headerView = m_source->viewForHeader(this, s);
            if (section.headerView)
                addContentWidget(section.headerView, QRect(0, y, width(), section.headerHeight));
        }
        y += section.headerHeight;
        const int rows = std::max(0, m_source->numberOfRows(this, s));
        for (int r = 0; r < rows; ++r) {
            const int h = std::max(0, m_source->heightForRow(this, {s, r}));
            section.rowTops.append(y);
            section.rowHeights.append(h);
            y += h;
        }
        m_sections.append(section);
    }
    // The footer and setTableFooterView place the footer at this offset.
    m_rowsBottom = y;
    if (m_footer)
        setContentGeometry(m_footer, QRect(0, y, width(), m_footer->height()));
    setContentSize(QSize(width(), y + (m_footer ? m_footer->height() : 0)));
}

QRect TableView::rectForRow(const IndexPath &indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= m_sections.size())
        return {};
    const Section &section = m_sections.at(indexPath.section);
    if (indexPath.row < 0 || indexPath.row >= section.rowTops.size())
        return {};
    return QRect(0, section.rowTops.at(indexPath.row), width(), section.rowHeights.at(indexPath.row));
}

// A linear scan of all rows; a point in a section header, the table header or footer, or below the
// rows gives the invalid path {-1, -1}.
IndexPath TableView::indexPathForRow(const QPointF &contentPoint) const
{
    const int y = int(contentPoint.y());
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections.at(s);
        for (int r = 0; r < section.rowTops.size(); ++r) {
            if (y >= section.rowTops.at(r) && y < section.rowTops.at(r) + section.rowHeights.at(r))
                return {s, r};
        }
    }
    return {-1, -1};
}

TableViewCell *TableView::dequeueReusableCell(const QString &identifier)
{
    auto it = m_queue.find(identifier);
    // Null tells the data source to build a new cell.
    if (it == m_queue.end() || it->isEmpty())
        return nullptr;
    // The cell is reset before it is handed out, so it never shows the state of its previous row.
    TableViewCell *cell = it->takeLast();
    cell->setSelected(false, false);
    cell->prepareForReuse();
    return cell;
}

// A cell without a reuse identifier cannot be handed out again, so it is deleted. The contains
// check keeps one cell from being queued twice.
void TableView::enqueue(TableViewCell *cell)
{
    removeContentWidget(cell);
    cell->hide();
    if (cell->reuseIdentifier().isEmpty()) {
        cell->deleteLater();
        return;
    }
    if (!m_queue[cell->reuseIdentifier()].contains(cell))
        m_queue[cell->reuseIdentifier()].append(cell);
}

TableViewCell *TableView::cellForRow(const IndexPath &indexPath) const
{
    return m_visible.value(indexPath, nullptr);
}

QList<TableViewCell *> TableView::visibleCells() const
{
    return m_visible.values();
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    return m_visible.keys();
}

void TableView::layoutContent()
{
    ScrollView::layoutContent();
    updateVisibleCells();
}

// The guard makes a call that arrives while the cells are being placed return at once.
void TableView::updateVisibleCells()
{
    if (m_updating || !m_source)
        return;
    m_updating = true;
    const QRectF seen = visibleContentRect();
    QMap<IndexPath, TableViewCell *> keep;
    QList<IndexPath> wanted;
    for (int s = 0; s < m_sections.size(); ++s) {
        const Section &section = m_sections.at(s);
        // Rows are in order: start at the last row whose top is above the view.
        auto first = std::upper_bound(section.rowTops.cbegin(), section.rowTops.cend(), int(seen.top()));
        // Example: with row tops {0, 44, 88} and a view top of 50, upper_bound finds index 2, so
        // the scan starts at row 1, which spans 44 to 88. With a view top of -10, upper_bound
        // finds index 0 and max keeps r at 0.
        int r = std::max(0, int(first - section.rowTops.cbegin()) - 1);
        for (; r < section.rowTops.size(); ++r) {
            const int top = section.rowTops.at(r);
            const int h = section.rowHeights.at(r);
            if (top >= seen.bottom())
                break;
            // A row of zero height never gets a cell.
            if (h > 0 && top + h > seen.top())
                wanted.append({s, r});
        }
    }
    for (auto it = m_visible.constBegin(); it != m_visible.constEnd(); ++it) {
        if (wanted.contains(it.key())) {
            keep.insert(it.key(), it.value());
            // Kept cells are moved as well, because row tops can change after a reload.
            setContentGeometry(it.value(), rectForRow(it.key()));
        }
        else
            enqueue(it.value());
    }
    m_visible = keep;
    for (const IndexPath &path : std::as_const(wanted)) {
        if (m_visible.contains(path))
            continue;
        TableViewCell *cell = m_source->cellForRow(this, path);
        if (!cell)
            continue;
        // A cell handed out again leaves the queue for good.
        m_queue[cell->reuseIdentifier()].removeAll(cell);
        m_visible.insert(path, cell);
        addContentWidget(cell, rectForRow(path));
        // A new cell shows the stored selection, so a selected row that scrolls out and back in is
        // highlighted again.
        cell->setSelected(path == m_selected, false);
    }
    m_updating = false;
}

void TableView::selectRow(const IndexPath &indexPath, bool animated)
{
    if (TableViewCell *old = cellForRow(m_selected))
        old->setSelected(false, animated);
    // A path without a row gives a null rect and clears the selection.
    m_selected = rectForRow(indexPath).isNull() ? IndexPath{-1, -1} : indexPath;
    if (TableViewCell *cell = cellForRow(m_selected))
        cell->setSelected(true, animated);
}

void TableView::deselectRow(const IndexPath &indexPath, bool animated)
{
    if (!(indexPath == m_selected))
        return;
    if (TableViewCell *cell = cellForRow(indexPath))
        cell->setSelected(false, animated);
    m_selected = {-1, -1};
}

void TableView::onTap(const QPointF &contentPoint)
{
    const IndexPath path = indexPathForRow(contentPoint);
    if (!path.isValid())
        return;
    // The selection is set before listeners are told, so they see the tapped row already selected.
    selectRow(path, false);
    Q_EMIT rowSelected(path);
    if (m_source)
        m_source->didSelectRow(this, path);
}

void TableView::setTableHeaderView(QWidget *view)
{
    if (view == m_header)
        return;
    if (m_header) {
        removeContentWidget(m_header);
        // The table deletes a header it is replaced with, unlike a footer.
        delete m_header.data();
    }
    m_header = view;
    if (view)
        addContentWidget(view, QRect(0, 0, width(), view->height()));
    // The rows move down or up by the new header's height.
    computeGeometry();
    layoutContent();
}

void TableView::setTableFooterView(QWidget *view)
{
    if (view == m_footer)
        return;
    if (m_footer) {
        // The old footer goes back to its owner hidden; the table does not
        // delete a view it was given only to show.
        removeContentWidget(m_footer);
        m_footer->hide();
    }
    m_footer = view;
    if (view)
        addContentWidget(view, QRect(0, m_rowsBottom, width(), view->height()));
    // Only the footer changes, so the rows keep their geometry and only the content size is
    // updated.
    setContentSize(QSize(width(), m_rowsBottom + (view ? view->height() : 0)));
}

void TableView::scrollToTop(bool animated)
{
    setContentOffset(minimumOffset(), animated);
}
