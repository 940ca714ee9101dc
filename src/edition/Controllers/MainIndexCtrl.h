#pragma once

#include "Banner.h"
#include "Event.h"
#include "Gestures.h"
#include "News.h"
#include "PageControl.h"
#include "PageWindow.h"
#include "PagedTableViewController.h"
#include "PhoneButton.h"
#include "PickerView.h"
#include "ScrollView.h"
#include "Store.h"
#include "StoreCategory.h"
#include "StoreCategoryPicker.h"
#include "TextField.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <array>
#include <optional>

// The "home" tab's root: the group's news, its brand stores by category
// under a strip of banners, and store coupons found by shaking the phone.
// Three tab buttons share one list; each tab keeps its rows, page start and
// "more" flag while another is shown.
class MainIndexCtrl : public PagedTableViewController
{
    Q_OBJECT
public:
    enum Tab { NewsTab = 1, HotEventTab = 2, ShakeTab = 3 };
    static constexpr int ShakeEventType = 3;
    static constexpr int StripAnimationMs = 500;
    // What the strip and the picker show at most of an answer.
    static constexpr int MaxBanners = 50;

    explicit MainIndexCtrl(QObject *parent = nullptr);

    // A banner picture fitted into a strip `width` wide and at most
    // `maxHeight` high, never enlarged, in whole points.
    static QSize fitBanner(const QSize &image, int width, int maxHeight);

    int btnTag() const { return m_btnTag; }
    // Selects the sender's tab (none: the selected one) and shows its rows,
    // fetching what it does not hold yet.
    void btnTouchDown(PhoneButton *sender);
    // The refresh button: the selected tab's rows are fetched again.
    void setDefault();
    // Applies the category picker's choice: the brand stores start again.
    void reLoadSubCategoryData();
    void adBtnTouchDown();
    // Opens what banner `index` points to: its store, else its page.
    void goSalesDetailPage(int index);
    // A shake of the device; counts only on the shake tab while no shake
    // request is under way.
    void motionEnded();

    const QList<News> &newsData() const { return m_newsData; }
    const QList<Store> &brandStoreData() const { return m_brandStoreData; }
    const QList<Event> &shakeStoreData() const { return m_shakeStoreData; }
    const QList<StoreCategory> &categoryData() const;
    const QList<Banner> &adData() const { return m_adData; }
    bool newsMoreData() const { return m_newsMoreData; }
    bool brandStoreMoreData() const { return m_brandStoreMoreData; }
    int shakeCount() const { return m_shakeCount; }
    bool shakeAction() const { return m_shakeAction; }

    // Made with the view.
    TableView *tView() const { return m_tView; }
    PhoneButton *tabButton(int tag) const;
    QWidget *contentView() const { return m_contentView; }
    QWidget *adView() const { return m_adView; }
    ScrollView *adSView() const { return m_adSView; }
    PageControl *pageControl() const { return m_pageControl; }
    PhoneButton *adBtn() const { return m_adBtn; }
    QWidget *searchView() const { return m_searchView; }
    TextField *selectorText() const { return m_selectorText; }
    PickerView *selectorPicker() const { return m_categoryPicker ? m_categoryPicker->picker() : nullptr; }
    QWidget *shakeImageView() const { return m_shakeImageView; }
    PhoneButton *refreshButton() const { return m_refreshButton; }

    int numberOfSections(TableView *table) override;
    int numberOfRows(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    int heightForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void fetchNextPage() override;

private:
    void bindViews();
    void setUpTabButtons();
    void setUpSearchBar();
    void setUpBannerStrip();
    void showSelectedTab(bool fetch);
    void listenForShakes(bool listen);
    void placeListBelow(int top);
    void loadData();
    void loadCategoryData();
    void loadBannerDataAndCreateADView();
    void buildBannerStrip(const std::optional<QImage> &firstImage);
    void adViewOpen();
    void adViewClose();
    void moveStrip(int stripTop, bool animated);
    void setAdBtnImage();
    void handlePanGesture(PanGestureRecognizer *pan);
    void newsAnswered(const PageWindow::Request &request, bool ok, std::optional<QList<News>> page);
    void brandStoresAnswered(const PageWindow::Request &request, bool ok, std::optional<QList<Store>> page);
    void categoriesAnswered(int generation, const std::optional<QList<StoreCategory>> &categories);
    void shakeAnswered(int entry, const std::optional<QList<Event>> &events);
    // The picker's chosen rows, a negative row counting as 0.

    int m_btnTag = 0;
    PageWindow m_newsWindow;
    PageWindow m_brandStoreWindow;
    bool m_newsMoreData = false;
    bool m_brandStoreMoreData = false;
    QList<News> m_newsData;
    QList<Store> m_brandStoreData;
    QList<Event> m_shakeStoreData;
    QList<Banner> m_adData;
    bool m_shakeAction = false;
    int m_shakeCount = 0;
    int m_adViewDefY = 0;
    int m_adViewDropStartY = 0;
    // Answers to a request made before its list was cleared are dropped
    // (the page windows' generations for the lists).
    int m_categoryGeneration = 0;
    int m_bannerGeneration = 0;
    int m_shakeEntry = 0;
    int m_shakesUnderWay = 0;
    // The strip's height as laid out: the room a banner picture may take.
    int m_stripLayoutHeight = 0;
    bool m_stripBuilt = false;
    bool m_searchBarReady = false;
    // Set once the first frame has been shown: fetching and shake listening wait for it.
    bool m_painted = false;

    std::array<QPointer<PhoneButton>, 3> m_tabButtons;
    QPointer<QWidget> m_contentView;
    QPointer<TableView> m_tView;
    QPointer<QWidget> m_adView;
    QPointer<ScrollView> m_adSView;
    QPointer<PageControl> m_pageControl;
    QPointer<PhoneButton> m_adBtn;
    QPointer<QWidget> m_searchView;
    QPointer<TextField> m_selectorText;
    QPointer<StoreCategoryPicker> m_categoryPicker;
    QPointer<PhoneButton> m_searchButton;
    QPointer<QWidget> m_shakeImageView;
    QPointer<PhoneButton> m_refreshButton;
    QPointer<PanGestureRecognizer> m_pan;
    QList<QPointer<QWidget>> m_bannerPages;
};
