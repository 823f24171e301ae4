#include "Strings.h"

namespace vv {

std::string TStrings::Text() const {
    std::string text;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (i) text += '\n';
        text += FItems[i];
    }
    return text;
}

} // namespace vv
