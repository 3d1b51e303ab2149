/*
 * Keeps the composer's sent texts and the place in them that the Up and Down keys have reached.
 * Texts come in with CR LF, are stored with "/n" and go out with CR LF again. HistoryAdd,
 * KeepDraft, Load and Clear set the position back to 0; a step moves it by one unless a draft is
 * waiting, which is shown first without moving.
 */
#include "chat/SentHistory.h"

#include "chat/SettingsValues.h"
#include "chat/TextTrim.h"

namespace kelvo {

namespace {

// `find` must not be empty, since the search would then stay on the same spot for good. After the
// last match `next` is npos, and substr cuts the oversized count to the rest of the text.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0;;) {
        const auto next = text.find(find, at);
        out.append(text.substr(at, next - at));
        if (next == std::string_view::npos) return out;
        out.append(replacement);
        at = next + find.size();
    }
}

} // namespace

void SentHistory::Load(const std::vector<std::string>& entries) {
    entries_.clear();
    // chat.ini has its line breaks as "/n" and reading gave CR LF; writing
    // them back the same way keeps each entry as it was stored.
    for (const std::string& e : entries) entries_.push_back(MultiLineToIni(e));
    position_ = 0;
    draftNext_ = false;
}

std::vector<std::string> SentHistory::ToSettings() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const std::string& e : entries_) out.push_back(MultiLineFromIni(e));
    return out;
}

void SentHistory::HistoryAdd(std::string_view text) {
    const std::string entry = ReplaceAll(TrimControls(text), "\r\n", "/n");
    if (entry.empty()) return;
    position_ = 0;
    draftNext_ = false;
    entries_.insert(entries_.begin(), entry);
    if (entries_.size() > static_cast<std::size_t>(kMaxEntries)) entries_.resize(kMaxEntries);
}

void SentHistory::KeepDraft(std::string_view text) {
    HistoryAdd(text);
    // Set after HistoryAdd, which clears the flag. A blank text adds nothing and also drops a
    // draft still waiting.
    draftNext_ = !TrimControls(text).empty();
}

void SentHistory::Clear() {
    entries_.clear();
    position_ = 0;
    draftNext_ = false;
}

std::string SentHistory::HistoryOlder() {
    if (TakeDraft()) return MultiLineFromIni(entries_.front());
    const int count = static_cast<int>(entries_.size());
    // With three entries, two steps older give positions 1 and 2, the second showing an empty
    // text; a step newer then shows entry 1 again.
    if (position_ < kMaxEntries && position_ < count - 1) ++position_;
    return Shown();
}

std::string SentHistory::HistoryNewer() {
    if (TakeDraft()) return MultiLineFromIni(entries_.front());
    if (position_ > 0) --position_;
    return Shown();
}

bool SentHistory::TakeDraft() {
    const bool draft = draftNext_ && !entries_.empty();
    draftNext_ = false;
    return draft;
}

std::string SentHistory::Shown() const {
    const int count = static_cast<int>(entries_.size());
    // The signed count matters: with no entries count - 1 is -1, so position 0 ends here and
    // nothing is indexed.
    if (position_ >= count - 1) return {};
    return MultiLineFromIni(entries_[static_cast<std::size_t>(position_)]);
}

} // namespace kelvo
