/*
 * Shows a model's message as a modal Qt information box and blocks until the user closes it.
 */
#include "user_message_box.h"

#include <QMessageBox>

void ShowUserMessage(QWidget* parent, const TUserMessage& message) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(message.Caption),
                    QString::fromStdString(message.Text), QMessageBox::Ok, parent);
    box.setObjectName("UserMessageBox");
    box.exec();
}
