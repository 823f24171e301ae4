// Placeholders for the virtual operations of the encoding side while its
// files are not in the tree; the build leaves this file out once they are.
#include "codec/QvGIF.h"
#include "platform/core/Exceptions.h"

namespace vv {

#ifdef VV_PENDING_FRAME_ENCODING
void TGIFFrame::Assign(const TPersistent*) { throw ENotImplemented(); }
void TGIFFrame::AssignTo(TPersistent*) const { throw ENotImplemented(); }
#endif

#ifdef VV_PENDING_IMAGE_OPERATIONS
void TGIFImage::Assign(const TPersistent*) { throw ENotImplemented(); }
void TGIFImage::AssignTo(TPersistent*) const { throw ENotImplemented(); }
void TGIFImage::Draw(TCanvas&, const TRect&) const { throw ENotImplemented(); }
void TGIFImage::SaveToStream(TStream&) { throw ENotImplemented(); }
int TGIFImage::AddFrame(const TPersistent*) { throw ENotImplemented(); }
#endif

} // namespace vv
