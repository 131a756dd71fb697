/*
 * Declares the Qt Test slots that drive the add path through the real dialogs and installed hooks.
 */
#pragma once

#include <QObject>

class AddPathTest : public QObject {
    Q_OBJECT
private slots:
    void dialogsShowTheFilterLabels();
    void patternsMatchRegardlessOfCase();
    void installedHooksShowTheWindowsWithTheSkin();
    void oneDatThroughTheRealDialogsMatchesTheCommandLine();
    void severalFilesThroughTheRealDialogs();
};
