/*
 * Runs the steps of a TModalScript: a 10 ms timer polls the active modal widget, and when its
 * object name matches the next step, that step's action runs on it. Steps fire strictly in order,
 * one per showing. An event filter on the window acted on last marks when it hides or is
 * destroyed, and until then the same window cannot match again. Once the timeout has passed, each
 * tick logs the step still waited for and rejects the active modal dialog. Steps must be added
 * before the modal window they target appears.
 */
#include "modal_script.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>

// The clock starts at construction, so the timeout counts from when the script is created, not
// from its first step.
TModalScript::TModalScript(int timeoutMs) : timeoutMs_(timeoutMs) {
    clock_.start();
    connect(&timer_, &QTimer::timeout, this, &TModalScript::Tick);
    timer_.start(10);
}

TModalScript& TModalScript::Then(const QString& objectName, TAction action) {
    steps_.push_back({objectName, std::move(action)});
    return *this;
}

TModalScript& TModalScript::AnswerMessage() {
    return Then("UserMessageBox", [this](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        // A window with the expected name that is not a QMessageBox records an empty string and is
        // left open.
        messages_ << (box != nullptr ? box->windowTitle() + "|" + box->text() : QString());
        if (box != nullptr)
            box->accept();
    });
}

void TModalScript::Tick() {
    QWidget* window = QApplication::activeModalWidget();
    if (clock_.elapsed() > timeoutMs_) {
        if (!Finished() && !timedOut_) {
            timedOut_ = true;
            // Indexing steps_[next_] is valid here because Finished() is false.
            trace_ << "TIMEOUT waiting for " + steps_[next_].Name;
            if (window != nullptr) {
                auto* box = qobject_cast<QMessageBox*>(window);
                trace_ << QString("(showing %1 %2 %3)")
                              .arg(window->metaObject()->className(), window->objectName(),
                                   box != nullptr ? box->text() : QString());
            }
        }
        // Runs on every tick after the timeout, not just the first, so nested modal windows opened
        // later are also rejected and their event loops unwind.
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        return;
    }
    if (Finished() || window == nullptr || !window->isVisible())
        return;
    if (window->objectName() != steps_[next_].Name)
        return;
    if (window == lastActed_ && !lastActedLeft_)
        return;
    // Advance first: an action may open a modal window whose own step runs in the nested loop.
    const Step step = steps_[next_++];
    // The window can be the subject of a later step once it was hidden (a new showing) or
    // replaced (a new message box may get the old one's address).
    if (lastActed_ != nullptr)
        lastActed_->removeEventFilter(this);
    lastActed_ = window;
    lastActedLeft_ = false;
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this, window]() {
        if (lastActed_ == window) {
            lastActed_ = nullptr;
            lastActedLeft_ = true;
        }
    });
    trace_ << step.Name;
    step.Action(window);
}

bool TModalScript::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lastActed_ && event->type() == QEvent::Hide)
        lastActedLeft_ = true;
    return QObject::eventFilter(watched, event);
}
