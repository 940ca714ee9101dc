/*
 * Runs the home screen's three tabs over one shared table: news pages, brand stores of a chosen
 * category below a collapsible banner strip and search bar, and stores found by shaking the phone.
 * btnTouchDown stores the tab tag, and showSelectedTab hides every part and then lays out and
 * fetches for that tag; the table callbacks switch on the same tag. Each request captures a
 * QPointer and a page window, generation or entry number, so a late answer is dropped once the
 * screen is gone or its list has been reset. The banner strip is built once the banner list and
 * the first picture have arrived. After that it moves by its toggle button, by pans and through
 * moveStrip's animations.
 */
#include "MainIndexCtrl.h"

#include "Animations.h"
#include "Application.h"
#include "CellCoupon.h"
#include "CellNews.h"
#include "CellStore.h"
#include "CouponDetailCtrl.h"
#include "Gestures.h"
#include "Images.h"
#include "InnerRequest.h"
#include "LoadImageRequest.h"
#include "MyUIImageView.h"
#include "NavigationController.h"
#include "OuterRequest.h"
#include "PageControl.h"
#include "PhoneButton.h"
#include "PhoneImageView.h"
#include "PhoneLabel.h"
#include "ScreenTools.h"
#include "SearchKeywordCtrl.h"
#include "ScrollView.h"
#include "ShakeDetector.h"
#include "StoreDetailCtrl.h"
#include "Texts.h"
#include "TextField.h"
#include "UILabelStyle.h"
#include "Views.h"
#include "WebViewCtrl.h"

#include <cmath>

namespace {

// The order in which showSelectedTab enables and disables the tab buttons.
constexpr std::array<MainIndexCtrl::Tab, 3> Tabs{MainIndexCtrl::NewsTab, MainIndexCtrl::HotEventTab,
                                                  MainIndexCtrl::ShakeTab};

// Rows are as high as their layout says; measured once per kind.
template <typename Cell>
int rowHeight()
{
    static const int height = Cell().height();
    return height;
}

// Reuses a cell of the given identifier or makes one, and fills it only when the row is inside the
// list. An out-of-range row gets an unfilled cell.
template <typename Cell, typename T>
Cell *filledRow(TableView *table, const QString &identifier, const QList<T> &list, int row)
{
    auto *cell = qobject_cast<Cell *>(table->dequeueReusableCell(identifier));
    if (!cell)
        cell = new Cell;
    if (row >= 0 && row < list.size())
        cell->setCellValue(list.at(row));
    return cell;
}

// A list answer as the screen takes it: a request that succeeded without a
// list to read ("[]") brought an empty list; a failed one brought none.
} // namespace

MainIndexCtrl::MainIndexCtrl(QObject *parent) : PagedTableViewController(FromLayout{}, parent)
{
    setLayoutName(u"MainIndexCtrl"_qs);
}

// Scales the image to the width first and then caps the height, keeping the aspect ratio. For
// example, with width 320 and maxHeight 120, a 640x200 image gives 320x100, and a 640x400 image
// gives 320x200 first and then 192x120. A 0x0 image stays 0x0.
QSize MainIndexCtrl::fitBanner(const QSize &image, int width, int maxHeight)
{
    const double iw = std::max(0, image.width());
    const double ih = std::max(0, image.height());
    double w = iw;
    double h = ih;
    if (width < iw) {
        w = width;
        h = width * ih / iw;
    }
    if (maxHeight < h) {
        w = maxHeight * iw / ih;
        h = maxHeight;
    }
    return QSize(int(w), int(h));
}

PhoneButton *MainIndexCtrl::tabButton(int tag) const
{
    return tag >= NewsTab && tag <= ShakeTab ? m_tabButtons.at(tag - 1).data() : nullptr;
}

