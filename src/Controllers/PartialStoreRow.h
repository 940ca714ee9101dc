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
    // The record's own fields: a record valid at several stores (store id 0)
    // shows its store name (or else its own name), its picture and how many
    // stores take it; so does a record whose store cannot be looked up.
    struct Record
    {
        Field merchantId;
        Field storeId;
        Field storeName;
        Field enableStoreIds;
        Field name;
        Field picture;
    };

    // The row a record shows by itself, without the store's own record.
    static Store recordStore(const Record &record);

    PartialStoreRow(ViewController *screen, QWidget *container, const std::optional<Store> &store,
                    const Record &record);

    const std::optional<Store> &store() const { return m_store; }
    CellStore *cell() const { return m_cell; }
    // Only while the store is looked up, and disabled when it could not be.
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
