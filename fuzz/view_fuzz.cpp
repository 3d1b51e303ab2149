// Random chat lines and edits through the two chat view stores: lines to
// shown and hidden pages, typing and deleting in the composer, page
// switches, mode changes and clears, then the conversions back to markup.
// Nothing may crash, and after every step each page's picture entries must
// be in step with the pictures in the control: one entry per picture, in
// the same order, with the same identity. VIEW_FUZZ_TRACE=1 prints each
// step (for reading a crash file).
#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "view/ChatView.h"

namespace {

using namespace kelvo;

QApplication* app = nullptr;
SmileyImageSet images;
const SmileyLines table = {{"O:)", "5"}, {":)", "0"}, {":-)", "0"}, {":(", "1"}, {":D", "2"},
                           {"_;)", "3"}, {"x", "4"},  {":))", "1"}, {"^#", "2"}, {"#^FF", "1"},
                           {":#", "9"},  {"B)", "q"}};

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "view_fuzz: %s\n", what);
    std::abort();
}

void CheckInStep(const PageStore& store) {
    const RichTextControl& control = *store.Control;
    Check(control.Objects() == control.ScanObjects(), "picture list differs from the document");
    const ChatPage* page = store.CurrentPage();
    if (!page || !store.Shown) return;  // a hidden window's page is saved, the control empty
    Check(page->Pictures.size() == control.Objects().size(), "entries and pictures differ in number");
    for (size_t i = 0; i < page->Pictures.size(); ++i)
        Check(page->Pictures[i].ObjectId == control.Objects()[i].Id, "entry out of step with its picture");
}

std::unique_ptr<ChatPage> Page(std::uint8_t mode) {
    auto page = std::make_unique<ChatPage>();
    page->Mode = mode;
    return page;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = new QApplication(*argc, *argv);
    images = HelpSmiles();
    images.resize(6);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    RichTextControl view, composer;
    PageStore channels(&view, nullptr), messages(&composer, nullptr);
    for (PageStore* s : {&channels, &messages}) {
        s->SmileyImages = &images;
        s->SmileyTable = &table;
        s->Shown = 1;
        s->NickLinks = 1;
    }
    channels.AddPage("#", Page(kModeReadOnlyView));
    channels.AddPage("Main", Page(kModeReadOnlyView));
    messages.AddPage("~", Page(kModeSingleLine));
    messages.AddPage("a", Page(kModeMessagePage));
    channels.ShowPageAt(0);
    messages.ShowPageAt(0);

    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const auto op = static_cast<std::uint8_t>(line[0]);
        const std::string text = line.substr(1);
        const int a = text.empty() ? 0 : static_cast<std::uint8_t>(text[0]);
        const int b = text.size() < 2 ? 0 : static_cast<std::uint8_t>(text[1]);
        switch (op % 8) {
        case 0:
        case 1:
            channels.AddLine(op & 8 ? "Main" : "#", text);
            break;
        case 2:
            messages.AddLine(op & 8 ? "a" : "~", text);
            break;
        case 3: {  // typing at some place in the composer, then the render on key release
            const int at = composer.TextLength() ? a % (composer.TextLength() + 1) : 0;
            composer.SetSelection(at, b % 3);
            composer.ReplaceSelection(text);
            messages.RenderMarkup();
            break;
        }
        case 4: {  // the composer's Delete, or a user's deletion
            const int at = composer.TextLength() ? a % (composer.TextLength() + 1) : 0;
            composer.SetSelection(at, b % 7);
            if (op & 8) messages.SelectionAsMarkup(true);
            composer.DeleteRange(at, b % 7);
            break;
        }
        case 5:  // page changes
            if (op & 8) {
                channels.SavePageAt(channels.Current);
                channels.ShowPageAt(1 - channels.Current);
            } else {
                messages.SavePageAt(messages.Current);
                messages.ShowPageAt(1 - messages.Current);
            }
            break;
        case 6:
            if (messages.Current == 0) messages.ChangeMode(messages.Mode == kModeSingleLine ? kModeMultiLine
                                                                                           : kModeSingleLine);
            // The window hides (each store saves its page) or shows again.
            if (op & 8) {
                if (channels.Shown) channels.SavePageAt(channels.Current);
                channels.Shown = 0;
            } else if (!channels.Shown) {
                channels.Shown = 1;
                channels.ShowPageAt(channels.Current);
            }
            break;
        default:
            if (op & 8) channels.ClearCurrent();
            else messages.ClearCurrentAndSave(), messages.ShowPageAt(messages.Current);
            break;
        }
        if (getenv("VIEW_FUZZ_TRACE"))
            std::fprintf(stderr, "op %d: view %s | composer %s (%zu entries)\n", op % 8, view.Text().c_str(),
                         composer.Text().c_str(), messages.CurrentPage()->Pictures.size());
        CheckInStep(channels);
        CheckInStep(messages);
    }
    const std::string sent = messages.TextAsMarkup();
    Check(sent.find('\0') == std::string::npos || input.find('\0') != std::string::npos, "a NUL from nowhere");
    view.SetSelection(0, view.TextLength());
    channels.SelectionAsMarkup(false);
    composer.SetSelection(0, composer.TextLength());
    messages.SelectionAsMarkup(true);
    Check(messages.CurrentPage()->Pictures.empty(), "dropping every entry left some");
    composer.DeleteRange(0, composer.TextLength());
    CheckInStep(messages);
    return 0;
}