void MainIndexCtrl::viewDidLoad()
{
    PagedTableViewController::viewDidLoad();
    setTitle(Texts::get(u"home"_qs));
    bindViews();
    setUpTabButtons();
    if (m_tView) {
        setTableView(m_tView);
        installLoadMoreFooter();
    }
    if (m_shakeImageView) {
        if (auto *title = Views::withTag<PhoneLabel>(m_shakeImageView, 1)) {
            title->setText(Texts::get(u"shakeTitle"_qs));
            UILabelStyle::ShakeNoteText1(title);
        }
        if (auto *subTitle = Views::withTag<PhoneLabel>(m_shakeImageView, 2)) {
            subTitle->setText(Texts::get(u"shakeSubTitle"_qs));
            UILabelStyle::ShakeNoteText2(subTitle);
        }
    }
    m_refreshButton = new PhoneButton;
    m_refreshButton->setObjectName(u"refreshButton"_qs);
    m_refreshButton->setFixedSize(32, 32);
    m_refreshButton->setImage(Images::named(u"refrash_n.png"_qs), PhoneButton::Normal);
    m_refreshButton->setImage(Images::named(u"refrash_p.png"_qs), PhoneButton::Highlighted);
    m_refreshButton->setAccessibleName(Texts::get(u"refresh"_qs));
    connect(m_refreshButton, &PhoneButton::clicked, this, &MainIndexCtrl::setDefault);
    navigationItem()->setRightWidget(m_refreshButton);
    setUpBannerStrip();

    // The first tab button in the layout is shown first. Its rows are
    // fetched once the screen has been painted, so start-up never waits
    // for the network.
    for (QWidget *child : Views::subviews(view())) {
        if (auto *button = qobject_cast<PhoneButton *>(child)) {
            m_btnTag = Views::tag(button);
            break;
        }
    }
    // Lays out the first tab without fetching, so nothing waits on the network before the first
    // paint.
    showSelectedTab(false);
    MainLoop::afterFirstPaint(view(), [this] {
        m_painted = true;
        // The shake listener is connected only if the screen is still visible when the first paint
        // lands.
        if (isVisible())
            listenForShakes(true);
        // A null sender keeps the tag chosen above and fetches its rows.
        btnTouchDown(nullptr);
    });
}

void MainIndexCtrl::bindViews()
{
    QWidget *root = view();
    m_contentView = root->findChild<QWidget *>(u"contentView"_qs);
    m_tView = root->findChild<TableView *>(u"tView"_qs);
    m_adView = root->findChild<QWidget *>(u"adView"_qs);
    m_adSView = root->findChild<ScrollView *>(u"adSView"_qs);
    m_pageControl = root->findChild<PageControl *>(u"pageControl"_qs);
    m_adBtn = root->findChild<PhoneButton *>(u"adBtn"_qs);
    m_searchView = root->findChild<QWidget *>(u"searchView"_qs);
    m_selectorText = root->findChild<TextField *>(u"selectorText"_qs);
    m_searchButton = root->findChild<PhoneButton *>(u"searchButton"_qs);
    m_shakeImageView = root->findChild<QWidget *>(u"shakeImageView"_qs);
}

void MainIndexCtrl::setUpTabButtons()
{
    const QString titles[] = {Texts::get(u"news"_qs), Texts::get(u"hotEvent"_qs), Texts::get(u"shake"_qs)};
    // The selected tab is the disabled button.
    const StretchableImage selected{Images::named(u"sub_tab_btn003_p.png"_qs), 0, 0};
    // Direct subviews only: the strip and the rows carry tags too.
    for (QWidget *child : Views::subviews(view())) {
        auto *button = qobject_cast<PhoneButton *>(child);
        const int tag = Views::tag(child);
        // Buttons whose tag is outside 1 to 3 are skipped, so their slots in m_tabButtons stay
        // null.
        if (!button || tag < NewsTab || tag > ShakeTab)
            continue;
        m_tabButtons.at(tag - 1) = button;
        UILabelStyle::TagButtonText(button, titles[tag - 1]);
        button->setAccessibleName(titles[tag - 1]);
        button->setBackgroundImage(selected, PhoneButton::Highlighted);
        button->setBackgroundImage(selected, PhoneButton::Disabled);
        connect(button, &PhoneButton::pressed, this, [this, button] { btnTouchDown(button); });
    }
}

