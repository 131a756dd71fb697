/*
 * Runs the online update window. It fetches the description file from UpdateUrl into update.ini
 * through a QSaveFile, passes the outcome to a TUpdateCheck, and mirrors that state into the
 * controls with ShowState after each step. Only one fetch runs at a time, held in reply_ and
 * file_, and it is bounded by both the request's transfer time-out and a single-shot timer.
 * Showing, closing or destroying the window abandons any fetch and discards the partial file, so
 * update.ini is replaced only by a complete description of at most 64 KiB.
 */
#include "update_window.h"

#include "desktop_opener.h"
#include "logo_picture.h"
#include "settings_file.h"
#include "skin_applier.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A version description is a few lines; anything much larger is not one.
constexpr qint64 kMaxDescriptionBytes = 64 * 1024;

QLabel* MakeLabel(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setWordWrap(true);
    return label;
}

QPushButton* MakeButton(const char* name, const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAccessibleName(button->text());
    // With auto-default off, a focused button does not become the dialog's default for Enter.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
    setObjectName("Form6");
    setWindowTitle(QString::fromUtf8("网上升级"));

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(LogoPixmap(64));
    Image1->setAccessibleName(QString::fromUtf8("图标"));

    auto* steps = new QVBoxLayout;
    steps->addWidget(MakeLabel("Label1", "软件更新步骤:", this));
    steps->addWidget(
        MakeLabel("Label2", "1.请确认您已经连接到网上,如果您设置了防火墙,必须允许程序通过.", this));
    steps->addWidget(MakeLabel("Label3", "2.检测软件是否有新版本,如果有点击下载按钮.", this));
    steps->addWidget(
        MakeLabel("Label4", "3.软件更新可能需要30秒--几分钟,这期间请您耐心等待...", this));

    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(steps, 1);

    Label5 = MakeLabel("Label5", update_texts::kStatusIdle, this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setAccessibleName(QString::fromUtf8("升级信息"));
    Memo1->setMinimumHeight(150);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAccessibleName(QString::fromUtf8("升级进度"));

    Button1 = MakeButton("Button1", "检测升级", this);
    Button2 = MakeButton("Button2", "开始下载", this);
    Button3 = MakeButton("Button3", "返回", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Label5);
    layout->addWidget(Memo1, 1);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    resize(520, 420);

    network_ = new QNetworkAccessManager(this);
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, &TForm6::OnTimeout);
    connect(Button1, &QPushButton::clicked, this, &TForm6::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm6::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);

    // The state starts idle and is shown at once, so the controls match it before the first
    // showing.
    check_.Reset();
    ShowState();
}

TForm6::~TForm6() {
    AbandonDownload();
}

void TForm6::showEvent(QShowEvent* event) {
    ApplySkin(this);
    AbandonDownload(); // a check left running by a plain hide() does not reach the new showing
    check_.Reset();
    ShowState();
    QDialog::showEvent(event);
}

void TForm6::done(int result) {
    // A check still running is abandoned with the window; nothing of it is kept.
    AbandonDownload();
    // A check cut short is reported as failed rather than left showing as connecting.
    if (check_.Checking())
        check_.Failed();
    ShowState();
    QDialog::done(result);
}

void TForm6::ShowState() {
    Label5->setText(QString::fromStdString(check_.Status()));
    QStringList lines;
    for (const std::string& line : check_.Lines())
        lines << QString::fromStdString(line);
    Memo1->setPlainText(lines.join('\n'));
    ProgressBar1->setValue(check_.Progress());
    // Disabling Button1 while a fetch runs, together with the guard in Button1Click, keeps to one
    // fetch at a time.
    Button1->setEnabled(!check_.Checking());
    Button2->setEnabled(check_.DownloadEnabled());
}

void TForm6::Button1Click() {
    if (check_.Checking())
        return;
    check_.Begin();
    ShowState();

    // StrictMode rejects malformed addresses; an empty address, when none is configured, or a
    // relative one fails at once without touching update.ini.
    const QUrl url(QString::fromStdString(UpdateUrl()), QUrl::StrictMode);
    const QString target = QString::fromStdString(UpdateIniPath());
    if (url.isEmpty() || !url.isValid() || url.isRelative()) {
        check_.Failed();
        ShowState();
        return;
    }
    // The settings folder is created first, because the save file cannot be opened in a folder
    // that does not exist.
    QDir().mkpath(QFileInfo(target).absolutePath());
    file_ = new QSaveFile(target, this);
    if (!file_->open(QIODevice::WriteOnly)) {
        LogSupportLine("无法写入 " + target.toStdString() + ": " +
                       file_->errorString().toStdString());
        delete file_;
        file_ = nullptr;
        check_.Failed();
        ShowState();
        return;
    }
    QNetworkRequest request(url);
    // The transfer time-out ends a stalled transfer, and the deadline timer bounds the whole
    // request; either way the reply ends in OnFinished with an error.
    request.setTransferTimeout(timeoutMs_);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &TForm6::OnReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &TForm6::OnFinished);
    deadline_->start(timeoutMs_);
}

void TForm6::OnReadyRead() {
    if (!reply_ || file_ == nullptr)
        return;
    const QByteArray data = reply_->readAll();
    // More than 64 KiB in total, or a short write, aborts the reply; for example, 60 KiB already
    // written plus 5 KiB arriving exceeds the limit.
    if (file_->size() + data.size() > kMaxDescriptionBytes || file_->write(data) != data.size())
        reply_->abort(); // ends in OnFinished with an error
}

void TForm6::OnFinished() {
    deadline_->stop();
    // reply_ is cleared first so that OnTimeout and AbandonDownload no longer reach this reply;
    // deleteLater is used because the reply is still emitting its signal.
    QNetworkReply* reply = reply_.data();
    if (reply == nullptr)
        return;
    reply_.clear();
    reply->deleteLater();

    bool ok = reply->error() == QNetworkReply::NoError && file_ != nullptr;
    if (ok) {
        // Bytes that OnReadyRead has not yet read are written here under the same 64 KiB limit.
        const QByteArray rest = reply->readAll();
        ok = file_->size() + rest.size() <= kMaxDescriptionBytes &&
             file_->write(rest) == rest.size();
    }
    // The description replaces the earlier copy only when it arrived whole.
    if (ok)
        ok = file_->commit();
    else if (file_ != nullptr)
        file_->cancelWriting();
    delete file_;
    file_ = nullptr;

    if (!ok) {
        check_.Failed();
    } else {
        // The description is read back from the committed file, not from the received bytes.
        check_.Received(ReadVersionDescription(TIniFile(UpdateIniPath())));
    }
    ShowState();
}

// Aborting makes the reply finish with an error, so the outcome still goes through OnFinished.
void TForm6::OnTimeout() {
    if (reply_)
        reply_->abort();
}

void TForm6::AbandonDownload() {
    deadline_->stop();
    if (QNetworkReply* reply = reply_.data()) {
        reply_.clear();
        // Disconnecting before the abort keeps its finished signal from reaching OnFinished or
        // OnReadyRead.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (file_ != nullptr) {
        file_->cancelWriting();
        delete file_;
        file_ = nullptr;
    }
}

void TForm6::Button2Click() {
    // StartDownload empties the lines before testing the link, so the memo shows either nothing or
    // the refusal line.
    const std::optional<std::string> link = check_.StartDownload();
    ShowState();
    if (link)
        DesktopOpener().Open(*link);
}
