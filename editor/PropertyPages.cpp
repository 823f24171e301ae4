// The Options, Animation and Image pages: filled from the document after
// every reported change, and written back into it by their handlers.
#include "colour/ColourReduction.h"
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

namespace vv {

namespace {

// The longest duration a frame holds: its delay is kept in milliseconds in 16 bits.
constexpr int MaxDelayHundredths = 65535 / 10;

TStrings LinesOf(const QPlainTextEdit* memo) {
    TStrings lines;
    const QString text = memo->toPlainText();
    if (text.isEmpty()) return lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.Add(line.toStdString());
    return lines;
}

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
    edit->clear();
}

int SpinValue(const TQvSpinEdit* spin) { return static_cast<int>(spin->AsInteger()); }

} // namespace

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
    DelayTime->SetValue(frame->Delay() / 10);
    DisposalCombo->setCurrentIndex(frame->UndrawMethod() <= umRestorePrevious ? frame->UndrawMethod() : 0);
    TransBox->setChecked(frame->TransparentColor() != clNone);
    TransColor->setEnabled(TransBox->isChecked());
    TransColorLabel->setEnabled(TransBox->isChecked());
    ShowSwatch(TransColor, frame->TransparentColor());
}

namespace {

// The combo lists the classic methods in the order of their values (greys
// are not offered) and then Best quality.
constexpr int BestQualityItem = 5;

} // namespace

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
    RepeatForever->setEnabled(LoopBox->isChecked());
    LoopLbl->setEnabled(RepeatForever->isEnabled());
    RepeatCnt->setEnabled(LoopLbl->isEnabled());
    if (FLoadingFile || FFillingPages) return;
    if (sender != RepeatForever)
        RepeatForever->setChecked(SpinValue(RepeatCnt) == 0); // a change runs this handler for it
    FAnimation->SetRepeatCount(RepeatForever->isChecked() ? 0 : static_cast<std::uint16_t>(SpinValue(RepeatCnt)));
    FAnimation->SetLooping(LoopBox->isChecked());
    FModified = true;
    // Unchecking "Repeat Forever" while the count says 0 stores nothing new,
    // so no change is reported; the box must still show forever again.
    if (RepeatForever->isChecked() != (FAnimation->RepeatCount() == 0)) FillPropertyPages();
}

void TVavavezoForm::CommentChange(QObject* sender) {
    if (FLoadingFile || FFillingPages) return;
    if (sender == FrameComment && CurrentFrame())
        CurrentFrame()->SetFrameComment(LinesOf(FrameComment));
    else if (sender == TrailingComment)
        FAnimation->SetTrailingComment(LinesOf(TrailingComment));
    FModified = true;
}

void TVavavezoForm::TopLeftChange() {
    if (FLoadingFile || FFillingPages || !CurrentFrame()) return;
    CurrentFrame()->SetOrigin(TPoint{SpinValue(ImageLeft), SpinValue(ImageTop)});
    FModified = true;
}

void TVavavezoForm::DelayTimeChange() {
    if (FLoadingFile || FFillingPages || !CurrentFrame()) return;
    int hundredths = SpinValue(DelayTime);
    if (hundredths > MaxDelayHundredths) {
        // Longer than a frame can hold: the field shows the longest duration
        // instead of storing a wrapped value.
        hundredths = MaxDelayHundredths;
        FFillingPages = true;
        const TScopeExit filling([this] { FFillingPages = false; });
        DelayTime->SetValue(hundredths);
    }
    CurrentFrame()->SetDelay(static_cast<std::uint16_t>(hundredths * 10));
    FModified = true;
}

void TVavavezoForm::DisposalComboChange() {
    if (FLoadingFile || FFillingPages || !CurrentFrame() || DisposalCombo->currentIndex() < 0) return;
    CurrentFrame()->SetUndrawMethod(static_cast<std::uint8_t>(DisposalCombo->currentIndex()));
    FModified = true;
}

void TVavavezoForm::TransBoxClick() {
    TransColor->setEnabled(TransBox->isChecked());
    TransColorLabel->setEnabled(TransBox->isChecked());
    if (FLoadingFile || FFillingPages || !CurrentFrame() || TransBox->isChecked()) return;
    CurrentFrame()->SetTransparentColor(clNone);
    FModified = true;
}

void TVavavezoForm::PickBackgroundColor() {
    const TColor color = FAnimation->BackgroundColor();
    const TColor picked = SelectPaletteColor(FAnimation->Palette(), color);
    if (picked != color) {
        FAnimation->SetBackgroundColor(picked);
        FModified = true;
    }
}

void TVavavezoForm::PickTransparentColor() {
    TGIFFrame* frame = CurrentFrame();
    if (!frame) {
        QApplication::beep();
        return;
    }
    const TColor color = frame->TransparentColor();
    const TColor picked = SelectPaletteColor(FAnimation->Palette(), color);
    if (picked != color) {
        frame->SetTransparentColor(picked);
        FModified = true;
    }
}

} // namespace vv
