/*
 * Converts between the list and one text: SetText splits at any line-break form, Text joins with
 * "\n".
 */
#include "Strings.h"

namespace vv {

void TStrings::SetText(const std::string& text) {
    FItems.clear();
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            FItems.push_back(line);
            line.clear();
            // A "\r\n" pair counts as one break; empty lines between breaks are kept, e.g.
            // "a\n\nb" gives "a", "", "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) FItems.push_back(line);
}

std::string TStrings::Text() const {
    std::string text;
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        if (i) text += '\n';
        text += FItems[i];
    }
    return text;
}

} // namespace vv