// Made when the hot events tab is first shown: start-up draws only what the first tab shows.
void MainIndexCtrl::setUpSearchBar()
{
    // The guard makes this run once, however often the hot events tab is shown.
    if (m_searchBarReady)
        return;
    m_searchBarReady = true;
    if (m_searchView) {
        m_searchView->setAutoFillBackground(true);
        m_searchView->setPalette(QPalette(QColor(0xE4, 0xEB, 0xEE)));
    }
    if (m_selectorText) {
        m_categoryPicker = new StoreCategoryPicker(m_selectorText, this);
        // A new category choice restarts the brand store list.
        connect(m_categoryPicker, &StoreCategoryPicker::choiceMade, this, &MainIndexCtrl::reLoadSubCategoryData);
    }
    if (m_searchButton) {
        m_searchButton->setBackgroundImageName(u"btn_black.png"_qs);
        UILabelStyle::ButtonText(m_searchButton, Texts::get(u"search"_qs));
        m_searchButton->setAccessibleName(Texts::get(u"search"_qs));
        connect(m_searchButton, &PhoneButton::clicked, this, [this] {
            if (NavigationController *nav = navigationController()) {
                auto *search = new SearchKeywordCtrl;
                search->setIsVip(1);
                nav->pushViewController(search, true);
            }
        });
    }
}

void MainIndexCtrl::setUpBannerStrip()
{
    if (!m_adView)
        return;
    // The layout's height is read before buildBannerStrip resizes the strip, so it stays the
    // height cap across rebuilds.
    m_stripLayoutHeight = m_adView->height();
    m_adView->setAutoFillBackground(true);
    m_adView->setPalette(QPalette(QColor(0x43, 0x56, 0x62)));
    // Shown once the banners and the first banner's picture have been handled.
    m_adView->hide();
    if (m_adSView) {
        m_adSView->setAccessibleName(Texts::get(u"banner"_qs));
        m_adSView->setPagingEnabled(true);
        m_adSView->setBounces(false);
        connect(m_adSView, &ScrollView::didScroll, this, [this] {
            const double w = m_adView ? m_adView->width() : 0;
            if (m_pageControl && w > 0)
                m_pageControl->setCurrentPage(int(std::floor((m_adSView->contentOffset().x() - w / 2) / w)) + 1);
        });
        // A tap on a banner presses the tap target under it; drags page.
        connect(m_adSView, &ScrollView::tapped, this, [this](const QPointF &point) {
            for (const QPointer<QWidget> &page : std::as_const(m_bannerPages)) {
                auto *target = qobject_cast<PhoneButton *>(page.data());
                if (target && m_adSView->contentGeometry(target).contains(point.toPoint())) {
                    target->click();
                    return;
                }
            }
        });
    }
    if (m_adBtn) {
        m_adBtn->setAccessibleName(Texts::get(u"bannerToggle"_qs));
        connect(m_adBtn, &PhoneButton::clicked, this, &MainIndexCtrl::adBtnTouchDown);
    }
}

void MainIndexCtrl::viewDidAppear(bool animated)
{
    PagedTableViewController::viewDidAppear(animated);
    // Not before the first frame: listening starts the motion sensor.
    if (m_painted)
        listenForShakes(true);
}

void MainIndexCtrl::viewDidDisappear(bool animated)
{
    PagedTableViewController::viewDidDisappear(animated);
    listenForShakes(false);
}

// Shakes reach the screen only while it is on screen.
void MainIndexCtrl::listenForShakes(bool listen)
{
    // UniqueConnection matters because both the first-paint callback and viewDidAppear may ask to
    // listen, and motionEnded must not run twice per shake.
    if (listen)
        connect(&ShakeDetector::instance(), &ShakeDetector::shaken, this, &MainIndexCtrl::motionEnded,
                Qt::UniqueConnection);
    else
        disconnect(&ShakeDetector::instance(), &ShakeDetector::shaken, this, &MainIndexCtrl::motionEnded);
}

void MainIndexCtrl::btnTouchDown(PhoneButton *sender)
{
    if (sender)
        m_btnTag = Views::tag(sender);
    showSelectedTab(true);
}

