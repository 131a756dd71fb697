/*
 * Declares the option window's Qt Test slots. Each _data slot supplies table rows for the slot of
 * the same name, and Qt Test runs that slot once per row.
 */
#pragma once

#include <QObject>

class OptionWindowTest : public QObject {
    Q_OBJECT
private slots:
    void listsFollowThePresetRow_data();
    void listsFollowThePresetRow();
    void encoderChangeRefillsForComputerAndPhoneFormats();
    void confirmWritesThePendingSettings();
    void rangeIsCheckedOnConfirmation_data();
    void rangeIsCheckedOnConfirmation();
    void timeFieldsTakeDigitsOnly();
    void rangePresetReadsTheSourceWithItsOwnEngine();
    void severalFilesAllowNoRangeAndPreviewOpensTheSource();
    void listsAndFieldsAreNamedForAssistiveTools();
};
