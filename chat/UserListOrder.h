#pragma once
// The user list's order: captions compared the way the user's language
// sorts words, letter case significant with lower case first ("alice",
// "bob", "Bob"). The captions are Windows-1251.

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <string_view>

namespace kelvo {

class UserListOrder {
public:
    // The session's locale. The C locale (no language set, as in a bare
    // service environment) compares by code point, which puts every upper
    // case letter before all lower case ones; English, the neutral order of
    // the collation tables, is taken then instead.
    UserListOrder();
    explicit UserListOrder(const QLocale& locale);

    // A key whose plain comparison gives the order; cheap to compare when a
    // list is sorted.
    QCollatorSortKey KeyOf(std::string_view caption) const;
    bool Less(std::string_view a, std::string_view b) const;

    static QLocale SessionLocale();

private:
    QCollator collator_;
};

} // namespace kelvo