void MainIndexCtrl::showSelectedTab(bool fetch)
{
    if (!m_tView || !m_contentView)
        return;
    // Every part is hidden first, and each tab case then shows only its own parts.
    m_tView->scrollToTop(false);
    for (QWidget *part : {static_cast<QWidget *>(m_tView), m_adView.data(), m_searchView.data(),
                          m_shakeImageView.data()}) {
        if (part)
            part->hide();
    }
    // This reload runs with the newly selected tag, so the table drops the previous tab's rows
    // before the layout changes.
    m_tView->reloadData();
    for (Tab tab : Tabs) {
        if (PhoneButton *button = tabButton(tab))
            button->setEnabled(tab != m_btnTag);
    }
    const QRect content = m_contentView->rect();
    switch (m_btnTag) {
    case ShakeTab:
        m_tView->setGeometry(content);
        setCanLoadMore(false);
        setFooterViewVisibility(false);
        m_shakeStoreData.clear();
        // Bumping the entry number makes shakeAnswered drop answers to shakes made during an
        // earlier visit to this tab.
        ++m_shakeEntry;
        m_tView->reloadData();
        m_tView->show();
        if (m_shakeImageView) {
            m_shakeImageView->show();
            m_shakeImageView->raise();
        }
        m_shakeAction = true;
        // The count restarts at zero, so the first shake after entering sends 1.
        m_shakeCount = 0;
        if (auto *phone = m_shakeImageView ? m_shakeImageView->findChild<PhoneImageView *>() : nullptr)
            phone->setImageName(u"shake_phone.png"_qs);
        break;
    case HotEventTab: {
        setUpSearchBar();
        if (m_searchView) {
            // The search bar sits under the strip only once banners are known; otherwise it keeps
            // its layout position.
            if (!m_adData.isEmpty() && m_adView)
                m_searchView->move(m_searchView->x(), m_adView->geometry().bottom() + 1);
            placeListBelow(m_searchView->geometry().bottom() + 1);
            m_searchView->show();
        } else {
            placeListBelow(0);
        }
        if (m_adView && m_stripBuilt)
            m_adView->show();
        m_tView->show();
        setCanLoadMore(m_brandStoreMoreData);
        if (!fetch)
            break;
        // Categories come first, because loadData needs a chosen category. categoriesAnswered then
        // loads the stores.
        if (categoryData().isEmpty())
            loadCategoryData();
        else if (m_brandStoreData.isEmpty())
            loadData();
        else
            m_tView->reloadData();
        // The banners are fetched whenever the tab is shown with none loaded, and setDefault
        // empties them to force this.
        if (m_adData.isEmpty())
            loadBannerDataAndCreateADView();
        break;
    }
    case NewsTab:
        m_tView->setGeometry(content);
        setCanLoadMore(false);
        setFooterViewVisibility(false);
        m_tView->show();
        setCanLoadMore(m_newsMoreData);
        if (!m_newsData.isEmpty())
            m_tView->reloadData();
        else if (fetch)
            loadData();
        break;
    default:
        break;
    }
}

void MainIndexCtrl::placeListBelow(int top)
{
    if (m_tView && m_contentView)
        m_tView->setGeometry(0, top, m_contentView->width(), std::max(0, m_contentView->height() - top));
}

void MainIndexCtrl::setDefault()
{
    switch (m_btnTag) {
    case ShakeTab:
        m_shakeStoreData.clear();
        break;
    case HotEventTab:
        m_brandStoreWindow.reset();
        if (m_categoryPicker)
            m_categoryPicker->clear();
        m_brandStoreData.clear();
        m_adData.clear();
        // Bumping the generation drops any banner answer still in flight, so a stale strip cannot
        // be built over the refreshed one.
        ++m_bannerGeneration;
        break;
    case NewsTab:
        m_newsWindow.reset();
        m_newsData.clear();
        break;
    default:
        break;
    }
    m_brandStoreMoreData = true;
    // With the rows emptied, showing the tab again fetches them afresh.
    btnTouchDown(nullptr);
}

void MainIndexCtrl::fetchNextPage()
{
    loadData();
}

