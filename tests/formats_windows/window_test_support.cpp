/*
 * Helpers that drive Qt widgets in tests as a user would: real mouse events on list viewports and
 * on combo-box pop-ups, an event pump that also runs the main-thread dispatcher's hand-overs, and
 * a duration source of fixed length. Tests call PumpUntil to wait for work that is handed over to
 * the main thread.
 */
#include "window_test_support.h"

#include "main_thread_dispatcher.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The timeout is checked before each round, so a wait can run about one round past
        // timeoutMs.
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Main-thread hand-overs run here too, waiting up to 5 ms for one, so a round lasts
        // roughly 15 ms plus the work done.
        if (IMainThreadDispatcher* dispatcher = MainThreadDispatcher())
            dispatcher->WaitAndProcess(std::chrono::milliseconds(5));
    }
    return true;
}

void ClickEntry(QListWidget* list, int row, bool twice) {
    QListWidgetItem* item = list->item(row);
    // Scrolling first keeps the item's rectangle inside the viewport, so the click lands on it.
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    if (twice)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

QPoint EmptySpot(QListWidget* list) {
    list->scrollToBottom();
    const QRect area = list->viewport()->rect();
    // Scans from the bottom-right corner in 6-pixel steps, starting 2 pixels inside the edge, and
    // returns the first point that is not over an item. If every probed point is on an entry,
    // qFatal ends the run.
    for (int y = area.bottom() - 2; y > 0; y -= 6)
        for (int x = area.right() - 2; x > 0; x -= 6)
            if (!list->indexAt(QPoint(x, y)).isValid())
                return QPoint(x, y);
    qFatal("no empty spot in %s", qPrintable(list->objectName()));
}

bool PickItem(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text, Qt::MatchExactly);
    if (index < 0)
        return false;
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!QTest::qWaitForWindowExposed(view->window()))
        return false;
    const QModelIndex item = view->model()->index(index, combo->modelColumn(), view->rootIndex());
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
    // Lets the click's selection settle before currentIndex is read.
    QTest::qWait(1);
    return combo->currentIndex() == index;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

TDurationResult TFixedDuration::ReadDuration(const std::string& fileName,
                                             const std::string& forcedFormat) {
    LastFile = fileName;
    LastFormat = forcedFormat;
    TDurationResult result;
    // A negative length reports failure with a missing-file message. Either way, the call first
    // records its arguments in LastFile and LastFormat.
    if (durationUs_ < 0) {
        result.Kind = TDurationResult::drFailed;
        result.Error = "No such file or directory";
    } else {
        result.Kind = TDurationResult::drKnown;
        result.DurationUs = durationUs_;
    }
    return result;
}
