/*
 * Gives WindowParts the constructor and destructor that its header only declares.
 */
#include "ui/WindowParts.h"

#include "chat/ChatConsole.h"
#include "chat/ChatSession.h"
#include "chat/ConsoleCommands.h"
#include "chat/EventPresenter.h"
#include "chat/FileOffers.h"
#include "files/FileTransfers.h"
#include "ui/FileCards.h"
#include "chat/HistoryRecorder.h"
#include "chat/RecordingScreen.h"
#include "chat/OwnNickBox.h"
#include "chat/SoundNotifier.h"
#include "ui/ChannelTabs.h"
#include "ui/ChannelJoinLeave.h"
#include "ui/ChannelMembersSwitch.h"
#include "ui/ChatViewMouse.h"
#include "ui/ComposerPanel.h"
#include "ui/DialogButtonTexts.h"
#include "ui/LinkClicks.h"
#include "ui/MessageTabs.h"
#include "ui/ProgramMenu.h"
#include "ui/UserListView.h"
#include "ui/WheelRouter.h"
#include "ui/WindowCaption.h"
#include "ui/WindowScreen.h"
#include "ui/WindowStatus.h"
#include "chat/WindowState.h"
#include "view/PageStore.h"
#include "view/TabRow.h"

namespace kelvo {

// The host and player inside outside are references, so both must outlive this object.
WindowParts::WindowParts(WindowOutside outside) : Outside(std::move(outside)) {}

// Defined here because destroying the unique_ptr members needs complete types, while the header
// only forward declares most of them.
WindowParts::~WindowParts() = default;

} // namespace kelvo
