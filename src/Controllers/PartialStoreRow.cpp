/*
 * Builds the store row. A store given by the opener fills the cell at once. A record valid at
 * several stores fills it from its own fields. Otherwise a full-size button is laid over the cell
 * and the store is looked up by merchant and store id. The answer fills the cell, falling back to
 * the record's fields, and enables the button only when a store was found. openStore pushes that
 * store's page.
 */
#include "PartialStoreRow.h"

#include "CellCoupon.h"
#include "CellStore.h"
#include "InnerRequest.h"
#include "NavigationController.h"
#include "NumberRule.h"
#include "PartialPointCardPoint.h"
#include "PhoneButton.h"
#include "StoreDetailCtrl.h"
#include "Texts.h"

PartialStoreRow::PartialStoreRow(ViewController *screen, QWidget *container, const std::optional<Store> &store,
                                 const Record &record)
    : QObject(screen), m_screen(screen), m_store(store)
{
    m_cell = new CellStore(container);
    m_cell->move(0, 0);
    // Put behind the container's other children.
    m_cell->lower();
    if (m_store) {
        m_cell->setCellValue(*m_store, false);
        return;
    }
    const qsizetype listed = NumberRule::readStoreIds(record.enableStoreIds.text()).size();
    // A store id of 0 or less with two or more listed ids, e.g. three ids, has no single store to
    // look up.
    if (record.storeId.toId() <= 0 && listed > 1) {
        // No one store to look up.
        m_cell->setCellValue(recordStore(record), false);
        return;
    }
    m_button = new PhoneButton(container);
    m_button->setObjectName(u"storeButton"_qs);
    m_button->setAccessibleName(Texts::get(u"store"_qs));
    // Covers the whole container, so a tap anywhere on the row opens the store.
    m_button->setGeometry(container->rect());
    connect(m_button, &PhoneButton::clicked, this, &PartialStoreRow::openStore);
    QPointer<PartialStoreRow> self(this);
    InnerRequest::mapStoreId(record.merchantId, record.storeId, [self, record](bool, std::optional<Store> found) {
        if (!self)
            return;
        self->m_store = std::move(found);
        // Offline the record still knows its store's name.
        if (self->m_cell)
            self->m_cell->setCellValue(self->m_store.value_or(recordStore(record)), true);
        if (self->m_button)
            self->m_button->setEnabled(self->m_store.has_value());
        Q_EMIT self->storeLoaded();
    });
}

Store PartialStoreRow::recordStore(const Record &record)
{
    Store store;
    // An empty or whitespace-only store name falls back to the record's own name.
    store.storeName = record.storeName.text().trimmed().isEmpty() ? record.name : record.storeName;
    if (!record.picture.text().isEmpty())
        store.storePicUrl = Field(CellCoupon::imageAddress(record.picture));
    const qsizetype listed = NumberRule::readStoreIds(record.enableStoreIds.text()).size();
    // Same test as the constructor: three listed ids give the "validAtStores" text with 3.
    if (record.storeId.toId() <= 0 && listed > 1)
        store.discount = Field(PartialPointCardPoint::formatInteger(Texts::get(u"validAtStores"_qs), listed));
    return store;
}

void PartialStoreRow::openStore()
{
    NavigationController *nav = m_screen ? m_screen->navigationController() : nullptr;
    // Does nothing while the store is unknown or the screen has no navigation stack.
    if (!m_store || !nav)
        return;
    nav->pushViewController(StoreDetailCtrl::forStore(*m_store), true);
}