void MainIndexCtrl::loadData()
{
    QPointer<MainIndexCtrl> self(this);
    switch (m_btnTag) {
    case HotEventTab: {
        const auto chosen = m_categoryPicker ? m_categoryPicker->chosenIds() : std::nullopt;
        // Without a chosen category no store request is made.
        if (!chosen)
            return;
        const PageWindow::Request page = nextPageRequest(m_brandStoreWindow);
        OuterRequest::getBrandStoreList(chosen->first, chosen->second, page.startIndex, page.endIndex,
                                        [self, page](bool ok, std::optional<QList<Store>> stores) {
                                            // The QPointer check drops the answer if the screen
                                            // was deleted while the request ran.
                                            if (self)
                                                self->brandStoresAnswered(page, ok, std::move(stores));
                                        });
        break;
    }
    case NewsTab: {
        const PageWindow::Request page = nextPageRequest(m_newsWindow);
        OuterRequest::getEventList(page.startIndex, page.endIndex,
                                   [self, page](bool ok, std::optional<QList<News>> news) {
                                       if (self)
                                           self->newsAnswered(page, ok, std::move(news));
                                   });
        break;
    }
    default:
        break;
    }
}

void MainIndexCtrl::newsAnswered(const PageWindow::Request &request, bool ok, std::optional<QList<News>> page)
{
    // The rows this page was asked for were cleared meanwhile; their new
    // first page is on its way.
    if (!endPageRequest(m_newsWindow, request))
        return;
    m_newsMoreData = finishPage(m_newsData, ok, std::move(page), m_btnTag == NewsTab).canLoadMore;
}

void MainIndexCtrl::brandStoresAnswered(const PageWindow::Request &request, bool ok,
                                        std::optional<QList<Store>> page)
{
    if (!endPageRequest(m_brandStoreWindow, request))
        return;
    // finishPage is given a step that reorders the rows with Store::sortByDistance.
    m_brandStoreMoreData = finishPage<Store>(m_brandStoreData, ok, std::move(page), m_btnTag == HotEventTab,
                                             [](QList<Store> &rows) { rows = Store::sortByDistance(rows); })
                               .canLoadMore;
}

void MainIndexCtrl::loadCategoryData()
{
    // Categories are fetched only for the hot events tab.
    if (m_btnTag != HotEventTab)
        return;
    if (m_categoryPicker)
        m_categoryPicker->clear();
    // Only the newest category request is heeded, and the answer's ok flag is ignored.
    const int generation = ++m_categoryGeneration;
    QPointer<MainIndexCtrl> self(this);
    OuterRequest::getStoreMainCategoryList(
        1, [self, generation](bool, std::optional<QList<StoreCategory>> categories) {
            if (self)
                self->categoriesAnswered(generation, categories);
        });
}

void MainIndexCtrl::categoriesAnswered(int generation, const std::optional<QList<StoreCategory>> &categories)
{
    if (generation != m_categoryGeneration)
        return;
    if (m_categoryPicker)
        m_categoryPicker->setCategories(categories);
    // Stores are loaded only when a category list came back and a picker exists to show it.
    if (categories && m_categoryPicker) {
        m_categoryPicker->setSelectorTextStr();
        loadData();
    }
    // A failed or empty answer leaves no categories, so paging stops and, on this tab, the member
    // is told there is no data.
    if (categoryData().isEmpty()) {
        setCanLoadMore(false);
        setFooterViewVisibility(false);
        if (m_btnTag == HotEventTab)
            showToast(Texts::get(u"noData"_qs));
    }
}

void MainIndexCtrl::reLoadSubCategoryData()
{
    // Closes the selector's input before the list restarts from its first page.
    if (m_selectorText)
        m_selectorText->resignFirstResponder();
    if (m_categoryPicker)
        m_categoryPicker->setSelectorTextStr();
    m_brandStoreWindow.reset();
    m_brandStoreData.clear();
    m_brandStoreMoreData = true;
    loadData();
}

void MainIndexCtrl::loadBannerDataAndCreateADView()
{
    const int generation = ++m_bannerGeneration;
    QPointer<MainIndexCtrl> self(this);
    OuterRequest::getBannerList([self, generation](bool, std::optional<QList<Banner>> banners) {
        if (!self || generation != self->m_bannerGeneration || !banners)
            return;
        // At most MaxBanners banners are kept. A failed answer returns earlier and leaves the
        // strip hidden.
        self->m_adData = banners->mid(0, MaxBanners);
        const QString first = banners->isEmpty() ? QString() : banners->first().imgUrl.text();
        // The strip's size depends on the first banner's picture, so the strip is built only after
        // that picture has been handled.
        LoadImageRequest::getInstance().LoadImage(first, [self, generation](std::optional<QImage> image) {
            if (self && generation == self->m_bannerGeneration)
                self->buildBannerStrip(image);
        });
    });
}

