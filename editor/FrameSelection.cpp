// The frames selected in the strip: the current frame and any others picked
// with Shift, Ctrl or Ctrl+A. They are held by identity, so that a command
// that moves them keeps them selected; frames that leave the document leave
// the selection.
#include "editor/MainWindow.h"

#include <algorithm>

namespace vv {

std::vector<int> TVavavezoForm::SelectedFrames() const {
    std::vector<int> frames;
    for (int i = 0; i < FAnimation->Count(); ++i)
        if (IsSelected(i)) frames.push_back(i);
    return frames;
}

bool TVavavezoForm::IsSelected(int index) const {
    if (index < 0 || index >= FAnimation->Count()) return false;
    return index == FAnimation->FrameIndex() || FSelected.count(FAnimation->Frames(index)) > 0;
}

void TVavavezoForm::KeepSelectionValid() {
    const TGIFFrame* current = CurrentFrame();
    if (!current) {
        FSelected.clear();
        return;
    }
    if (FSelected.count(current) == 0) {
        FSelected = {current};
        return;
    }
    if (FSelected.size() == 1) return;
    std::unordered_set<const TGIFFrame*> present;
    for (int i = 0; i < FAnimation->Count(); ++i) present.insert(FAnimation->Frames(i));
    std::erase_if(FSelected, [&present](const TGIFFrame* frame) { return present.count(frame) == 0; });
}

void TVavavezoForm::SetSelection(const std::vector<int>& frames) {
    FSelected.clear();
    for (const int index : frames) FSelected.insert(FAnimation->Frames(index));
    if (const TGIFFrame* current = CurrentFrame()) FSelected.insert(current);
    RepaintThumbnails();
    FillPropertyPages();
    UpdateButtons();
}

void TVavavezoForm::SelectOnly(int index) {
    FSelected.clear();
    SelectFrame(index, true);
    SetSelection({});
}

void TVavavezoForm::SelectRange(int index) {
    const int current = FAnimation->FrameIndex();
    if (current < 0 || index < 0 || index >= FAnimation->Count()) return;
    std::vector<int> range;
    for (int i = std::min(current, index); i <= std::max(current, index); ++i) range.push_back(i);
    SetSelection(range);
}

void TVavavezoForm::ToggleSelected(int index) {
    if (index < 0 || index >= FAnimation->Count()) return;
    std::vector<int> frames = SelectedFrames();
    const auto found = std::find(frames.begin(), frames.end(), index);
    if (found == frames.end()) {
        frames.insert(std::upper_bound(frames.begin(), frames.end(), index), index);
        SetSelection(frames);
        return;
    }
    // The last selected frame stays; the current one hands over to its nearest selected neighbour.
    if (frames.size() == 1) return;
    const auto at = frames.erase(found);
    if (index == FAnimation->FrameIndex()) {
        FSelected.erase(FAnimation->Frames(index));
        SelectFrame(at != frames.end() ? *at : frames.back(), true);
    }
    SetSelection(frames);
}

void TVavavezoForm::SelectAll() {
    std::vector<int> all(static_cast<std::size_t>(FAnimation->Count()));
    for (int i = 0; i < FAnimation->Count(); ++i) all[static_cast<std::size_t>(i)] = i;
    if (!all.empty()) SetSelection(all);
}

} // namespace vv
