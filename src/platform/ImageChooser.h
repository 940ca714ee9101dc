#pragma once

#include <QFileDialog>

class QAbstractItemView;
class QLabel;
class NavigationBar;
class NavigationItem;

// The picture chooser of the scanning view: Qt's file dialog inside the phone
// window under a navigation bar with its title, opaque, in the application's
// colours and language, laid out for the phone's width. It opens in the
// folder the member was last in (kept in the application's settings), else
// the pictures folder, else the home folder. An empty folder says so in the
// list, and names are completed in the name field itself.
class ImageChooser : public QFileDialog
{
    Q_OBJECT
public:
    // Covers over; deletes itself when closed.
    explicit ImageChooser(QWidget *over);

    // Where the next chooser opens.
    static QString startFolder();
    // Where the next chooser opens when that folder still exists.
    static void rememberFolder(const QString &folder);

    // Whether the list says that the folder holds no pictures.
    bool showsEmptyNote() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLook();
    void fitPhoneWidth();
    void showEmptyFolders();
    void updateEmptyNote();

    NavigationItem *m_item;
    NavigationBar *m_bar;
    QAbstractItemView *m_list = nullptr;
    QLabel *m_emptyNote = nullptr;
};
