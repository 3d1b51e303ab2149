/*
 * Looks captions up in the language file, but treats the message catalogue's section, in any
 * letter case, as no window: the answer is then an empty list or the fallback.
 */
#include "chat/WindowCaptions.h"

#include "chat/MessageCatalogue.h"
#include "platform/cp1251.h"

namespace kelvo {

std::vector<IniKeyValue> WindowCaptions::Captions(std::string_view window) const {
    if (Cp1251EqualNoCase(window, MessageCatalogue::kSection)) return {};
    return file_.SectionValues(window);
}

std::string WindowCaptions::Caption(std::string_view window, std::string_view component,
                                    std::string_view fallback) const {
    if (Cp1251EqualNoCase(window, MessageCatalogue::kSection)) return std::string(fallback);
    return file_.ReadString(window, component, fallback);
}

} // namespace kelvo
