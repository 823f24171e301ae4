/*
 * Declares one QObject test class per editing control: spin edit, combo edit, slider, draw grid
 * and label. Each private slot is a QTest test function, and QTest runs them in the order they are
 * declared. A slot whose name ends in _data supplies the rows for the slot of the same name
 * without it. Q_OBJECT requires these classes to pass through moc.
 */
#pragma once
// The test classes of the editing controls.
#include <QObject>

class SpinEditTest : public QObject {
    Q_OBJECT
private slots:
    void typingTooLargeClampsOnLeave();
    void clearedFieldStaysEmpty();
    void upAtMaximumFiresNoChange();
    // Supplies the table for refusedKeysBeep, which QTest then runs once per row.
    void refusedKeysBeep_data();
    void refusedKeysBeep();
    void floatAcceptsOneSeparatorAndExponent();
    void arrowKeysAndButtonsStep();
    void diagonalButtonHalves();
    void readOnlyStepBeeps();
    void enterReachesDefaultButton();
    void textStopsBeforeButtons();
};

class ComboEditTest : public QObject {
    Q_OBJECT
private slots:
    void ellipsisGlyph_data();
    void ellipsisGlyph();
    void noDirectInputKeepsButton();
    void readOnlyBlocksButton();
    void buttonFocusesEdit();
    void clickKeyIsChosen();
};

class SliderTest : public QObject {
    Q_OBJECT
private slots:
    void geometry_data();
    void geometry();
    void stepsOnIncrementGrid_data();
    void stepsOnIncrementGrid();
    void keys();
    void rulerPressStepsAndRepeats();
    void dragFollowsMouse();
    void incrementValidation();
    void edgeAndThumbStatesShapeTheTravel();
};

class DrawGridTest : public QObject {
    Q_OBJECT
private slots:
    void ownerDrawsEveryCell();
    void mouseAndKeysSelect();
    void selectCellCanRefuse();
};

class LabelTest : public QObject {
    Q_OBJECT
private slots:
    void disabledLooksEngraved();
    void shadowLiesInItsDirection_data();
    void shadowLiesInItsDirection();
    void focusRectangleFollowsFocusControl();
    void acceleratorFocusesControl();
    void autoSizeKeepsRightEdge();
};
