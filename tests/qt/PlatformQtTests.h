/*
 * Declares the QtTest classes of the Qt platform layer. Each private slot is one test, and a slot
 * ending in _data supplies rows for the slot of the same name without that suffix.
 */
#pragma once
// The test classes of the Qt platform layer; one program runs them all under
// the program's own application object.
#include <QObject>

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void exceptionFromHandlerReachesHook();
    void abortIsSilent();
    void notImplementedShowsInformationOnly();
    void foreignExceptionIsReported();
    void failingHookDoesNotEscape();
    void plainReportAddsFullStop_data();
    void plainReportAddsFullStop();
    void waitCursorNests();
    void resourceStringsOfTheDialogs();
    void tooltipsGoThroughHintWindow();
    void hintWindowClassIsReplaced();
    void quitMarksTerminated();
};

class BitmapBridgeTest : public QObject {
    Q_OBJECT
private slots:
    void bitmapToImageKeepsColours_data();
    void bitmapToImageKeepsColours();
    void imageToBitmapPicksDepth_data();
    void imageToBitmapPicksDepth();
    void emptyPictures();
};

class ExceptionAddressTest : public QObject {
    Q_OBJECT
private slots:
    void throwAddressLiesInThrowingModule();
    void unknownExceptionHasNoAddress();
    void libraryThrowNamesLibrary();
};
