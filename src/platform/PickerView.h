#pragma once

#include "KeyStepping.h"

#include <QList>
#include <QWidget>

class PickerView;
class QListWidget;

class PickerViewDataSource
{
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponents(PickerView *picker) = 0;
    virtual int numberOfRows(PickerView *picker, int component) = 0;
    virtual QString titleForRow(PickerView *picker, int row, int component) = 0;
    virtual void didSelectRow(PickerView *picker, int row, int component);
    // A row reached with the keyboard's arrows, not yet chosen (Return
    // chooses it); by default the same as a choice.
    virtual void didStepToRow(PickerView *picker, int row, int component);
};

// Columns ("components") of rows to choose from; one row of each column is
// selected. Choosing a row by hand tells the data source and emits
// rowSelected; selectRow in code does neither. The columns read under the
// picker's accessible name, as it stands when they are shown or filled.
// By keyboard, Up/Down, Page Up/Down, Home and End step through one column,
// Left/Right move to another one, Return chooses the row stepped to.
class PickerView : public QWidget, public KeyStepping
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 36;
    static constexpr qreal RowFontSize = 16;

    explicit PickerView(QWidget *parent = nullptr);

    void setDataSource(PickerViewDataSource *source);
    void reloadAllComponents();
    void reloadComponent(int component);

    int numberOfComponents() const { return int(m_columns.size()); }
    int numberOfRows(int component) const;
    // -1 when the column has no rows.
    int selectedRow(int component) const;
    void selectRow(int row, int component, bool animated);
    QString titleForRow(int row, int component) const;

    // The list of one column, for tests and styling.
    QListWidget *column(int component) const;
    // A choice by hand, as a tap on the row does.
    void chooseRow(int row, int component);
    bool stepByKey(int key) override;
    // The column the keyboard works, framed in a picker of several columns
    // once the keyboard is used there; -1 until then and after hiding.
    int keyColumn() const { return m_keyColumnShown ? m_keyColumn : -1; }

Q_SIGNALS:
    void rowSelected(int row, int component);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuildColumns();
    void fillColumn(int component);
    void frameKeyColumn(bool shown);

    PickerViewDataSource *m_source = nullptr;
    QList<QListWidget *> m_columns;
    int m_keyColumn = 0;
    bool m_keyColumnShown = false;
};
