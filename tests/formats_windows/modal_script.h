#pragma once

// Drives modal dialogs in tests: the steps of a script wait, in order, for a modal window with
// a given object name to become the active one and then act on it (click a button, pick an
// entry, answer a message box). A step runs once per showing; a window shown again after another
// modal window was on top can be the subject of the next step again. A watchdog rejects every
// modal window when the script stalls, so that a broken flow fails instead of hanging.

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

class QWidget;

class TModalScript : public QObject {
    Q_OBJECT
public:
    using TAction = std::function<void(QWidget* window)>;

    explicit TModalScript(int timeoutMs = 30000);

    // A step for the modal window named `objectName`.
    TModalScript& Then(const QString& objectName, TAction action);
    // A step that records the text of the message box that is shown and presses OK.
    TModalScript& AnswerMessage();

    bool Finished() const { return next_ >= steps_.size(); }
    bool TimedOut() const { return timedOut_; }
    // Texts of the message boxes answered, in order.
    const QStringList& Messages() const { return messages_; }
    // Names of the windows the steps acted on, in order (for failure reports).
    QString Trace() const { return trace_.join(" > "); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tick();

    struct Step {
        QString Name;
        TAction Action;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QWidget* lastActed_ = nullptr;
    bool lastActedLeft_ = true;
    bool timedOut_ = false;
    int timeoutMs_;
    QElapsedTimer clock_;
    QTimer timer_;
    QStringList messages_;
    QStringList trace_;
};
