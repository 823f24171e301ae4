#pragma once
// Registers every picture format the program reads with the picture
// container, in the order the file dialogs list them: wmf, emf, ico, bmp,
// gif, jpeg, jpg, png; and the clipboard formats that Paste reads ("GIF
// Image", GIF files, bitmaps, metafiles). The metafile formats need a painter
// and live in the Qt layer; a program without it passes no factories and
// gets the rest.
#include "platform/core/Picture.h"

namespace vv {

void RegisterPictureFormats(const TGraphicFactory& metafileFactory = {},
                            const TGraphicFactory& enhancedMetafileFactory = {});

} // namespace vv
