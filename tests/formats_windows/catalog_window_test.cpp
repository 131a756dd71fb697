// The catalogue window on real widgets: its tabs and lists, the click, double-click and tab
// rules, the message, and the result of the flow with the option window.
#include "catalog_window_test.h"

#include "catalog_list.h"
#include "format_catalog_window.h"
#include "format_windows.h"
#include "modal_script.h"
#include "option_settings_window.h"
#include "window_test_support.h"

#include <QAccessible>
#include <QDialog>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Clicks the tab's centre as a user would, so the form's own tab handling runs.
void ClickTab(TForm7& form, int page) {
    QTabBar* bar = Child<QTabWidget>(&form, "PageControl1")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
}

// The caption, a bar, then the text: the form in which the message script records each box it
// answers.
const char* kNothingSelected = "提示|请选择一个要转换的类型,然后点击“下一步”按钮！";

} // namespace

void CatalogWindowTest::freshCatalogueOffersEveryEntryAndGoesOnWith500() {
    TForm7 form;
    form.show();
    // Waits until the window is on screen before checking and clicking.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QString::fromUtf8("选择转换格式"));
    auto* tabs = Child<QTabWidget>(&form, "PageControl1");
    QCOMPARE(tabs->currentIndex(), 0);
    const QStringList captions = {"DAT及常用视频格式", "智能设备常用视频格式",
                                  "更多电脑常用视频格式", "更多音频格式"};
    int total = 0;
    // Each of the four tabs is checked for its caption and for one list item per table entry, in
    // table order, with the entry's code in UserRole and a 60×60 icon.
    for (int page = 0; page < 4; ++page) {
        QCOMPARE(tabs->tabText(page), captions[page]);
        const TCatalogTab& tab = CatalogTabs()[static_cast<std::size_t>(page)];
        TCatalogList* list = form.List(page);
        QCOMPARE(list->count(), static_cast<int>(tab.Entries.size()));
        QCOMPARE(list->iconSize(), QSize(60, 60));
        // Every entry in table order, with a picture of its own on its tab.
        QSet<qint64> pictures;
        for (int row = 0; row < list->count(); ++row) {
            const TCatalogEntry& entry = tab.Entries[static_cast<std::size_t>(row)];
            QCOMPARE(list->item(row)->text(), Q(std::string(entry.Caption)));
            QCOMPARE(list->item(row)->data(Qt::UserRole).toInt(), entry.Code);
            const QImage image = list->item(row)->icon().pixmap(60, 60).toImage();
            QVERIFY2(!image.isNull(), qPrintable(list->item(row)->text()));
            // Hashes each icon's pixels; two equal pictures would give equal hashes and shrink the
            // set below the item count.
            pictures.insert(static_cast<qint64>(
                qHashBits(image.constBits(), static_cast<size_t>(image.sizeInBytes()))));
        }
        QCOMPARE(pictures.size(), list->count());
        total += list->count();
    }
    QCOMPARE(total, 81);
    // The DAT tab's first entry is chosen, the audio list has none.
    QCOMPARE(form.List(0)->currentRow(), 0);
    QVERIFY(form.List(0)->item(0)->isSelected());
    QVERIFY(form.List(3)->selectedItems().isEmpty());
    // 500 is the code of the preselected first DAT entry.
    QCOMPARE(form.Catalog().FormatChoice(), 500);

    QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
    // Button1 closes the form with kNext; CatalogResult then reads 1 and the choice stays 500.
    QCOMPARE(form.result(), int(TForm7::kNext));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.Catalog().FormatChoice(), 500);
    QCOMPARE(QString::fromStdString(form.Catalog().CatalogResult()), QString("1"));
}

