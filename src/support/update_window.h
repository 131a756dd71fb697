#pragma once

#include "update_check.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSaveFile;
class QTimer;

// "网上升级": fetches the version description from the update address, compares its version
// with our own and offers the announced download link. The download runs on Qt Network: the
// window keeps painting and can be closed while it runs (closing abandons the check).
class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);
    ~TForm6() override;

    // The whole check ends as a connection failure when it has not finished in this time.
    static constexpr int kDefaultTimeoutMs = 15000;
    void SetTimeoutMs(int timeoutMs) { timeoutMs_ = timeoutMs; }

    const TUpdateCheck& Check() const { return check_; }
    const std::string& DownloadLink() const { return check_.DownloadLink(); }

    void Button1Click(); // "检测升级"
    void Button2Click(); // "开始下载"

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ShowState();
    void OnReadyRead();
    void OnFinished();
    void OnTimeout();
    void AbandonDownload();

    TUpdateCheck check_;
    int timeoutMs_ = kDefaultTimeoutMs;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QSaveFile* file_ = nullptr; // the description being received; committed only when complete
    QTimer* deadline_ = nullptr;

    QLabel* Image1 = nullptr;
    QLabel* Label5 = nullptr; // status line
    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
};
