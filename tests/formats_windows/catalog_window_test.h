/*
 * Declares the Qt Test case for the format catalogue window; each private slot is one test, and a
 * _data slot feeds rows to its namesake.
 */
#pragma once

#include <QObject>

class CatalogWindowTest : public QObject {
    Q_OBJECT
private slots:
    void freshCatalogueOffersEveryEntryAndGoesOnWith500();
    void tabClicksSelectTheFirstEntryOfTheShownPage();
    void emptySpotGivesTheMessageAndBaseMinusOne_data();
    void emptySpotGivesTheMessageAndBaseMinusOne();
    void doubleClickActsAsNext();
    void cancelAfterVisitingTheOptionWindowYields2();
    void closingByTheFrameCountsAsCancel();
    void tabsAndEntriesAreNamedForAssistiveTools();
};
