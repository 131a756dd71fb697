#pragma once

#include "user_message.h"

class QWidget;

// The models' messages as the windows show them: a modal box with the message's caption, an
// information icon and an OK button.
void ShowUserMessage(QWidget* parent, const TUserMessage& message);
