#pragma once

#include "CellStore.h"
#include "Field.h"
#include "PhoneButton.h"
#include "Store.h"

#include <QObject>
#include <QPointer>

#include <optional>

class ViewController;

// The store row at the top of the point card and coupon screens: the store
// the opener gave, or else the one the loyalty service names for the
// record's merchant and store ids, faded in when it arrives. Tapping the row
// opens the store's page on the screen's stack once the store is known.
class PartialStoreRow : public QObject
{
    Q_OBJECT
public:
    // The record's own store fields: a record valid at several stores
    // (store id 0) shows its store name and how many stores take it.
    struct Record
    {
        Field merchantId;
        Field storeId;
        Field storeName;
        Field enableStoreIds;
    };

    PartialStoreRow(ViewController *screen, QWidget *container, const std::optional<Store> &store,
                    const Record &record);

    const std::optional<Store> &store() const { return m_store; }
    CellStore *cell() const { return m_cell; }
    // Only while the store is looked up.
    PhoneButton *button() const { return m_button; }

    void openStore();

Q_SIGNALS:
    // The row shows the store the loyalty service named (none when it failed).
    void storeLoaded();

private:
    QPointer<ViewController> m_screen;
    std::optional<Store> m_store;
    QPointer<CellStore> m_cell;
    QPointer<PhoneButton> m_button;
};
