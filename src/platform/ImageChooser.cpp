#include "ImageChooser.h"

#include "AppPaths.h"
#include "FingerScroll.h"
#include "Images.h"
#include "NavigationBar.h"
#include "Texts.h"
#include "ViewController.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString LastFolderKey = QStringLiteral("imageChooser/lastFolder");

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString pictureFilter()
{
    return Texts::get(u"scanImageFiles"_qs) + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif *.webp)");
}

// The title bar of the application's screens.
class TitleBar : public NavigationBar
{
public:
    using NavigationBar::NavigationBar;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPixmap picture = Images::named(u"tital.png"_qs);
        if (picture.isNull())
            paintStandard(painter);
        else
            painter.drawPixmap(QRectF(rect()), picture, QRectF(picture.rect()));
    }
};

} // namespace

ImageChooser::ImageChooser(QWidget *over)
    : QFileDialog(over, Texts::get(u"scanChooseImage"_qs), startFolder(), pictureFilter()),
      m_item(new NavigationItem(this)), m_bar(new TitleBar(this))
{
    setObjectName(u"imageChooser"_qs);
    // Inside the phone window, not a desktop dialog.
    setOption(QFileDialog::DontUseNativeDialog);
    setWindowFlags(Qt::Widget);
    setFileMode(QFileDialog::ExistingFile);
    setViewMode(QFileDialog::List);
    setOption(QFileDialog::HideNameFilterDetails);
    setAttribute(Qt::WA_DeleteOnClose);
    m_item->setTitle(windowTitle());
    m_bar->setItem(m_item);
    setContentsMargins(0, NavigationBar::Height, 0, 0);
    applyLook();
    fitPhoneWidth();
    if (over)
        setGeometry(over->rect());
    showEmptyFolders();
    // The next chooser opens where this one ended: in the folder of the picture
    // chosen (typed paths included), else in the folder the member was in.
    connect(this, &QDialog::finished, this, [this](int result) {
        const QStringList chosen = selectedFiles();
        rememberFolder(result == QDialog::Accepted && !chosen.isEmpty() ? QFileInfo(chosen.first()).absolutePath()
                                                                        : directory().absolutePath());
    });
}

void ImageChooser::resizeEvent(QResizeEvent *event)
{
    QFileDialog::resizeEvent(event);
    m_bar->setGeometry(0, 0, width(), NavigationBar::Height);
    updateEmptyNote();
}

void ImageChooser::fitPhoneWidth()
{
    // The list of places beside the files leaves too little of 320 points;
    // "Look in" above the files reaches the same folders.
    if (auto *places = findChild<QWidget *>(u"sidebar"_qs))
        places->hide();
    // Choosing a picture needs neither new folders nor a second view of the
    // list; without them "Look in" has room to show the folder's path.
    for (const QString &name : {u"newFolderButton"_qs, u"listModeButton"_qs, u"detailModeButton"_qs}) {
        if (auto *button = findChild<QWidget *>(name))
            button->hide();
    }
    if (auto *lookIn = findChild<QComboBox *>(u"lookInCombo"_qs))
        lookIn->setSizePolicy(QSizePolicy::Expanding, lookIn->sizePolicy().verticalPolicy());
    // A completion list would open as a window of its own below the name
    // field, over "Files of type" and past the phone's edge: complete in
    // the field itself instead.
    if (auto *name = findChild<QLineEdit *>(u"fileNameEdit"_qs)) {
        if (QCompleter *completer = name->completer())
            completer->setCompletionMode(QCompleter::InlineCompletion);
    }
}

void ImageChooser::showEmptyFolders()
{
    m_list = findChild<QAbstractItemView *>(u"listView"_qs);
    if (!m_list)
        return;
    FingerScroll::enable(m_list);
    m_emptyNote = new QLabel(Texts::get(u"scanChooserEmpty"_qs), m_list->viewport());
    m_emptyNote->setObjectName(u"chooserEmptyNote"_qs);
    m_emptyNote->setTextFormat(Qt::PlainText);
    m_emptyNote->setAlignment(Qt::AlignCenter);
    m_emptyNote->setWordWrap(true);
    m_emptyNote->hide();
    // The folder is read in the background: look again whenever its rows change.
    connect(this, &QFileDialog::directoryEntered, this, &ImageChooser::updateEmptyNote, Qt::QueuedConnection);
    QAbstractItemModel *model = m_list->model();
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsInserted, this, &ImageChooser::updateEmptyNote);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ImageChooser::updateEmptyNote);
    connect(model, &QAbstractItemModel::modelReset, this, &ImageChooser::updateEmptyNote);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ImageChooser::updateEmptyNote);
    if (auto *files = qobject_cast<QFileSystemModel *>(model))
        connect(files, &QFileSystemModel::directoryLoaded, this, &ImageChooser::updateEmptyNote);
}

void ImageChooser::updateEmptyNote()
{
    if (!m_list || !m_emptyNote)
        return;
    const QAbstractItemModel *model = m_list->model();
    m_emptyNote->setGeometry(m_list->viewport()->rect().adjusted(16, 0, -16, 0));
    m_emptyNote->setVisible(model && model->rowCount(m_list->rootIndex()) == 0);
}

bool ImageChooser::showsEmptyNote() const
{
    return m_emptyNote && m_emptyNote->isVisible();
}

void ImageChooser::rememberFolder(const QString &folder)
{
    QSettings(AppPaths::settingsFile(), QSettings::IniFormat).setValue(LastFolderKey, folder);
}

QString ImageChooser::startFolder()
{
    const QString last = QSettings(AppPaths::settingsFile(), QSettings::IniFormat).value(LastFolderKey).toString();
    if (isFolder(last))
        return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return isFolder(pictures) ? pictures : QDir::homePath();
}

void ImageChooser::applyLook()
{
    // The application's paper, ink and teal; filled, so nothing behind shows through.
    const QColor paper(0xF4, 0xF1, 0xEA);
    const QColor ink(0x33, 0x33, 0x33);
    const QColor teal(0x2E, 0x96, 0x9D);
    QPalette look = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = group == QPalette::Disabled ? QColor(0x99, 0x99, 0x99) : ink;
        look.setColor(group, QPalette::Window, paper);
        look.setColor(group, QPalette::WindowText, text);
        look.setColor(group, QPalette::Base, Qt::white);
        look.setColor(group, QPalette::AlternateBase, paper);
        look.setColor(group, QPalette::Text, text);
        look.setColor(group, QPalette::Button, QColor(0xE6, 0xE1, 0xD6));
        look.setColor(group, QPalette::ButtonText, text);
        look.setColor(group, QPalette::Highlight, teal);
        look.setColor(group, QPalette::HighlightedText, Qt::white);
        look.setColor(group, QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    }
    setPalette(look);
    setAutoFillBackground(true);
}
