// The Options, Animation and Image pages: filled from the document after
// every reported change, and written back into it by their handlers.
#include "colour/ColourReduction.h"
#include "editor/EditHistory.h"
#include "editor/MainWindow.h"
#include "editor/PalettePicker.h"
#include "platform/core/ScopeExit.h"
#include "platform/qt/Application.h"
#include "services/ComboEdit.h"
#include "services/ShadowLabel.h"
#include "services/SpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>
#include <vector>

namespace vv {

namespace {

// The longest duration a frame holds: its delay is kept in milliseconds in 16 bits.
constexpr int MaxDelayHundredths = 65535 / 10;

// An empty memo gives no lines at all rather than one empty line. "a\nb" gives two lines, and a
// trailing newline adds an empty last line.
TStrings LinesOf(const QPlainTextEdit* memo) {
    TStrings lines;
    const QString text = memo->toPlainText();
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.Add(line.toStdString());
    return lines;
}

// Skips setPlainText when the text is unchanged, since that call resets the cursor and emits
// textChanged.
void ShowLines(QPlainTextEdit* memo, const TStrings& lines) {
    QStringList text;
    for (const std::string& line : lines) text << QString::fromStdString(line);
    const QString joined = text.join(QLatin1Char('\n'));
    if (memo->toPlainText() != joined) memo->setPlainText(joined);
}

// The swatch of a colour field; a missing colour shows the field's own
// colour with the word "none".
void ShowSwatch(TComboEdit* edit, TColor color) {
    if (color == clNone) {
        edit->SetColor(QColor());
        edit->setText(QStringLiteral("none"));
        return;
    }
    const TColor rgb = ColorToRGB(color);
    edit->SetColor(QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
    // Clears any "none" text left from a missing colour.
    edit->clear();
}

int SpinValue(const TQvSpinEdit* spin) { return static_cast<int>(spin->AsInteger()); }

// True when every frame named gives the same value.
template <class TValue>
bool Alike(const TGIFImage& image, const std::vector<int>& frames, TValue (*value)(const TGIFFrame&)) {
    return std::all_of(frames.begin(), frames.end(),
                       [&](int index) { return value(*image.Frames(index)) == value(*image.Frames(frames.front())); });
}

// Value readers for Alike. TransparencyOf compares only whether a transparent colour is set;
// TransparentColorOf compares the colour itself.
std::uint16_t DelayOf(const TGIFFrame& frame) { return frame.Delay(); }
std::uint8_t UndrawMethodOf(const TGIFFrame& frame) { return frame.UndrawMethod(); }
TColor TransparentColorOf(const TGIFFrame& frame) { return frame.TransparentColor(); }
bool TransparencyOf(const TGIFFrame& frame) { return frame.TransparentColor() != clNone; }

} // namespace

// The loop box, the forever box and the count share LoopChange, which tells them apart by sender.
// The colour buttons run their pickers through RunCommand.
void TVavavezoForm::ConnectPageHandlers() {
    connect(ColorDepthCombo, &QComboBox::currentIndexChanged, this, [this] { ColorDepthComboChange(); });
    connect(LoopBox, &QCheckBox::toggled, this, [this] { LoopChange(LoopBox); });
    connect(RepeatForever, &QCheckBox::toggled, this, [this] { LoopChange(RepeatForever); });
    RepeatCnt->OnChange = [this] { LoopChange(RepeatCnt); };
    connect(TrailingComment, &QPlainTextEdit::textChanged, this, [this] { CommentChange(TrailingComment); });
    connect(FrameComment, &QPlainTextEdit::textChanged, this, [this] { CommentChange(FrameComment); });
    ImageLeft->OnChange = [this] { TopLeftChange(); };
    ImageTop->OnChange = [this] { TopLeftChange(); };
    DelayTime->OnChange = [this] { DelayTimeChange(); };
    connect(DisposalCombo, &QComboBox::currentIndexChanged, this, [this] { DisposalComboChange(); });
    connect(TransBox, &QCheckBox::toggled, this, [this] { TransBoxClick(); });
    BackColor->OnButtonClick = [this] { RunCommand(nullptr, [this] { PickBackgroundColor(); }); };
    TransColor->OnButtonClick = [this] { RunCommand(nullptr, [this] { PickTransparentColor(); }); };
}

// FFillingPages makes the handlers that fire while widgets are set return at once. The scope guard
// clears it on every exit, including the early return for no frame.
void TVavavezoForm::FillPropertyPages() {
    FFillingPages = true;
    const TScopeExit filling([this] { FFillingPages = false; });
    TGIFImage& image = *FAnimation;
    ScreenW->setText(QString::number(image.ScreenWidth()));
    ScreenH->setText(QString::number(image.ScreenHeight()));
    ImageCount->setText(QString::number(image.Count()));
    ShowSwatch(BackColor, image.BackgroundColor());
    LoopBox->setChecked(image.Looping());
    RepeatForever->setChecked(image.RepeatCount() == 0);
    RepeatCnt->SetValue(image.RepeatCount());
    ShowLines(TrailingComment, image.TrailingComment());
    GIFVersion->setText(QString::fromLatin1(GIFVersionText(image.Standard())));

    TGIFFrame* frame = CurrentFrame();
    // With no current frame, the position, delay, disposal and transparency fields keep whatever
    // they showed before.
    if (!frame) {
        FrameComment->clear();
        FrameW->clear();
        FrameH->clear();
        return;
    }
    ShowLines(FrameComment, frame->FrameComment());
    FrameW->setText(QString::number(frame->Width()));
    FrameH->setText(QString::number(frame->Height()));
    ImageLeft->SetValue(frame->Origin().X);
    ImageTop->SetValue(frame->Origin().Y);
    // The fields that set every selected frame stay empty where those frames differ.
    const std::vector<int> selected = SelectedFrames();
    if (Alike(image, selected, DelayOf))
        DelayTime->SetValue(frame->Delay() / 10);
    else
        DelayTime->clear();
    if (Alike(image, selected, UndrawMethodOf))
        DisposalCombo->setCurrentIndex(frame->UndrawMethod() <= umRestorePrevious ? frame->UndrawMethod() : 0);
    else
        DisposalCombo->setCurrentIndex(-1);
    const bool sameTransparency = Alike(image, selected, TransparencyOf);
    // The box is three-state only while the selected frames differ. isChecked is false for the
    // partial state, so the colour field is disabled then.
    TransBox->setTristate(!sameTransparency);
    TransBox->setCheckState(!sameTransparency                     ? Qt::PartiallyChecked
                            : frame->TransparentColor() != clNone ? Qt::Checked
                                                                  : Qt::Unchecked);
    TransColor->setEnabled(TransBox->isChecked());
    TransColorLabel->setEnabled(TransBox->isChecked());
    if (Alike(image, selected, TransparentColorOf)) {
        ShowSwatch(TransColor, frame->TransparentColor());
    } else {
        TransColor->SetColor(QColor());
        TransColor->clear();
    }
}

namespace {

// The combo lists the classic methods in the order of their values (greys
// are not offered) and then Best quality.
constexpr int BestQualityItem = 5;

} // namespace

// Items 0 to 4 map directly onto the enum's values, and item 5 is Best quality. An index of -1
// from a cleared combo changes nothing.
void TVavavezoForm::ColorDepthComboChange() {
    const int item = ColorDepthCombo->currentIndex();
    if (item == BestQualityItem)
        DefaultColorDepthMethod = TColorDepthMethod::cdBestQuality;
    else if (item >= 0)
        DefaultColorDepthMethod = static_cast<TColorDepthMethod>(item);
}

void TVavavezoForm::ShowColorDepthMethod() {
    ColorDepthCombo->setCurrentIndex(DefaultColorDepthMethod == TColorDepthMethod::cdBestQuality
                                         ? BestQualityItem
                                         : static_cast<int>(DefaultColorDepthMethod));
    DitherBox->setChecked(DefaultDithering);
}

void TVavavezoForm::DitherBoxClick() { DefaultDithering = DitherBox->isChecked(); }

void TVavavezoForm::LoopChange(QObject* sender) {
    // The enable chain: the forever box only works with looping on, and the label and count follow
    // it.
    RepeatForever->setEnabled(LoopBox->isChecked());
    LoopLbl->setEnabled(RepeatForever->isEnabled());
    RepeatCnt->setEnabled(LoopLbl->isEnabled());
    if (FLoadingFile || FFillingPages) return;
    if (sender != RepeatForever)
        RepeatForever->setChecked(SpinValue(RepeatCnt) == 0); // a change runs this handler for it
    RecordStep(sender == RepeatCnt ? mkRepeatCount : mkNone, [this](TEditStep&) {
        // 0 stores "forever"; any other count is narrowed to 16 bits.
        FAnimation->SetRepeatCount(RepeatForever->isChecked() ? 0 : static_cast<std::uint16_t>(SpinValue(RepeatCnt)));
        FAnimation->SetLooping(LoopBox->isChecked());
    });
    // Unchecking "Repeat Forever" while the count says 0 stores nothing new,
    // so no change is reported; the box must still show forever again.
    if (RepeatForever->isChecked() != (FAnimation->RepeatCount() == 0)) FillPropertyPages();
}

void TVavavezoForm::CommentChange(QObject* sender) {
    if (FLoadingFile || FFillingPages) return;
    // A frame comment goes only to the current frame, not to every selected one.
    if (sender == FrameComment && CurrentFrame())
        RecordStep(mkFrameComment, [this](TEditStep& step) {
            step.ChangeFrame(*FAnimation, FAnimation->FrameIndex(),
                             [this](TGIFFrame& frame) { frame.SetFrameComment(LinesOf(FrameComment)); });
        });
    else if (sender == TrailingComment)
        RecordStep(mkTrailingComment, [this](TEditStep&) { FAnimation->SetTrailingComment(LinesOf(TrailingComment)); });
}

// Position applies to the current frame alone. Delay, disposal and transparency go to every
// selected frame.
void TVavavezoForm::TopLeftChange() {
    if (FLoadingFile || FFillingPages || !CurrentFrame()) return;
    const TPoint origin{SpinValue(ImageLeft), SpinValue(ImageTop)};
    RecordStep(mkPlace, [this, origin](TEditStep& step) {
        step.ChangeFrame(*FAnimation, FAnimation->FrameIndex(),
                         [origin](TGIFFrame& frame) { frame.SetOrigin(origin); });
    });
}

void TVavavezoForm::ChangeSelectedFrames(TMergeKey mergeKey, const std::function<void(TGIFFrame&)>& change) {
    // The pages show the frames once they all changed, not a mix on the way.
    ChangeQuietly([&] {
        RecordStep(mergeKey, [&](TEditStep& step) {
            // One RecordStep call covers the change to every selected frame.
            for (const int index : SelectedFrames()) step.ChangeFrame(*FAnimation, index, change);
        });
    });
}

void TVavavezoForm::DelayTimeChange() {
    if (FLoadingFile || FFillingPages || !CurrentFrame()) return;
    int hundredths = SpinValue(DelayTime);
    // Entering 7000 shows 6553 and stores 65530 ms. FFillingPages is set around SetValue, so the
    // handler run again by that change returns at once.
    if (hundredths > MaxDelayHundredths) {
        // Longer than a frame can hold: the field shows the longest duration
        // instead of storing a wrapped value.
        hundredths = MaxDelayHundredths;
        FFillingPages = true;
        const TScopeExit filling([this] { FFillingPages = false; });
        DelayTime->SetValue(hundredths);
    }
    const auto delay = static_cast<std::uint16_t>(hundredths * 10);
    ChangeSelectedFrames(mkDuration, [delay](TGIFFrame& frame) { frame.SetDelay(delay); });
}

void TVavavezoForm::DisposalComboChange() {
    if (FLoadingFile || FFillingPages || !CurrentFrame() || DisposalCombo->currentIndex() < 0) return;
    // The combo's index is used directly as the disposal method; index -1 was rejected above.
    const auto method = static_cast<std::uint8_t>(DisposalCombo->currentIndex());
    ChangeSelectedFrames(mkNone, [method](TGIFFrame& frame) { frame.SetUndrawMethod(method); });
}

void TVavavezoForm::TransBoxClick() {
    TransColor->setEnabled(TransBox->isChecked());
    TransColorLabel->setEnabled(TransBox->isChecked());
    // Only unchecking writes to the frames. Checking just enables the colour field, and the
    // transparency is set once a colour is picked.
    if (FLoadingFile || FFillingPages || !CurrentFrame() || TransBox->isChecked()) return;
    ChangeSelectedFrames(mkNone, [](TGIFFrame& frame) { frame.SetTransparentColor(clNone); });
}

void TVavavezoForm::PickBackgroundColor() {
    const TColor color = FAnimation->BackgroundColor();
    const TColor picked = SelectPaletteColor(FAnimation->Palette(), color);
    // SelectPaletteColor returns the given colour on cancel or when there is no palette, so no
    // step is recorded then.
    if (picked != color) RecordStep(mkNone, [this, picked](TEditStep&) { FAnimation->SetBackgroundColor(picked); });
}

void TVavavezoForm::PickTransparentColor() {
    TGIFFrame* frame = CurrentFrame();
    if (!frame) {
        QApplication::beep();
        return;
    }
    // Only the current frame's colour is compared. A different pick is written to every selected
    // frame.
    const TColor color = frame->TransparentColor();
    const TColor picked = SelectPaletteColor(FAnimation->Palette(), color);
    if (picked != color)
        ChangeSelectedFrames(mkNone, [picked](TGIFFrame& frame) { frame.SetTransparentColor(picked); });
}

} // namespace vv
