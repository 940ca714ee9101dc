/*
 * Feeds a two-column PickerView from a category list: setCategories puts an "all" entry at the
 * head of the categories and of each category's sub categories, and cuts each list to
 * MaxCategories entries behind that entry. Column 1's rows and titles are read from the category
 * chosen in column 0, so a selection in column 0 reloads column 1 and resets it to its first row.
 * chosenIds and setSelectorTextStr turn the two chosen rows back into ids and into the field's
 * text. choiceMade is emitted when a sub category is chosen or the accessory bar's done is tapped.
 */
#include "StoreCategoryPicker.h"

#include "ScreenTools.h"
#include "TextField.h"
#include "Texts.h"

#include <algorithm>

StoreCategoryPicker::StoreCategoryPicker(TextField *field, QObject *parent) : QObject(parent), m_field(field)
{
    // The picker is made and given its data source before the field is checked, so a null field
    // still gets a picker, which is then scheduled for deletion; m_picker is a QPointer, and the
    // other methods test it.
    m_picker = new PickerView;
    m_picker->setObjectName(u"selectorPicker"_qs);
    m_picker->setDataSource(this);
    m_picker->setAccessibleName(Texts::get(u"category"_qs));
    if (!field) {
        m_picker->deleteLater();
        return;
    }
    field->setInputView(m_picker);
    // The accessory bar's done emits choiceMade, the same signal a chosen sub category gives.
    field->setInputAccessoryView(ScreenTools::createAccessoryView(this, [this] { Q_EMIT choiceMade(); }));
    field->setAccessibleName(Texts::get(u"category"_qs));
    field->setPlaceholderText(Texts::get(u"allCategory"_qs));
}

void StoreCategoryPicker::setCategories(const std::optional<QList<StoreCategory>> &answer)
{
    // Cleared first so that an empty optional leaves no rows in either column.
    m_categoryData.clear();
    if (answer) {
        StoreCategory all;
        all.mainCategoryID = Field(0);
        all.mainCategoryName = Field(Texts::get(u"allCategory"_qs));
        // mid(0, MaxCategories) keeps at most 500 entries of the answer, so with the "all" entry a
        // column has up to 501 rows; e.g. 3 categories give 4 rows, with "all" at row 0 and id 0.
        m_categoryData = QList<StoreCategory>{all} + answer->mid(0, MaxCategories);
        StoreSubCategory allSub;
        allSub.subCategoryID = Field(0);
        allSub.subCategoryName = Field(Texts::get(u"allCategory"_qs));
        // The loop also runs over the new "all" category, so it gets an "all" sub entry in front
        // of the sub list it was built with.
        for (StoreCategory &category : m_categoryData)
            category.subCategories = QList<StoreSubCategory>{allSub} + category.subCategories.mid(0, MaxCategories);
    }
    if (m_picker)
        m_picker->reloadAllComponents();
}

void StoreCategoryPicker::clear()
{
    m_categoryData.clear();
    if (m_picker) {
        // Row 0 is selected before the reload, so the next list starts at its "all" rows; with no
        // data, chosenIds gives none.
        m_picker->selectRow(0, 0, true);
        m_picker->reloadAllComponents();
    }
}

int StoreCategoryPicker::chosenRow(int component) const
{
    // A selectedRow below 0 counts as row 0, and without a picker every column reads 0.
    return m_picker ? std::max(0, m_picker->selectedRow(component)) : 0;
}

std::optional<std::pair<Field, Field>> StoreCategoryPicker::chosenIds() const
{
    const int c0 = chosenRow(0);
    if (c0 >= m_categoryData.size())
        return std::nullopt;
    const StoreCategory &category = m_categoryData.at(c0);
    const int c1 = chosenRow(1);
    // A sub row past the end of the list gives id 0, the id setCategories gives the "all" sub
    // entry.
    const Field sub = c1 < category.subCategories.size() ? category.subCategories.at(c1).subCategoryID : Field(0);
    return std::make_pair(category.mainCategoryID, sub);
}

void StoreCategoryPicker::setSelectorTextStr()
{
    const int c0 = chosenRow(0);
    if (!m_field || c0 >= m_categoryData.size())
        return;
    const StoreCategory &category = m_categoryData.at(c0);
    const int c1 = chosenRow(1);
    // The all/all pair shows only the "all" name rather than repeating it, and a missing sub row
    // also shows only the category; e.g. rows (2, 0) give the category name, " / " and the "all"
    // text.
    if ((c0 == 0 && c1 == 0) || c1 >= category.subCategories.size())
        m_field->setText(category.mainCategoryName.text());
    else
        m_field->setText(category.mainCategoryName.text() + u" / "_qs
                         + category.subCategories.at(c1).subCategoryName.text());
    // The cursor goes to the start so that a long text shows its beginning.
    m_field->setCursorPosition(0);
}

int StoreCategoryPicker::numberOfComponents(PickerView *)
{
    return 2;
}

int StoreCategoryPicker::numberOfRows(PickerView *, int component)
{
    if (component == 0)
        return int(m_categoryData.size());
    // Column 1's count follows the current column-0 selection, which is why didSelectRow reloads
    // column 1.
    const int c0 = chosenRow(0);
    return c0 < m_categoryData.size() ? int(m_categoryData.at(c0).subCategories.size()) : 0;
}

QString StoreCategoryPicker::titleForRow(PickerView *, int row, int component)
{
    if (row < 0)
        return QString();
    if (component == 0)
        return row < m_categoryData.size() ? m_categoryData.at(row).mainCategoryName.text() : QString();
    const int c0 = chosenRow(0);
    if (c0 >= m_categoryData.size() || row >= m_categoryData.at(c0).subCategories.size())
        return QString();
    return m_categoryData.at(c0).subCategories.at(row).subCategoryName.text();
}

// By keyboard a sub category is only chosen with Return or "done".
void StoreCategoryPicker::didStepToRow(PickerView *picker, int row, int component)
{
    // Stepping in column 0 acts as a selection so the sub column follows; stepping in column 1
    // only moves the highlight and emits nothing.
    if (component == 0)
        didSelectRow(picker, row, component);
}

void StoreCategoryPicker::didSelectRow(PickerView *picker, int, int component)
{
    if (component == 0) {
        // Column 1 is reloaded for the new category, then set to its "all" row so that a row index
        // from the previous category is not kept.
        picker->reloadComponent(1);
        picker->selectRow(0, 1, true);
    } else {
        // Choosing a sub row emits choiceMade.
        Q_EMIT choiceMade();
    }
}
