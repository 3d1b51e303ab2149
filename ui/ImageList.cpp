/*
 * Loads the program's pictures once, in the constructor, into two maps: one by image index, one by
 * button picture. Icon and Button then only look up, and hand out an empty icon for a key that is
 * not there.
 */
#include "ui/ImageList.h"

#include "chat/ChatScreen.h"
#include "chat/StatusIcons.h"
#include "ui/PngIconEngine.h"

// Outside any namespace, as the resource system requires.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace kelvo {

namespace {

// Every size the build rendered of one picture: NAME_16.png, NAME_24.png...
QIcon FromResource(const char* name) {
    // Pairs each edge length with its resource path: "console" at 16 gives
    // ":/icons/console_16.png". The engine gets the whole list, and the QIcon takes ownership of
    // the engine.
    std::vector<std::pair<int, QString>> files;
    for (int edge : {KELVO_ICON_SIZES})
        files.emplace_back(edge, QStringLiteral(":/icons/%1_%2.png").arg(QLatin1String(name)).arg(edge));
    return QIcon(new PngIconEngine(std::move(files)));
}

} // namespace

ImageList::ImageList() {
    // This has to come before the first path is used: resources linked in from a static library
    // are not registered until it runs.
    InitIconResources();
    const std::pair<int, const char*> pictures[] = {
        {static_cast<int>(IconRole::Console), "console"},
        {static_cast<int>(IconRole::ConsoleNews), "console_news"},
        {static_cast<int>(IconRole::Channel), "channel"},
        {static_cast<int>(IconRole::ReadChannel), "channel_read"},
        {static_cast<int>(IconRole::UnreadChannel), "channel_unread"},
        {static_cast<int>(IconRole::Mention), "channel_mention"},
        {static_cast<int>(IconRole::Private), "private"},
        {static_cast<int>(IconRole::MultiAddress), "multi"},
        {StatusIconIndex(PeerStatus::Active), "status_active"},
        {StatusIconIndex(PeerStatus::Away), "status_away"},
        {StatusIconIndex(PeerStatus::ScreenSaver), "status_screensaver"},
        {StatusIconIndex(PeerStatus::DoNotDisturb), "status_dnd"},
        {StatusIconIndex(PeerStatus::Offline), "status_offline"},
    };
    // Roles and statuses share this one map, so their numbers must not overlap: a later entry
    // would replace an earlier one with the same index.
    for (const auto& [index, file] : pictures) byIndex_[index] = FromResource(file);
    const std::pair<ButtonPicture, const char*> buttons[] = {
        {ButtonPicture::Settings, "settings"},     {ButtonPicture::SoundOn, "sound_on"},
        {ButtonPicture::SoundMuted, "sound_muted"}, {ButtonPicture::Topic, "topic"},
        {ButtonPicture::Palette, "palette"},       {ButtonPicture::Undo, "undo"},
        {ButtonPicture::Program, "org.kelvo.Kelvo"},
    };
    for (const auto& [picture, file] : buttons) buttons_[picture] = FromResource(file);
}

QIcon ImageList::Icon(int index) const {
    // Uses find because operator[] would add an empty entry, and cannot be called on a const map.
    const auto found = byIndex_.find(index);
    return found == byIndex_.end() ? QIcon() : found->second;
}

QIcon ImageList::Button(ButtonPicture picture) const {
    const auto found = buttons_.find(picture);
    return found == buttons_.end() ? QIcon() : found->second;
}

} // namespace kelvo