void MainIndexCtrl::buildBannerStrip(const std::optional<QImage> &firstImage)
{
    if (!m_adView || !m_adSView)
        return;
    const int stripWidth = m_adView->width();
    // The band is the page control's height, which sits under the pictures.
    const int band = m_pageControl ? m_pageControl->height() : 0;
    const QSize fitted = fitBanner(firstImage ? firstImage->size() : QSize(0, 0), stripWidth,
                                   std::max(0, m_stripLayoutHeight - band));
    // For example, with a layout height of 140, a band of 20 and a 640x400 first picture at width
    // 320, the picture fits to 192x120 and the strip is 140 high.
    const int stripHeight = fitted.height() + band;
    m_adView->setGeometry(0, 0, stripWidth, stripHeight);
    m_adView->show();
    m_adSView->setGeometry(0, 0, stripWidth, stripHeight);
    if (m_pageControl)
        m_pageControl->setGeometry(m_pageControl->x(), stripHeight - band, m_pageControl->width(), band);
    if (m_adBtn)
        m_adBtn->move(m_adBtn->x(), stripHeight - band + (band - m_adBtn->height()) / 2);
    setAdBtnImage();
    // The pan recognizer is made once, while rebuilding replaces only the pages.
    if (!m_pan) {
        m_pan = new PanGestureRecognizer(m_adView);
        connect(m_pan, &PanGestureRecognizer::stateChanged, this, &MainIndexCtrl::handlePanGesture);
    }
    // A refresh builds the pages again.
    for (const QPointer<QWidget> &page : std::as_const(m_bannerPages)) {
        if (page) {
            m_adSView->removeContentWidget(page);
            page->deleteLater();
        }
    }
    m_bannerPages.clear();
    for (int i = 0; i < m_adData.size(); ++i) {
        // Each banner gets one strip-wide page with its picture centred. For example, with
        // stripWidth 320 and a fitted width of 192, page i starts at i*320+64.
        const QRect frame(i * stripWidth + (stripWidth - fitted.width()) / 2, 0, fitted.width(), fitted.height());
        auto *picture = new MyUIImageView;
        picture->setObjectName(u"bannerImage%1"_qs.arg(i));
        picture->setAspectFit(true);
        picture->setImageUrl(m_adData.at(i).imgUrl.text());
        m_adSView->addContentWidget(picture, frame);
        LoadImageRequest::getInstance().LoadImage(picture);
        auto *target = new PhoneButton;
        target->setObjectName(u"bannerButton%1"_qs.arg(i));
        target->setAccessibleName(Texts::get(u"banner"_qs));
        // The scroll view takes the presses so that a drag pages; its tap presses this.
        target->setAttribute(Qt::WA_TransparentForMouseEvents);
        Views::setTag(target, i);
        m_adSView->addContentWidget(target, frame);
        // The index is captured, so a press opens the banner at that position in m_adData.
        connect(target, &PhoneButton::clicked, this, [this, i] { goSalesDetailPage(i); });
        m_bannerPages << picture << target;
    }
    m_adSView->setContentSize(QSize(stripWidth * int(m_adData.size()), stripHeight));
    m_adSView->setContentOffset(QPointF(0, 0));
    if (m_pageControl) {
        m_pageControl->setNumberOfPages(int(m_adData.size()));
        m_pageControl->setCurrentPage(0);
    }
    m_stripBuilt = true;
    // A strip built while another tab is selected is only marked ready; showSelectedTab shows it
    // when hot events is chosen.
    if (m_btnTag == HotEventTab)
        adViewOpen();
    else
        m_adView->hide();
}

void MainIndexCtrl::adViewOpen()
{
    moveStrip(0, true);
}

