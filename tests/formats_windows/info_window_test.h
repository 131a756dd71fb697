/*
 * Declares the Qt Test case for the media information window; each private slot is one test, and
 * _data slots feed rows to their namesakes.
 */
#pragma once

#include <QObject>

class InfoWindowTest : public QObject {
    Q_OBJECT
private slots:
    void datSourceFillsEveryValue();
    void audioOnlySourceShowsNoVideo();
    void missingSourceShowsNothing();
    void valuesCutFromTheInformationText_data();
    void valuesCutFromTheInformationText();
    void channelLabelNamesEveryLayout_data();
    void channelLabelNamesEveryLayout();
    void valueLabelsAreTheBuddiesOfTheirCaptions();
};