void CatalogWindowTest::tabClicksSelectTheFirstEntryOfTheShownPage() {
    TForm7 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ClickTab(form, 3);
    QCOMPARE(Child<QTabWidget>(&form, "PageControl1")->currentIndex(), 3);
    // Showing the audio tab chooses its first entry, 200.
    QCOMPARE(form.Catalog().FormatChoice(), 200);
    QVERIFY(form.List(3)->item(0)->isSelected());

    // Back on the DAT tab with "AVI视频格式" chosen, a click on the DAT tab itself goes back
    // to "MP4视频格式".
    ClickTab(form, 0);
    ClickEntry(form.List(0), 1);
    QCOMPARE(form.Catalog().FormatChoice(), 501);
    // Clicking the tab already shown still resets the choice to that page's first entry, so 501
    // goes back to 500.
    ClickTab(form, 0);
    QCOMPARE(form.Catalog().FormatChoice(), 500);
    QVERIFY(form.List(0)->item(0)->isSelected());

    // Switching pages by keyboard follows the same rule.
    auto* tabs = Child<QTabWidget>(&form, "PageControl1");
    tabs->tabBar()->setFocus();
    // Right arrow on the focused tab bar moves to tab 1 and chooses its first entry, 100.
    QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(form.Catalog().FormatChoice(), 100);
}

void CatalogWindowTest::emptySpotGivesTheMessageAndBaseMinusOne_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("code");
    // The code expected after clicking empty space on each page: one below the first entry's code
    // where that code is shown (500, 100 and 200 give 499, 99 and 199), and 0 on the computer
    // page.
    QTest::newRow("DAT") << 0 << 499;
    QTest::newRow("device") << 1 << 99;
    QTest::newRow("computer") << 2 << 0;
    QTest::newRow("audio") << 3 << 199;
}

void CatalogWindowTest::emptySpotGivesTheMessageAndBaseMinusOne() {
    QFETCH(int, page);
    QFETCH(int, code);
    TForm7 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ClickTab(form, page);
    TModalScript script;
    // One message box is expected, and the script answers it.
    script.AnswerMessage();
    // Empty list space clears the selection, shows the message and sets the lower code, and the
    // window stays open.
    QTest::mouseClick(form.List(page)->viewport(), Qt::LeftButton, {}, EmptySpot(form.List(page)));
    QVERIFY2(script.Finished(), qPrintable(script.Trace()));
    QCOMPARE(script.Messages(), QStringList{QString::fromUtf8(kNothingSelected)});
    QCOMPARE(form.Catalog().FormatChoice(), code);
    QVERIFY(form.List(page)->selectedItems().isEmpty());
    QVERIFY(form.isVisible());

    // A double-click there gives the message too and does not go on. (How many boxes a
    // double-click raises depends on where the second click lands once the first box is up.)
    TModalScript again;
    // Two answers are queued because a double-click can raise one box or two.
    again.AnswerMessage().AnswerMessage();
    QTest::mouseDClick(form.List(page)->viewport(), Qt::LeftButton, {}, EmptySpot(form.List(page)));
    // Waits at most 1 s without asserting the result, since only one box may come and the second
    // answer then goes unused.
    PumpUntil([&] { return again.Finished(); }, 1000);
    QVERIFY(!again.Messages().isEmpty());
    QCOMPARE(again.Messages().front(), QString::fromUtf8(kNothingSelected));
    QVERIFY(form.isVisible());
    // The double-click did not finish the form, so its result is still Rejected rather than kNext.
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void CatalogWindowTest::doubleClickActsAsNext() {
    TForm7 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ClickTab(form, 2);
    // Double-clicking an entry closes the form as Next would, with that entry's code, 15.
    ClickEntry(form.List(2), 14, true); // "RM/RMVB视频格式"
    QCOMPARE(form.result(), int(TForm7::kNext));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.Catalog().FormatChoice(), 15);
}