void MainIndexCtrl::adViewClose()
{
    if (m_adView)
        moveStrip((m_pageControl ? m_pageControl->height() : 0) - m_adView->height(), true);
}

// Puts the strip's top at stripTop, the search bar under it and the list
// under that, down to the bottom of the content area.
void MainIndexCtrl::moveStrip(int stripTop, bool animated)
{
    if (!m_adView || !m_searchView || !m_tView || !m_contentView)
        return;
    const int duration = animated ? StripAnimationMs : 0;
    const QRect strip(0, stripTop, m_adView->width(), m_adView->height());
    const QRect search(m_searchView->x(), strip.bottom() + 1, m_searchView->width(), m_searchView->height());
    const int listTop = search.bottom() + 1;
    const QRect list(0, listTop, m_contentView->width(), std::max(0, m_contentView->height() - listTop));
    QPointer<MainIndexCtrl> self(this);
    // The toggle's image is updated only when the strip's animation finishes, because it depends
    // on the strip's final top.
    Animations::animate(m_adView, "geometry", strip, duration, [self] {
        if (self)
            self->setAdBtnImage();
    });
    Animations::animate(m_searchView, "geometry", search, duration);
    Animations::animate(m_tView, "geometry", list, duration);
}

void MainIndexCtrl::adBtnTouchDown()
{
    if (!m_adView)
        return;
    // A strip that is closed or part-way up opens, and a fully open one closes.
    if (m_adView->y() < 0)
        adViewOpen();
    else
        adViewClose();
}

void MainIndexCtrl::setAdBtnImage()
{
    if (m_adBtn && m_adView)
        m_adBtn->setImageName(m_adView->y() >= 0 ? u"btn003_open.png"_qs : u"btn003_close.png"_qs);
}

void MainIndexCtrl::handlePanGesture(PanGestureRecognizer *pan)
{
    if (!m_adView)
        return;
    const int fingerY = int(pan->locationInView(m_adView).y());
    const int stripHeight = m_adView->height();
    const int band = m_pageControl ? m_pageControl->height() : 0;
    switch (pan->state()) {
    case PanGestureRecognizer::State::Began:
        m_adViewDefY = m_adView->y();
        m_adViewDropStartY = fingerY;
        break;
    case PanGestureRecognizer::State::Changed: {
        // Keeps the spot grabbed at Began under the finger. Positions above fully open (top > 0)
        // or below fully closed are ignored, so the strip stays within its range.
        const int top = m_adView->y() + fingerY - m_adViewDropStartY;
        if (top > 0 || std::abs(top) > stripHeight - band)
            return;
        moveStrip(top, false);
        break;
    }
    default: {
        // A release snaps the strip by how far it moved since Began, with a tenth of the strip
        // height as the threshold. For example, a 150-high strip that started open and is released
        // at -20 closes, because 20 > 15.
        const double tenth = stripHeight / 10.0;
        const int top = m_adView->y();
        if (m_adViewDefY >= 0) {
            if (std::abs(top) > tenth)
                adViewClose();
            else
                adViewOpen();
        } else if (std::abs(m_adViewDefY) - std::abs(top) > tenth) {
            adViewOpen();
        } else {
            adViewClose();
        }
        break;
    }
    }
}

void MainIndexCtrl::goSalesDetailPage(int index)
{
    NavigationController *nav = navigationController();
    if (!nav || index < 0 || index >= m_adData.size())
        return;
    const Banner &banner = m_adData.at(index);
    // A banner with a positive store id opens that store; any other banner opens its clickUrl in a
    // web page.
    if (banner.storeID.toId() > 0) {
        auto *store = new StoreDetailCtrl;
        store->setStoreId(banner.storeID);
        nav->pushViewController(store, true);
    } else {
        auto *page = new WebViewCtrl;
        page->setUrl(banner.clickUrl.text());
        nav->pushViewController(page, true);
    }
}

