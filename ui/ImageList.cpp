#include "ui/ImageList.h"

#include "chat/ChatScreen.h"

// Outside any namespace, as the resource system requires.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace kelvo {

namespace {

QIcon FromResource(const char* name) { return QIcon(QStringLiteral(":/icons/") + QLatin1String(name)); }

} // namespace

ImageList::ImageList() {
    InitIconResources();
    const std::pair<int, const char*> pictures[] = {
        {static_cast<int>(IconRole::Console), "console.svg"},
        {static_cast<int>(IconRole::ConsoleNews), "console_news.svg"},
        {static_cast<int>(IconRole::Channel), "channel.svg"},
        {static_cast<int>(IconRole::ReadChannel), "channel_read.svg"},
        {static_cast<int>(IconRole::UnreadChannel), "channel_unread.svg"},
        {static_cast<int>(IconRole::Private), "private.svg"},
        {static_cast<int>(IconRole::MultiAddress), "multi.svg"},
        {3, "status_active.svg"},
        {83, "status_away.svg"},
        {0, "status_screensaver.svg"},
        {1, "status_dnd.svg"},
        {2, "status_offline.svg"},
    };
    for (const auto& [index, file] : pictures) byIndex_[index] = FromResource(file);
}

QIcon ImageList::Icon(int index) const {
    const auto found = byIndex_.find(index);
    return found == byIndex_.end() ? QIcon() : found->second;
}

QIcon ImageList::Button(ButtonPicture picture) const {
    switch (picture) {
    case ButtonPicture::Settings: return FromResource("settings.svg");
    case ButtonPicture::SoundOn: return FromResource("sound_on.svg");
    case ButtonPicture::SoundMuted: return FromResource("sound_muted.svg");
    case ButtonPicture::Topic: return FromResource("topic.svg");
    case ButtonPicture::Palette: return FromResource("palette.svg");
    case ButtonPicture::Undo: return FromResource("undo.svg");
    }
    return {};
}

int ImageList::StatusIconIndex(char status) {
    switch (status) {
    case '1': return 3;
    case '2': return 83;
    case '3': return 0;
    case '4': return 1;
    case '5': return 2;
    default: return -1;
    }
}

} // namespace kelvo
