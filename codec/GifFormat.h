#pragma once
// Registration of TGIFImage with the picture registry: the file extension
// "gif" with the description "CompuServe GIF Image".
namespace vv {

void RegisterGIFPicture();
void UnregisterGIFPicture();

} // namespace vv
