/*
 * Builds the About dialog: the logo and the text lines sit side by side, with a single OK button
 * at the bottom right. The text lines are a bold, enlarged title, the credit line, and two link
 * labels for the maker's web and mail addresses. Each link label emits its own target, and that
 * target goes to OpenLinkTarget. The mail label shows the bare address, but its target is the
 * mailto form, or empty when there is no address. The skin, size and position are settled each
 * time the dialog is shown rather than at construction, so a look chosen after the dialog was
 * built still reaches it.
 */
#include "about_window.h"

#include "link_label.h"
#include "logo_picture.h"
#include "skin_applier.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace about_texts;

TForm4::TForm4(QWidget* parent, TMakerLinks links) : QDialog(parent) {
    setObjectName("Form4");
    setWindowTitle(QString::fromUtf8(kCaption));

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(LogoPixmap(96));
    Image1->setAccessibleName(QString::fromUtf8("软件标志"));

    Label1 = new QLabel(QString::fromUtf8(kTitleLine), this);
    Label1->setObjectName("Label1");
    QFont titleFont = Label1->font();
    titleFont.setBold(true);
    // The title is 1.3 times the label's default point size; for example, 9 pt becomes 11.7 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    Label1->setFont(titleFont);
    Label2 = new QLabel(QString::fromUtf8(kCreditLine), this);
    Label2->setObjectName("Label2");

    Label3 = new TLinkLabel(QString::fromUtf8(kWebPrefix) + QString::fromStdString(links.WebSite),
                            links.WebTarget(), this);
    Label3->setObjectName("Label3");
    Label4 =
        new TLinkLabel(QString::fromUtf8(kMailPrefix) + QString::fromStdString(links.SupportMail),
                       links.MailTarget(), this);
    Label4->setObjectName("Label4");
    // Both labels share one handler, and an empty target, such as a missing mail address, is left
    // to OpenLinkTarget, which opens nothing.
    for (TLinkLabel* label : {Label3, Label4})
        connect(label, &TLinkLabel::activated, this,
                [](const std::string& target) { OpenLinkTarget(target); });

    Button1 = new QPushButton(QString::fromUtf8("确定"), this);
    Button1->setObjectName("Button1");
    Button1->setAccessibleName(Button1->text());
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(Label1);
    texts->addWidget(Label2);
    texts->addSpacing(8);
    texts->addWidget(Label3);
    texts->addWidget(Label4);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TForm4::showEvent(QShowEvent* event) {
    // The skin is applied before sizing so that sizeHint reflects the look's fonts; the size never
    // falls below 420 by 200.
    ApplySkin(this);
    // A fixed-size dialog in the middle of the desktop, sized for the current look's fonts.
    setFixedSize(sizeHint().expandedTo(QSize(420, 200)));
    // The dialog is centred on the primary screen's available area; with no screen it stays where
    // it is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
