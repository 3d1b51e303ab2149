#pragma once
// Clicks on links. In the chat view, a speaker's nick (when nicks are
// links) that names a user in the list goes into the composer in the nick
// colour; every other link, and every link in the composer, is offered to
// the desktop if it is a web, FTP or mail link.

#include <QMetaObject>
#include <QUrl>

#include <functional>
#include <string>

namespace kelvo {

class RichTextControl;
class PageStore;
class UserListSource;

class LinkClicks {
public:
    LinkClicks(RichTextControl& view, RichTextControl& composer, PageStore& channelStore,
               PageStore& messageStore, const UserListSource& users);
    ~LinkClicks();

    std::function<void(const QUrl&)> OpenUrl;
    std::function<void()> FocusComposer;

    // A link clicked in the chat view, and in the composer.
    void ViewLinkClicked(const std::string& linkText);
    void ComposerLinkClicked(const std::string& linkText);

private:
    void Open(const std::string& linkText);
    QMetaObject::Connection viewLink_;
    QMetaObject::Connection composerLink_;

    RichTextControl& view_;
    RichTextControl& composer_;
    PageStore& channelStore_;
    PageStore& messageStore_;
    const UserListSource& users_;
};

} // namespace kelvo
