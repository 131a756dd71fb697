/*
 * Turns each key press into the one character it types and lets keys that type nothing go on. It
 * asks TTrimRange::FilterKey about the rest: a key that FilterKey answers with a message is
 * swallowed, and the message is shown over the watched widget's window.
 */
#include "digit_key_filter.h"

#include "trim_range.h"
#include "user_message_box.h"

#include <QKeyEvent>
#include <QWidget>

namespace {

constexpr char32_t kBackspace = 8;
constexpr char32_t kEnter = 13;

// The character a key types, or 0 when it types none.
char32_t TypedCharacter(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Backspace:
        return kBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kEnter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return 0;
    default:
        break;
    }
    // Shift is not in this mask, so Shift with a letter still counts as typing that letter.
    if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
        return 0;
    // toUcs4 joins a surrogate pair, so a character outside the basic plane arrives here as one
    // value.
    const QList<uint> text = key.text().toUcs4();
    if (text.isEmpty())
        return 0;
    const char32_t c = text.front();
    // Control characters (Delete among them) are editing keys, not typed text.
    return (c < 0x20 || c == 0x7f) ? 0 : c;
}

} // namespace

bool TDigitKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const char32_t c = TypedCharacter(*static_cast<QKeyEvent*>(event));
    if (c == 0)
        return false;
    const std::optional<TUserMessage> message = TTrimRange::FilterKey(c);
    if (!message)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    ShowUserMessage(widget != nullptr ? widget->window() : nullptr, *message);
    return true;
}