void CatalogWindowTest::cancelAfterVisitingTheOptionWindowYields2() {
    TForm7 catalog;
    TFixedDuration durations(3'000'000);
    TForm8 options(nullptr, &durations);
    TPendingOutputSettings pending;
    TModalScript flow;
    flow.Then("Form7",
              [](QWidget* w) {
                  ClickEntry(static_cast<TForm7*>(w)->List(0), 1);
                  QTest::mouseClick(Child<QPushButton>(w, "Button1"), Qt::LeftButton);
              })
        .Then("Form8",
              [](QWidget* w) {
                  // The option window receives the catalogue's choice, 501.
                  QCOMPARE(static_cast<TForm8*>(w)->Model().Context().FormatChoice, 501);
                  QTest::mouseClick(Child<QPushButton>(w, "Button2"), Qt::LeftButton);
              })
        .Then("Form7", [](QWidget* w) {
            // Back with the choice as it was.
            QVERIFY(static_cast<TForm7*>(w)->List(0)->item(1)->isSelected());
            QTest::mouseClick(Child<QPushButton>(w, "Button2"), Qt::LeftButton);
        });
    // Runs the catalogue, then the option window. The option window's Button2 returns to the
    // catalogue, and the catalogue's Button2 ends the run unconfirmed with CatalogResult 2.
    const bool confirmed =
        RunCatalogAndOptions(catalog, options, {"/v/a.DAT", "/out", true, &pending});
    QVERIFY2(flow.Finished(), qPrintable(flow.Trace()));
    QVERIFY(!confirmed);
    QCOMPARE(QString::fromStdString(catalog.Catalog().CatalogResult()), QString("2"));
}

void CatalogWindowTest::closingByTheFrameCountsAsCancel() {
    TForm7 catalog;
    TForm8 options;
    TPendingOutputSettings pending;
    TModalScript flow;
    // Closing the catalogue by its frame ends the run unconfirmed, as its Button2 does.
    flow.Then("Form7", [](QWidget* w) { w->close(); });
    QVERIFY(!RunCatalogAndOptions(catalog, options, {"/v/a.DAT", "/out", true, &pending}));
    QVERIFY2(flow.Finished(), qPrintable(flow.Trace()));
    QCOMPARE(QString::fromStdString(catalog.Catalog().CatalogResult()), QString("2"));

    // The option window closed by its frame is its "取消": back to the catalogue.
    TModalScript again;
    again
        .Then(
            "Form7",
            [](QWidget* w) { QTest::mouseClick(Child<QPushButton>(w, "Button1"), Qt::LeftButton); })
        .Then("Form8", [](QWidget* w) { w->close(); })
        .Then("Form7", [](QWidget* w) {
            QTest::mouseClick(Child<QPushButton>(w, "Button2"), Qt::LeftButton);
        });
    // The same two forms run again: Next, the option window closed by its frame, then cancel in
    // the catalogue.
    QVERIFY(!RunCatalogAndOptions(catalog, options, {"/v/a.DAT", "/out", true, &pending}));
    QVERIFY2(again.Finished(), qPrintable(again.Trace()));
}

void CatalogWindowTest::tabsAndEntriesAreNamedForAssistiveTools() {
    TForm7 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface* bar =
        QAccessible::queryAccessibleInterface(Child<QTabWidget>(&form, "PageControl1")->tabBar());
    QVERIFY(bar != nullptr);
    QStringList tabNames;
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* tab = bar->child(i);
        // Only children with the PageTab role count as tabs.
        if (tab->role() == QAccessible::PageTab)
            tabNames << tab->text(QAccessible::Name);
    }
    QCOMPARE(tabNames, QStringList({"DAT及常用视频格式", "智能设备常用视频格式",
                                    "更多电脑常用视频格式", "更多音频格式"}));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form.List(0));
    // The first list carries its tab's caption as its accessible name.
    QCOMPARE(list->text(QAccessible::Name), QString::fromUtf8("DAT及常用视频格式"));
    QStringList items;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* item = list->child(i);
        if (item->role() == QAccessible::ListItem)
            items << item->text(QAccessible::Name);
    }
    // 27 entries on the DAT tab, from MP4 first to WAVE/CD last.
    QCOMPARE(items.size(), 27);
    QCOMPARE(items.front(), QString::fromUtf8("MP4视频格式"));
    QCOMPARE(items.back(), QString::fromUtf8("WAVE/CD音频格式"));
    for (const char* name : {"Button1", "Button2"}) {
        QAccessibleInterface* button =
            QAccessible::queryAccessibleInterface(Child<QPushButton>(&form, name));
        // Each button's accessible name must equal its visible text.
        QCOMPARE(button->text(QAccessible::Name), Child<QPushButton>(&form, name)->text());
    }
}