void MainIndexCtrl::motionEnded()
{
    // Only on the shake tab, and only when no shake is waiting for an answer, because
    // m_shakeAction is cleared until shakeAnswered sets it back.
    if (m_btnTag != ShakeTab || !m_shakeAction)
        return;
    m_shakeAction = false;
    if (m_shakeImageView)
        m_shakeImageView->hide();
    showLoading();
    // Counts requests in flight across entries, so the loading indicator is hidden only when the
    // last one answers.
    ++m_shakesUnderWay;
    ++m_shakeCount;
    const int entry = m_shakeEntry;
    QPointer<MainIndexCtrl> self(this);
    InnerRequest::shakeStoreEvents(ShakeEventType, m_shakeCount,
                                   [self, entry](bool ok, std::optional<QList<Event>> events) {
                                       if (self)
                                           self->shakeAnswered(entry, PageWindow::page(ok, std::move(events)));
                                   });
}

void MainIndexCtrl::shakeAnswered(int entry, const std::optional<QList<Event>> &events)
{
    // The indicator is the newest shake's while one is under way.
    if (--m_shakesUnderWay == 0)
        hideLoading();
    // Asked for before the shake tab was entered again: those rows are gone.
    if (entry != m_shakeEntry)
        return;
    // A failed shake keeps the rows already shown.
    if (events)
        m_shakeStoreData = *events;
    // The flag is set again even off the tab, though showSelectedTab also resets it on entry.
    m_shakeAction = true;
    if (m_btnTag != ShakeTab)
        return;
    if (m_tView)
        m_tView->reloadData();
    if (m_shakeStoreData.isEmpty())
        showToast(Texts::get(u"noData"_qs));
}

int MainIndexCtrl::numberOfSections(TableView *)
{
    return 1;
}

int MainIndexCtrl::numberOfRows(TableView *, int)
{
    switch (m_btnTag) {
    case NewsTab:
        return int(m_newsData.size());
    case HotEventTab:
        return int(m_brandStoreData.size());
    case ShakeTab:
        return int(m_shakeStoreData.size());
    default:
        return 0;
    }
}

TableViewCell *MainIndexCtrl::cellForRow(TableView *table, const IndexPath &indexPath)
{
    switch (m_btnTag) {
    case NewsTab:
        return filledRow<CellNews>(table, u"CellNews"_qs, m_newsData, indexPath.row);
    case HotEventTab:
        return filledRow<CellStore>(table, u"CellStore"_qs, m_brandStoreData, indexPath.row);
    case ShakeTab:
        return filledRow<CellCoupon>(table, u"CellCoupon"_qs, m_shakeStoreData, indexPath.row);
    default:
        return nullptr;
    }
}

int MainIndexCtrl::heightForRow(TableView *table, const IndexPath &indexPath)
{
    switch (m_btnTag) {
    case NewsTab:
        return rowHeight<CellNews>();
    case HotEventTab:
        return rowHeight<CellStore>();
    case ShakeTab:
        return rowHeight<CellCoupon>();
    default:
        // An unknown tag falls back to the data source's default height.
        return TableViewDataSource::heightForRow(table, indexPath);
    }
}

void MainIndexCtrl::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, false);
    NavigationController *nav = navigationController();
    const int row = indexPath.row;
    if (!nav || row < 0)
        return;
    ViewController *detail = nullptr;
    // Each tab checks the row against its own list, so a row from a list that has since shrunk
    // opens nothing.
    if (m_btnTag == NewsTab && row < m_newsData.size()) {
        auto *page = new WebViewCtrl;
        page->setTitle(m_newsData.at(row).title.text());
        // The news page opens at the item's bImgUrl.
        page->setUrl(m_newsData.at(row).bImgUrl.text());
        detail = page;
    } else if (m_btnTag == HotEventTab && row < m_brandStoreData.size()) {
        detail = StoreDetailCtrl::forStore(m_brandStoreData.at(row));
    } else if (m_btnTag == ShakeTab && row < m_shakeStoreData.size()) {
        auto *coupon = new CouponDetailCtrl;
        coupon->setMCoupon(Event::caseToMemberCoupons(m_shakeStoreData.at(row)));
        detail = coupon;
    }
    if (detail)
        nav->pushViewController(detail, true);
}

const QList<StoreCategory> &MainIndexCtrl::categoryData() const
{
    // The static empty list lets a reference be returned before the picker exists.
    static const QList<StoreCategory> none;
    return m_categoryPicker ? m_categoryPicker->categoryData() : none;
}
