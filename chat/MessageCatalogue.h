#pragma once
// The message catalogue: every user-visible text that is not a fixed piece,
// looked up by key in section "Project_Messages" of the language file. A key
// the file lacks, or a file that is missing, gives "ERROR". A "/n" in a text,
// in any letter case, is a line break (CR LF); a text that names console
// commands says which, so that "/netstat" is not read as a break and "etstat".

#include <initializer_list>
#include <string>
#include <string_view>

#include "chat/FormatText.h"
#include "platform/IniDocument.h"

#include "net/PeerStatus.h"

namespace kelvo {

class MessageCatalogue {
public:
    static constexpr std::string_view kSection = "Project_Messages";
    static constexpr std::string_view kMissing = "ERROR";

    MessageCatalogue() = default;  // no language file: every text is "ERROR"
    explicit MessageCatalogue(IniDocument languageFile) : file_(std::move(languageFile)) {}
    static MessageCatalogue Load(const std::string& folder, std::string_view language);

    std::string Text(std::string_view key) const;
    // Whether the language file has a text for `key`.
    bool Has(std::string_view key) const { return file_.ValueExists(kSection, key); }
    // The same, but a "/n" that begins one of `keptWords` (as a whole word,
    // letter case ignored) is that word and stays as written.
    std::string Text(std::string_view key, std::initializer_list<std::string_view> keptWords) const;
    // The text of `key` filled with the arguments in order (see FormatText).
    std::string Format(std::string_view key, std::initializer_list<FormatArg> args) const;
    // The name of a status code: the text of "WinState" + code for "1" to "5",
    // empty for any other code.
    std::string StatusName(PeerStatus status) const;

private:
    IniDocument file_;
};

} // namespace kelvo
