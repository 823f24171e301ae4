/*
 * Runs the five editing-control test classes in one process under one application object, OR-ing
 * each qExec result so that any failure makes the exit status non-zero.
 */
#include "ControlsTests.h"

#include "platform/qt/Application.h"

#include <QTest>

int main(int argc, char** argv) {
    vv::TApplication app(argc, argv);
    int status = 0;
    SpinEditTest spin;
    ComboEditTest combo;
    SliderTest slider;
    DrawGridTest grid;
    LabelTest label;
    for (QObject* test : std::initializer_list<QObject*>{&spin, &combo, &slider, &grid, &label})
        status |= QTest::qExec(test, argc, argv);
    return status;
}
