#pragma once

#include <QObject>

// The key filter of the range's six time fields: Backspace, Enter and the digits pass; any other
// typed character is swallowed and "对不起，这里只能输入数字！" is shown. Keys that type nothing
// (arrows, Tab, Delete, shortcuts such as Ctrl+C) are not characters and go on as usual.
class TDigitKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
