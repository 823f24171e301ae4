/*
 * Default behaviour of the picture base classes. Assignment is double-dispatched through the
 * source and throws EConvertError when neither side handles it. Pictures are compared by the bytes
 * they save. Files and clipboard bytes are loaded through streams, and OnChange and OnProgress are
 * raised only when set.
 */
#include "Graphics.h"

#include "Exceptions.h"
#include "Streams.h"

namespace vv {

// Hands off to source->AssignTo. The base AssignTo calls dest->AssignError(this), so unless a
// subclass overrides one side the result is "Cannot assign a <source class> to a <this class>". A
// null source names "nil".
void TPersistent::Assign(const TPersistent* source) {
    if (source)
        source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    throw EConvertError(Format(SAssignError, source ? source->ClassName() : "nil", ClassName()));
}

void TGraphic::SetTransparent(bool value) {
    // Setting the current value again raises no OnChange.
    if (value == FTransparent) return;
    FTransparent = value;
    Changed();
}

// Compares serialised forms. Two empty pictures are equal whatever their kind, and nothing is
// saved for them. The const_casts exist only because SaveToStream is not const.
bool TGraphic::Equals(const TGraphic& other) const {
    if (&other == this) return true;
    if (Empty() != other.Empty()) return false;
    if (Empty()) return true;
    TMemoryStream mine, theirs;
    const_cast<TGraphic*>(this)->SaveToStream(mine);
    const_cast<TGraphic&>(other).SaveToStream(theirs);
    return mine.DataSize() == theirs.DataSize() &&
           std::equal(mine.Memory(), mine.Memory() + mine.DataSize(), theirs.Memory());
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    TFileStream file(fileName, TFileMode::fmOpenRead);
    LoadFromStream(file);
}

void TGraphic::LoadFromClipboardFormat(const std::string& format, const TClipboardContents& clipboard) {
    const std::vector<std::uint8_t>* bytes = clipboard.Find(format);
    if (!bytes) throw EInvalidGraphic(SInvalidClipboardFormat);
    TReadOnlyMemoryStream stream(bytes->data(), bytes->size());
    LoadFromStream(stream);
}

const std::vector<std::uint8_t>* TClipboardContents::Find(const std::string& format) const {
    for (const auto& [name, bytes] : Formats)
        if (name == format) return &bytes;
    return nullptr;
}

void TGraphic::SaveToFile(const std::string& fileName) {
    SaveToFileAtomically(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TGraphic::Changed() {
    if (OnChange) OnChange(*this);
}

void TGraphic::Progress(TProgressStage stage, std::uint8_t percent, bool redrawNow, const TRect& rect,
                        const std::string& message) {
    if (OnProgress) OnProgress(*this, stage, percent, redrawNow, rect, message);
}

} // namespace vv
