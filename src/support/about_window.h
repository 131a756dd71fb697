#pragma once

#include "about_info.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TLinkLabel;

// "关于": the logo, the program's name and version, the credit line, the maker's web address and
// support address (each opening with the desktop's default handler), "确定".
class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr, TMakerLinks links = TMakerLinks::Configured());

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    TLinkLabel* Label3 = nullptr; // web address
    TLinkLabel* Label4 = nullptr; // support address
    QPushButton* Button1 = nullptr;
};
