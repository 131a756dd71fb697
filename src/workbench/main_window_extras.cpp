// What the main window does beyond the list itself: it restores the saved queue at start-up,
// shows the run's time left in the status bar, and tells the desktop when a run ended while the
// user was elsewhere.

#include "desktop_notifier.h"
#include "main_window.h"

#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

void TForm1::SetUpExtras() {
    timeLeft_ = new QLabel(this);
    timeLeft_->setObjectName("TimeLeft");
    timeLeft_->setAccessibleName(U("剩余时间"));
    timeLeft_->hide();
    statusBar()->addPermanentWidget(timeLeft_);
    // The estimate changes with every progress report; once a second is what a reader can follow.
    timeLeftTimer_ = new QTimer(this);
    timeLeftTimer_->setInterval(1000);
    connect(timeLeftTimer_, &QTimer::timeout, this, &TForm1::UpdateTimeLeft);

    ListView1->setIconSize(QSize(32, 24));

    if (!hooks_.QueueFile.empty()) {
        model_->UseQueueFile(hooks_.QueueFile);
        model_->RestoreQueue();
    }
}

void TForm1::UpdateTimeLeft() {
    if (timeLeft_ == nullptr)
        return;
    if (!model_->RunInProgress()) {
        timeLeftTimer_->stop();
        timeLeft_->hide();
        return;
    }
    if (!timeLeftTimer_->isActive())
        timeLeftTimer_->start();
    const std::string text = model_->TimeLeftText();
    timeLeft_->setText(QString::fromStdString(text));
    timeLeft_->setVisible(!text.empty());
}

void TForm1::RunEnded(int converted, int failed) {
    UpdateTimeLeft();
    if (isActiveWindow())
        return;
    TDesktopNotifier::Notify(U("KaleonDAT格式转换器"),
                             TDesktopNotifier::RunEndedText(converted, failed), "kaleondat");
}
