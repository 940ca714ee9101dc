#include "PartialStoreRow.h"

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
    m_cell->lower();
    if (m_store) {
        m_cell->setCellValue(*m_store, false);
        return;
    }
    const qsizetype listed = NumberRule::readStoreIds(record.enableStoreIds.text()).size();
    if (record.storeId.toId() <= 0 && listed > 1) {
        // No one store to look up: the name the record carries and the count.
        Store several;
        several.storeName = record.storeName;
        several.discount = Field(PartialPointCardPoint::formatInteger(Texts::get(u"validAtStores"_qs), listed));
        m_cell->setCellValue(several, false);
        return;
    }
    m_button = new PhoneButton(container);
    m_button->setObjectName(u"storeButton"_qs);
    m_button->setAccessibleName(Texts::get(u"store"_qs));
    m_button->setGeometry(container->rect());
    connect(m_button, &PhoneButton::clicked, this, &PartialStoreRow::openStore);
    QPointer<PartialStoreRow> self(this);
    InnerRequest::mapStoreId(record.merchantId, record.storeId, [self](bool, std::optional<Store> found) {
        if (!self)
            return;
        self->m_store = std::move(found);
        if (self->m_cell)
            self->m_cell->setCellValue(self->m_store.value_or(Store()), true);
        Q_EMIT self->storeLoaded();
    });
}

void PartialStoreRow::openStore()
{
    NavigationController *nav = m_screen ? m_screen->navigationController() : nullptr;
    if (!m_store || !nav)
        return;
    nav->pushViewController(StoreDetailCtrl::forStore(*m_store), true);
}
