// Where thumbnails go inside their box: the fitting arithmetic.
#include "EditorTestSupport.h"

#include "editor/ThumbnailLayout.h"

#include <QTest>

namespace vv {

class ThumbnailLayoutTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a reference size, the frame's place and size within it, and the rectangle the
    // frame must take inside the 113 x 61 area.
    void fitsFrames_data() {
        QTest::addColumn<int>("refW");
        QTest::addColumn<int>("refH");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("frameW");
        QTest::addColumn<int>("frameH");
        QTest::addColumn<QRect>("expected"); // left, top, width, height

        // Inside the 113 x 61 area that starts at 3,3.
        QTest::newRow("small frame at its place") << 100 << 50 << 20 << 10 << 50 << 40 << QRect(23, 13, 50, 40);
        // The reference is the frame itself at 0,0, so it fits unscaled and is only shifted by the
        // area's 3,3 origin.
        QTest::newRow("small frame alone") << 50 << 40 << 0 << 0 << 50 << 40 << QRect(3, 3, 50, 40);
        // The frame is scaled by 113/400, so the height 100 * 113 / 400 = 28.25 becomes 28.
        QTest::newRow("wide frame: width limits") << 400 << 100 << 0 << 0 << 400 << 100 << QRect(3, 3, 113, 28);
        // The frame is scaled by 61/400, so the width 100 * 61 / 400 = 15.25 becomes 15.
        QTest::newRow("tall frame: height limits") << 100 << 400 << 0 << 0 << 100 << 400 << QRect(3, 3, 15, 61);
        // 640 x 480 screen: height limits (MulDiv(480, 113, 640) = 85 > 61);
        // a 320 x 240 frame at 320,240 is scaled by 61/480 with rounding.
        QTest::newRow("frame inside a large screen")
            << 640 << 480 << 320 << 240 << 320 << 240 << QRect(3 + 41, 3 + 31, 41, 31);
        // Both sides fit with no room to spare, so neither ratio shrinks the frame.
        QTest::newRow("exactly the area's size") << 113 << 61 << 0 << 0 << 113 << 61 << QRect(3, 3, 113, 61);
    }
    void fitsFrames() {
        QFETCH(int, refW);
        QFETCH(int, refH);
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, frameW);
        QFETCH(int, frameH);
        QFETCH(QRect, expected);
        const TRect target =
            ThumbnailTarget(TThumbnailGeometry{refW, refH, left, top, frameW, frameH}, Rect(3, 3, 116, 64));
        // The result is rebuilt as a QRect of left, top, width and height to match the expected
        // column.
        QCOMPARE(QRect(target.Left, target.Top, target.Width(), target.Height()), expected);
    }
};

static TRegisterTest<ThumbnailLayoutTest> registration;

} // namespace vv

#include "ThumbnailLayoutTest.moc"
