#pragma once

#include "News.h"
#include "TableView.h"

// A news row: the title, and the text without its markup below it.
class CellNews : public TableViewCell
{
    Q_OBJECT
public:
    // Filled from the layout "CellNews".
    explicit CellNews(QWidget *parent = nullptr);

    void setCellValue(const News &news);
};
