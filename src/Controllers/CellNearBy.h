#pragma once

#include "Store.h"
#include "TableView.h"

// A nearby store row: picture, name, average cost, five small stars by the
// store's rate, and the distance from the member's last position.
class CellNearBy : public TableViewCell
{
    Q_OBJECT
public:
    // Filled from the layout "CellNearBy".
    explicit CellNearBy(QWidget *parent = nullptr);

    void setCellValue(const Store &store);
};
