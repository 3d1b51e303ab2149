/*
 * Sort keys and direct comparisons come from one collator set up at construction, so both follow
 * the same rules; captions are converted from Windows-1251 first.
 */
#include "chat/UserListOrder.h"

#include "platform/cp1251_qt.h"

namespace kelvo {

QLocale UserListOrder::SessionLocale() {
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C) return QLocale(QLocale::English);
    return system;
}

UserListOrder::UserListOrder() : UserListOrder(SessionLocale()) {}

UserListOrder::UserListOrder(const QLocale& locale) : collator_(locale) {
    collator_.setCaseSensitivity(Qt::CaseSensitive);
    // Digits compare one by one, not as numbers: "user10" comes before "user2".
    collator_.setNumericMode(false);
    collator_.setIgnorePunctuation(false);
}

QCollatorSortKey UserListOrder::KeyOf(std::string_view caption) const {
    return collator_.sortKey(FromCp1251(caption));
}

bool UserListOrder::Less(std::string_view a, std::string_view b) const {
    return collator_.compare(FromCp1251(a), FromCp1251(b)) < 0;
}

} // namespace kelvo
