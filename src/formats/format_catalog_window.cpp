/*
 * Builds the format-choice dialog as a view over the TFormatCatalog model held in catalog_. The
 * constructor makes one TCatalogList per catalogue tab and fills it from CatalogTabs(). It wires
 * each list's clicks, double-clicks and selection changes to handlers that pass the page and row
 * to the model. After each model call that can move the page or the selection, SyncView copies the
 * model's state back into the widgets with signals blocked and syncing_ set, so the copy does not
 * feed back into the model.
 */
#include "format_catalog_window.h"

#include "catalog_list.h"
#include "catalog_pictures.h"
#include "user_message_box.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Builds the QString from the pointer and the explicit length, so the view need not end in a null
// character.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TForm7::TForm7(QWidget* parent, TApplySkin applySkin)
    : QDialog(parent), applySkin_(std::move(applySkin)) {
    setObjectName("Form7");
    setWindowTitle(QString::fromUtf8("选择转换格式"));

    Label1 = new QLabel(QString::fromUtf8("请选择您要转换的影片格式："), this);
    Label1->setObjectName("Label1");

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setAccessibleName(QString::fromUtf8("格式分类"));
    // One page number serves as the tab index, the lists_ index and the model's page. Each lambda
    // captures its own copy, so the handlers know which list fired.
    for (int page = 0; page < kCatalogTabCount; ++page) {
        const TCatalogTab& tab = CatalogTabs()[static_cast<std::size_t>(page)];
        auto* list = new TCatalogList(PageControl1);
        list->setObjectName(QString("ListView%1").arg(page + 1));
        list->setAccessibleName(Text(tab.Caption));
        lists_[static_cast<std::size_t>(page)] = list;
        PageControl1->addTab(list, Text(tab.Caption));
        connect(list, &TCatalogList::entryClicked, this,
                [this, page](int index) { EntryClicked(page, index); });
        connect(list, &TCatalogList::entryDoubleClicked, this,
                [this, page](int index) { EntryDoubleClicked(page, index); });
        connect(list, &QListWidget::itemSelectionChanged, this,
                [this, page]() { SelectionChanged(page); });
    }
    // A click on a tab (also on the one already shown) and a page switch by keyboard both
    // select the first entry of the page shown, so that the format code follows the visible tab.
    connect(PageControl1->tabBar(), &QTabBar::tabBarClicked, this, &TForm7::TabClicked);
    // SyncView's setCurrentIndex also emits currentChanged; syncing_ stops that echo from calling
    // back into the model.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (!syncing_)
            TabClicked(page);
    });

    Button1 = new QPushButton(QString::fromUtf8("下一步"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QString::fromUtf8("取消"), this);
    Button2->setObjectName("Button2");
    for (QPushButton* button : {Button1, Button2}) {
        button->setAccessibleName(button->text());
        // With auto-default off, a focused button does not become the dialog's default, so
        // pressing Enter does not press it.
        button->setAutoDefault(false);
    }
    connect(Button1, &QPushButton::clicked, this, &TForm7::NextClick);
    connect(Button2, &QPushButton::clicked, this, &TForm7::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    // The lists are filled before SyncView because SyncView selects rows by index in them.
    FillLists();
    SyncView();
}

void TForm7::FillLists() {
    // The model filled its lists when it was made; the widgets show the same entries with their
    // pictures.
    for (int page = 0; page < kCatalogTabCount; ++page) {
        TCatalogList* list = lists_[static_cast<std::size_t>(page)];
        // Blocking keeps clear() and the added items from sending selection changes to the model.
        const QSignalBlocker block(list);
        list->clear();
        for (const TCatalogEntry& entry : CatalogTabs()[static_cast<std::size_t>(page)].Entries) {
            auto* item = new QListWidgetItem(QIcon(CatalogPicture(page, entry.Picture)),
                                             Text(entry.Caption), list);
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
            item->setToolTip(Text(entry.Caption));
            item->setData(Qt::UserRole, entry.Code);
        }
    }
}

void TForm7::SyncView() {
    // Set before setCurrentIndex, because the per-list blockers below do not cover the tab
    // widget's signal.
    syncing_ = true;
    PageControl1->setCurrentIndex(catalog_.ActivePage());
    for (int page = 0; page < kCatalogTabCount; ++page) {
        TCatalogList* list = lists_[static_cast<std::size_t>(page)];
        const int index = catalog_.SelectedIndex(page);
        const QSignalBlocker block(list);
        // A negative model index clears both the selection and the current row. Otherwise, for
        // example, index 3 becomes the only selected row and is scrolled into view.
        if (index < 0) {
            list->clearSelection();
            list->setCurrentRow(-1);
        } else {
            list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
            list->scrollToItem(list->item(index));
        }
        // The blocked signals would have repainted the marks.
        list->viewport()->update();
    }
    syncing_ = false;
}

// The model's Show runs before the widgets are resynced, so a reused dialog shows the model's
// state. The size is the larger of the hint and 680×520 on each side; for example, a 600×560 hint
// gives 680×560.
void TForm7::showEvent(QShowEvent* event) {
    catalog_.Show();
    if (applySkin_)
        applySkin_(this);
    SyncView();
    // A fixed-size dialog in the middle of the desktop.
    setFixedSize(sizeHint().expandedTo(QSize(680, 520)));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TForm7::TabClicked(int page) {
    catalog_.TabClick(page);
    SyncView();
}

void TForm7::SelectionChanged(int page) {
    // Selection changes made by SyncView come from the model and are not sent back to it.
    if (syncing_)
        return;
    const QList<QListWidgetItem*> selected =
        lists_[static_cast<std::size_t>(page)]->selectedItems();
    // Passes the first selected row, or -1 when nothing is selected.
    catalog_.SelectEntry(page, selected.isEmpty()
                                   ? -1
                                   : lists_[static_cast<std::size_t>(page)]->row(selected.front()));
}

void TForm7::EntryClicked(int page, int index) {
    const std::optional<TUserMessage> message = catalog_.Click(page, index);
    // Synced before the modal message, so the widgets already show the model's result while it is
    // up.
    SyncView();
    if (message)
        ShowUserMessage(this, *message);
}

void TForm7::EntryDoubleClicked(int page, int index) {
    std::optional<TUserMessage> message;
    // DoubleClick's result decides whether the dialog ends with kNext; the message is shown only
    // when it does not.
    const bool next = catalog_.DoubleClick(page, index, message);
    SyncView();
    if (next)
        done(kNext);
    else if (message)
        ShowUserMessage(this, *message);
}

void TForm7::NextClick() {
    // No selection check here: a code without a preset row gives empty option lists.
    catalog_.Next();
    done(kNext);
}

void TForm7::reject() {
    // The model hears of the close before the dialog ends, for "取消" and the frame's close alike.
    catalog_.CloseByFrame();
    QDialog::reject();
}
