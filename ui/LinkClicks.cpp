/*
 * Listens to link clicks in the chat view and the composer and sends each one of two ways. A nick
 * from the user list is put into the composer as coloured markup; other links go through
 * OpenableLink and, if it yields a URL, to OpenUrl.
 */
#include "ui/LinkClicks.h"

#include "chat/UserListSource.h"
#include "richtext/RichTextControl.h"
#include "platform/cp1251.h"
#include "ui/SafeLink.h"
#include "view/PageStore.h"

namespace kelvo {

namespace {
// A nick link's text is ":#" + nick.
constexpr size_t kNickLinkPrefix = 2;
} // namespace

LinkClicks::LinkClicks(RichTextControl& view, RichTextControl& composer, PageStore& channelStore,
                       PageStore& messageStore, const UserListSource& users)
    : view_(view), composer_(composer), channelStore_(channelStore), messageStore_(messageStore), users_(users) {
    // Connected without a context object, so the connection does not end with this object; the
    // handle is kept for the destructor to cut it.
    viewLink_ = QObject::connect(&view_, &RichTextControl::linkClicked, [this](const QByteArray& link) {
        ViewLinkClicked(link.toStdString());
    });
    composerLink_ = QObject::connect(&composer_, &RichTextControl::linkClicked, [this](const QByteArray& link) {
        ComposerLinkClicked(link.toStdString());
    });
}

LinkClicks::~LinkClicks() {
    QObject::disconnect(viewLink_);
    QObject::disconnect(composerLink_);
}

void LinkClicks::ViewLinkClicked(const std::string& linkText) {
    // ":#Ann" gives the nick "Ann". A text of two characters or fewer holds no nick and goes on to
    // Open, as does a nick that no entry matches.
    if (channelStore_.NickLinks && linkText.size() > kNickLinkPrefix) {
        const std::string nick = linkText.substr(kNickLinkPrefix);
        for (const UserEntry& entry : users_.Entries()) {
            if (!Cp1251EqualNoCase(entry.Caption, nick)) continue;
            composer_.ReplaceSelection(" #^888866" + nick + " ");
            messageStore_.RenderMarkup();
            // The caret goes behind the inserted nick, and typing goes on in the page's colour,
            // not the nick's.
            composer_.SetSelection(composer_.TextLength(), 0);
            composer_.SetTypingColour(messageStore_.Colour);
            if (FocusComposer) FocusComposer();
            return;
        }
    }
    Open(linkText);
}

void LinkClicks::ComposerLinkClicked(const std::string& linkText) { Open(linkText); }

void LinkClicks::Open(const std::string& linkText) {
    if (!OpenUrl) return;
    if (const auto url = OpenableLink(linkText)) OpenUrl(*url);
}

} // namespace kelvo
