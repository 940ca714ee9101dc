#pragma once

#include "PickerView.h"
#include "StoreCategory.h"

#include <QObject>
#include <QPointer>

#include <optional>

class TextField;

// The two-column category picker of the store lists: categories and the
// chosen one's sub categories, each list led by an "all" entry. It is the
// input view of a text field that shows the choice.
class StoreCategoryPicker : public QObject, public PickerViewDataSource
{
    Q_OBJECT
public:
    // What a list shows at most of an answer.
    static constexpr int MaxCategories = 500;

    // Makes the picker the field's input view, with the keyboard bar whose
    // "done" ends the choice.
    explicit StoreCategoryPicker(TextField *field, QObject *parent = nullptr);

    // The answer's tree behind the "all" entries; none leaves the list empty.
    void setCategories(const std::optional<QList<StoreCategory>> &answer);
    // No categories; the first row chosen again.
    void clear();

    const QList<StoreCategory> &categoryData() const { return m_categoryData; }
    PickerView *picker() const { return m_picker; }
    // The chosen row of a column; nothing chosen counts as the first.
    int chosenRow(int component) const;
    // The chosen category and sub category, none without categories.
    std::optional<std::pair<Field, Field>> chosenIds() const;
    // "category" or "category / sub category" in the field.
    void setSelectorTextStr();

    int numberOfComponents(PickerView *picker) override;
    int numberOfRows(PickerView *picker, int component) override;
    QString titleForRow(PickerView *picker, int row, int component) override;
    void didSelectRow(PickerView *picker, int row, int component) override;
    void didStepToRow(PickerView *picker, int row, int component) override;

Q_SIGNALS:
    // A sub category was chosen, or "done" tapped: the list starts again.
    void choiceMade();

private:
    QList<StoreCategory> m_categoryData;
    QPointer<TextField> m_field;
    QPointer<PickerView> m_picker;
};
