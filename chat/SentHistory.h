#pragma once
// The texts the user sent from the composer, newest first, which the
// composer's Up and Down keys walk. Entries are kept with their line
// breaks written as "/n"; at most ten are kept once something is added (a
// longer list read from chat.ini stays whole until then). The position
// runs from 0 to 10; the entry at the highest index is never shown, and
// the newest is reached by stepping newer.

#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class SentHistory {
public:
    static constexpr int kMaxEntries = 10;

    // The HISTORY section as ChatSettings holds it (line breaks as CR LF);
    // the position goes back to 0.
    void Load(const std::vector<std::string>& entries);
    // For ChatSettings::HISTORY, to be saved.
    std::vector<std::string> ToSettings() const;

    // HistoryAdd: the text trimmed of blanks and control characters at both
    // ends, CR LF written as "/n", goes in front; an empty text changes
    // nothing.
    void HistoryAdd(std::string_view text);
    // HistoryOlder / HistoryNewer: one step, then the entry there with its
    // line breaks back as CR LF, or an empty text (which the composer
    // shows all the same).
    std::string HistoryOlder();
    std::string HistoryNewer();

    // A text closed unsent (a message page's draft): added as HistoryAdd
    // adds, and the next step, older or newer, shows it first.
    void KeepDraft(std::string_view text);
    // Every entry gone ("Clear history").
    void Clear();

    int Position() const { return position_; }
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::string Shown() const;
    bool TakeDraft();

    std::vector<std::string> entries_;
    int position_ = 0;
    bool draftNext_ = false;
};

} // namespace kelvo
