#include "ui/WindowCaption.h"

#include <QWidget>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
#include "platform/cp1251_qt.h"
#include "ui/PlainText.h"

namespace kelvo {

WindowCaption::WindowCaption(QWidget& window, ChatSession& session, const MessageCatalogue& catalogue)
    : window_(window), session_(session), catalogue_(catalogue) {}

void WindowCaption::Set(const std::string& caption) { window_.setWindowTitle(PlainWindowTitle(FromCp1251(caption))); }

void WindowCaption::ForChannelTab(int index, const std::string& channel) {
    if (index == 0) {
        Set(catalogue_.Text("Console") + VersionText);
        return;
    }
    if (!session_.Running()) return;
    if (const auto topic = session_.Topic(channel)) {
        if (TopicCaption) Set(TopicCaption(*topic));
        session_.QueryTopic(channel);
        return;
    }
    // Nobody has told us this channel's topic: the caption stays, and the
    // question goes out with a time that any real topic outranks.
    const std::uint32_t now = UnixNow ? UnixNow() : 0;
    session_.SetTopicAt(channel, catalogue_.Text("WhatTopicThere"), now - kUnsetTopicAge);
}

} // namespace kelvo
