#pragma once
// Shared pieces of the chat view tests: three plain smiley images, and a
// readable picture of what a control shows.

#include <QImage>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "richtext/RichTextControl.h"
#include "view/SmileyImages.h"
#include "view/widgets_app.h"

namespace kelvo::testing {

inline SmileyImageSet ThreeImages() {
    SmileyImageSet images;
    for (QColor c : {QColor(Qt::yellow), QColor(Qt::green), QColor(Qt::blue)}) {
        QImage img(19, 19, QImage::Format_ARGB32);
        img.fill(c);
        images.push_back(img);
    }
    return images;
}

// The text as shown: hidden characters left out.
inline std::string VisibleText(const RichTextControl& control) {
    const std::string text = control.Text();
    std::string out;
    for (int i = 0; i < static_cast<int>(text.size()); ++i)
        if (!control.CharHidden(i)) out.push_back(text[static_cast<size_t>(i)]);
    return out;
}

// Runs of one colour over the text (line breaks belong to no run).
inline std::vector<std::pair<std::string, ColourValue>> ColourRuns(const RichTextControl& control) {
    const std::string text = control.Text();
    const auto colours = control.CharColours(0, static_cast<int>(text.size()));
    std::vector<std::pair<std::string, ColourValue>> runs;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        if (runs.empty() || runs.back().second != colours[i] || (i > 0 && text[i - 1] == '\r'))
            runs.push_back({"", colours[i]});
        runs.back().first.push_back(text[i]);
    }
    return runs;
}

// Everything a render decides, position by position.
inline std::string Describe(const RichTextControl& control) {
    std::ostringstream out;
    const std::string text = control.Text();
    const auto colours = control.CharColours(0, static_cast<int>(text.size()));
    size_t object = 0;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        const bool isObject = object < control.Objects().size() && control.Objects()[object].Position == i;
        if (isObject) ++object;
        out << (text[static_cast<size_t>(i)] == '\r' ? "\\r" : std::string(1, text[static_cast<size_t>(i)]))
            << (isObject ? "[pic]" : "") << std::hex << colours[static_cast<size_t>(i)]
            << (control.CharHidden(i) ? "h" : "") << control.LinkAt(i) << "|";
    }
    return out.str();
}

} // namespace kelvo::testing
