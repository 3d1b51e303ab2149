/*
 * Keeps a parsed copy of one INI file and passes its changes through Store, which replaces the
 * file first and the copy in memory second. Each writer edits a copy of the document, so a refused
 * name or a failed write leaves the one in use as it was.
 */
#include "platform/IniFile.h"

#include <utility>

namespace kelvo {

IniFile::IniFile(std::string path, IniDocument::Comments comments)
    : path_(std::move(path)), doc_(comments) {
    std::string bytes;
    state_ = ReadWholeFile(path_, bytes, kMaxBytes);
    if (state_ == FileRead::Loaded) doc_ = IniDocument::Parse(bytes, comments);
}

bool IniFile::Store(IniDocument next) {
    if (state_ == FileRead::Unreadable) return false;
    if (!ReplaceWholeFile(path_, next.Serialize(), FileAccess::OwnerOnly)) return false;
    doc_ = std::move(next);
    // A file that was missing at opening counts as loaded once it has been written.
    state_ = FileRead::Loaded;
    return true;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    IniDocument next = doc_;
    if (!next.WriteString(section, key, value)) return false;
    return Store(std::move(next));
}

bool IniFile::EraseSection(std::string_view section) {
    // Has to come before the lookup: an unreadable file leaves the document empty, so the section
    // would seem absent and the call would report success.
    if (state_ == FileRead::Unreadable) return false;
    if (!doc_.SectionExists(section)) return true;
    IniDocument next = doc_;
    next.EraseSection(section);
    return Store(std::move(next));
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (state_ == FileRead::Unreadable) return false;
    if (!doc_.ValueExists(section, key)) return true;
    IniDocument next = doc_;
    next.DeleteKey(section, key);
    return Store(std::move(next));
}

bool IniFile::Change(const std::function<void(IniDocument&)>& change) {
    IniDocument next = doc_;
    change(next);
    return Store(std::move(next));
}

} // namespace kelvo
