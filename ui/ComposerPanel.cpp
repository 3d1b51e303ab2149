/*
 * Turns keys, mouse actions and menu choices in the composer into editing, page switching and
 * sending. An event filter on the control sees events first and asks the panel, and what the panel
 * does not use goes on to the control. Text, mode and pages live in the message store and are read
 * anew for each action, so the panel holds only the sent-text history, the send operations and the
 * keyboard layouts. On a message page the user's draft comes first and a protected quote or
 * conversation may follow; several methods find the border by walking back from the end over
 * protected characters.
 */
#include "ui/ComposerPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

#include "chat/ChatConsole.h"
#include "chat/ChatSession.h"
#include "chat/ConsoleCommands.h"
#include "chat/NickCompletion.h"
#include "chat/SendOperations.h"
#include "chat/SessionHost.h"
#include "chat/TextTrim.h"
#include "chat/TimeTexts.h"
#include "platform/KeyboardLayout.h"
#include "platform/cp1251_qt.h"
#include "ui/ChannelTabs.h"
#include "ui/InputBox.h"
#include "ui/MessageTabs.h"
#include "ui/UserListView.h"
#include "ui/WindowParts.h"
#include "ui/WindowScreen.h"
#include "ui_MainWindow.h"
#include "view/FastStrings.h"
#include "view/PageStore.h"

namespace kelvo {

namespace {

// The colour a completed nick is inserted in (red 88, green 88, blue 66).
constexpr ColourValue kCompletedNickColour = 0x668888;

// The composer's keys and mouse, before the control sees them.
class ComposerWatch : public QObject {
public:
    // The menu is held as a reference to the pointer, so one created after this filter is still
    // found; until then the pointer may be null. The control is the parent, so the filter does not
    // outlive it.
    ComposerWatch(RichTextControl& control, ComposerPanel& panel, QMenu*& menu)
        : QObject(&control), panel_(panel), menu_(menu) {
        control.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // The composer's own keys win over any shortcut of the window.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                // An accepted override makes Qt deliver the key as an ordinary KeyPress, which
                // then reaches KeyPressed.
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress:
            if (panel_.KeyPressed(*static_cast<QKeyEvent*>(event))) return true;
            break;
        case QEvent::KeyRelease:
            panel_.KeyReleased(*static_cast<QKeyEvent*>(event));
            // The release of Tab is used up after the panel has seen it; other releases go on to
            // the control.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab) return true;
            break;
        case QEvent::MouseButtonDblClick:
            // The event ends here, so the control does not select a word as it would on a double
            // click.
            panel_.ToggleLineMode();
            return true;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton && menu_) {
                menu_->popup(mouse->globalPosition().toPoint());
                return true;
            }
            break;
        }
        case QEvent::ContextMenu:
            return true;  // the menu opens on the release
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    ComposerPanel& panel_;
    QMenu*& menu_;
};

} // namespace

// Session, Screen, Users and MessageStore are dereferenced here and must exist already. History
// and Delivery are handed over as plain pointers at this moment, so setting them in the parts
// later would not reach the send operations. Console and Commands are looked up only when a line
// is added or a command run.
ComposerPanel::ComposerPanel(Ui::MainWindow& ui, WindowParts& parts) : ui_(ui), parts_(parts) {
    WindowParts& p = parts_;
    // SendOperations works on this same history by reference; it is filled from the settings
    // before anything can be sent.
    history_.Load(p.Settings.SentTexts);
    ops_ = std::make_unique<SendOperations>(*p.Session, *p.Screen, *this, *p.Users, p.Catalogue, history_);
    ops_->ConsoleAdd = [&p](const std::string& line) { p.Console->Add(line); };
    ops_->RunConsoleCommand = [&p](const std::string& text) { return p.Commands->Run(text); };
    // A cancelled input box yields the initial text, so the caller sees the same result as from an
    // unchanged one.
    ops_->InputBox = [ask = InputBoxOver(*ui.ComposerEdit)](const std::string& caption, const std::string& prompt,
                                                          const std::string& initial) {
        return ask({caption, prompt, initial}).value_or(initial);
    };
    ops_->History = p.History.get();
    ops_->Delivery = p.Delivery.get();
    ops_->OwnColour = [&p] { return p.Settings.MyColor; };
    ops_->PagePerPerson = [&p] { return p.Settings.ConversationPerPerson; };
    // The locale's time functions are taken once and kept in the lambda. Without a function for
    // the current time the result is empty.
    ops_->TimeNow = [times = TimeTexts::SystemLocale()] { return times.Now ? times.Now() : std::string(); };

    p.MessageStore->Control->OnProtectChange = [this](int start, int end, bool fromDeleteKey) {
        return ProtectChange(start, end, fromDeleteKey);
    };
    keys_ = new ComposerWatch(*ui.ComposerEdit, *this, p.ComposerMenu);
}

// The control may outlive the panel, so the callback and the event filter, which both refer to the
// panel, are removed here. Deleting a QObject also takes it off the objects it filters.
ComposerPanel::~ComposerPanel() {
    if (parts_.MessageStore) parts_.MessageStore->Control->OnProtectChange = nullptr;
    delete keys_;
}

int ComposerPanel::Mode() const { return parts_.MessageStore->Mode; }

// Rendering comes first, so that codes typed since the last key release are drawn before the text
// is read back. The result covers the whole page, a protected quote included.
std::string ComposerPanel::TextAsMarkup() {
    parts_.MessageStore->RenderMarkup();
    return TrimControls(parts_.MessageStore->TextAsMarkup());
}

// The markup of what the user wrote, without the protected text at the end: with 40 characters of
// which the last 25 are protected, the first 15 are taken. The draft stays selected afterwards, so
// callers cannot count on the old caret.
std::string ComposerPanel::DraftAsMarkup() {
    PageStore& store = *parts_.MessageStore;
    store.RenderMarkup();
    RichTextControl& control = *store.Control;
    int end = control.TextLength();
    while (end > 0 && control.CharProtected(end - 1)) --end;
    if (end == 0) return {};
    control.SetSelection(0, end);
    return TrimControls(store.SelectionAsMarkup(false));
}

std::string ComposerPanel::PlainText() const { return parts_.MessageStore->Control->WrittenText(); }

std::string ComposerPanel::SelectedChannel() const {
    const PageStore& store = *parts_.ChannelStore;
    // Page 0, no page and a number past the end all count as the console.
    if (store.Current <= 0 || store.Current >= static_cast<int>(store.Pages.size())) return kConsolePage;
    return store.Pages[static_cast<std::size_t>(store.Current)].first;
}

// Empty unless a message page is shown. If no conversation is known for the page, With keeps its
// default value.
std::optional<MessagePageView> ComposerPanel::ShownMessagePage() const {
    const PageStore& store = *parts_.MessageStore;
    const ChatPage* page = store.CurrentPage();
    if (!page || page->Mode != kModeMessagePage) return std::nullopt;
    MessagePageView view;
    view.Page = store.Pages[static_cast<std::size_t>(store.Current)].first;
    if (const Conversation* with = parts_.Messages->ConversationOf(view.Page)) view.With = *with;
    return view;
}

ComposedText ComposerPanel::Composed() {
    std::optional<MessagePageView> page = ShownMessagePage();
    // A person's page keeps its conversation: only what was written above it goes.
    if (page && page->With.Kind == ConversationKind::Person)
        return ComposedText{DraftAsMarkup(), PlainText(), SelectedChannel(), std::move(page)};
    return ComposedText{TextAsMarkup(), PlainText(), SelectedChannel(), std::move(page)};
}

void ComposerPanel::OpenMessagePage(const NewMessagePage& page) {
    PageStore& store = *parts_.MessageStore;
    // Half the panel's height but at least 1, so a collapsed panel does not give 0.
    store.HalfHeight = std::max(1, ui_.ViewPanel->height() / 2);
    // A person's page that is open already is shown again.
    if (!parts_.Messages->AddConversation(page.With, CaptionOf(page.With, parts_.Catalogue), page.Icon) &&
        page.With.Kind != ConversationKind::Person)
        return;
    const int index = store.PageIndex(parts_.Messages->PageOf(page.With));
    // Selecting is skipped for the page already shown; page 0 and a page that was not found are
    // excluded too.
    if (index > 0 && index != store.Current) parts_.Messages->Select(index);
}

void ComposerPanel::ToggleLineMode() {
    PageStore& store = *parts_.MessageStore;
    if (store.Mode == kModeSingleLine) store.ChangeMode(kModeMultiLine);
    else if (store.Mode == kModeMultiLine) store.ChangeMode(kModeSingleLine);
    else return;
    parts_.ChannelStore->ScrollToEnd();
}

// The page closes only when the send operations report true. The history is copied to the settings
// in either case.
void ComposerPanel::Send() {
    if (ops_->SendFromComposer(Composed())) parts_.Messages->CloseCurrent();
    parts_.Settings.SentTexts = history_.ToSettings();
}

// Escape depends on the mode: a message page is closed, several lines go back to one, and a single
// line is emptied. The draft has to be saved before CloseCurrent, as it is read from the page on
// show.
void ComposerPanel::Cancel() {
    PageStore& store = *parts_.MessageStore;
    if (store.Mode == kModeMessagePage) {
        // The page goes unsent, but what was typed on it comes back with Up.
        history_.KeepDraft(DraftAsMarkup());
        parts_.Settings.SentTexts = history_.ToSettings();
        parts_.Messages->CloseCurrent();
    } else if (store.Mode == kModeMultiLine) ToggleLineMode();
    else store.ClearCurrentAndSave();
}

// Returns true when the key is used up; false lets the control treat it as typing or caret
// movement. Keys in the switch are tested before the copy and paste shortcuts.
bool ComposerPanel::KeyPressed(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const int mode = Mode();
    UserListModel& users = parts_.Users->Model();
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (shift) {
            ToggleLineMode();
            return true;
        }
        // One line sends with or without Ctrl. On several lines and on message pages only
        // Ctrl+Enter sends, and plain Enter falls through to the control, which breaks the line.
        if (mode == kModeSingleLine || (ctrl && (mode == kModeMultiLine || mode == kModeMessagePage))) {
            Send();
            return true;
        }
        return false;
    case Qt::Key_Escape:
        Cancel();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = event.key() == Qt::Key_Up;
        // Ctrl moves the selection in the user list and Shift extends it, in any mode; Ctrl is
        // tested first and wins when both are held. Only the plain arrows are left for the
        // history.
        if (ctrl) {
            up ? users.SelectionUp() : users.SelectionDown();
            return true;
        }
        if (shift) {
            up ? users.ExtendSelectionUp() : users.ExtendSelectionDown();
            return true;
        }
        // Here the arrows move the caret between lines, so the history is reached by arrow on a
        // single line only.
        if (mode == kModeMultiLine || mode == kModeMessagePage) return false;
        ReplaceText(up ? history_.HistoryOlder() : history_.HistoryNewer());
        return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (ctrl) {
            // Steps forward and wraps round: with three pages, page 2 gives 3, which is past the
            // end, so page 0 is shown. Shift does not reverse the direction.
            const int next = parts_.MessageStore->Current + 1;
            parts_.Messages->Select(next < static_cast<int>(parts_.MessageStore->Pages.size()) ? next : 0);
        } else if (shift || event.key() == Qt::Key_Backtab) {
            // Qt usually reports Shift+Tab as Backtab, so both forms are accepted. This too only
            // steps forward, through the channel pages.
            const int next = parts_.ChannelStore->Current + 1;
            parts_.Channels->Select(next < static_cast<int>(parts_.ChannelStore->Pages.size()) ? next : 0);
        } else {
            CompleteNick();
        }
        return true;
    case Qt::Key_F5: ops_->OpenMessagePage(false); return true;
    case Qt::Key_F6: ops_->OpenMessagePage(true); return true;
    case Qt::Key_T:
        if (!ctrl) return false;
        ops_->EditTopic(SelectedChannel());
        return true;
    case Qt::Key_Backspace: {
        if (!ctrl) return false;
        RichTextControl& control = *parts_.MessageStore->Control;
        const ChatPage* page = parts_.MessageStore->CurrentPage();
        int end = control.TextLength();
        // A page with protected text keeps it out of the selection, so only the user's own part is
        // retyped into the next layout.
        if (page && page->ProtectedLength > 0)
            while (end > 0 && control.CharProtected(end - 1)) --end;
        control.SetSelection(0, end);
        RetypeSelection(-1);
        return true;
    }
    default: break;
    }
    if (event.matches(QKeySequence::Copy)) {
        CopyAsMarkup();
        return true;
    }
    if (event.matches(QKeySequence::Paste)) {
        PasteTrimmed();
        return true;
    }
    return false;
}

// Codes are drawn on the release and not while a key repeats, so holding a key does not render the
// page for every character.
void ComposerPanel::KeyReleased(const QKeyEvent& event) {
    if (event.isAutoRepeat()) return;
    if (!(event.modifiers() & Qt::ControlModifier)) {
        // A colour marker just typed colours nothing yet: what is typed
        // after it takes its colour.
        RichTextControl& control = *parts_.MessageStore->Control;
        const int caret = control.SelStart();
        std::optional<ColourValue> typed;
        // A marker is eight characters, "#^" and six hexadecimal digits, as in "#^FF0000", and
        // must end exactly at the caret. It is looked up before RenderMarkup, which can change the
        // text, and its colour is applied after it.
        if (control.SelLength() == 0 && caret >= 8) {
            const std::string marker = control.TextRange(caret - 8, 8);
            if (marker.compare(0, 2, "#^") == 0 && IsHexCode(marker.substr(2))) typed = ParseRgb(marker.substr(2));
        }
        parts_.MessageStore->RenderMarkup();
        if (typed) control.SetTypingColour(*typed);
    }
    // Ctrl+Tab showed another page: its text is not the one Tab worked on.
    if (event.key() == Qt::Key_Tab && !(event.modifiers() & Qt::ControlModifier)) MakeTextPlain();
}

// Gives the user's text the page's own colour. Pressing Tab inserts a completed nick in a colour
// of its own, and this runs when Tab is released.
void ComposerPanel::MakeTextPlain() {
    PageStore& store = *parts_.MessageStore;
    RichTextControl& control = *store.Control;
    // The quote of a received message is not the user's text: it stays.
    int end = control.TextLength();
    while (end > 0 && control.CharProtected(end - 1)) --end;
    if (end == 0) return;
    // The caret keeps its place counted from the end: a smiley is one
    // character before and after its code is drawn again.
    const int caret = std::min(control.SelStart() + control.SelLength(), control.TextLength());
    // Tabs are removed below, so they are left out of the count. With "ab", a tab and "cd" and the
    // caret after b, the tail is 2; the new text "abcd" has 4 characters and the caret returns to
    // 2.
    const std::string after = control.TextRange(caret, control.TextLength() - caret);
    const int tail = static_cast<int>(after.size() - static_cast<std::size_t>(std::count(after.begin(), after.end(), '\t')));

    control.SetSelection(0, end);
    std::string text = store.SelectionAsMarkup(true);  // smileys as their codes
    text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
    control.ReplaceSelection(text);
    // After the replacement the caret stands behind the new text, so SelStart is its length and
    // the quote after it is not recoloured.
    control.SetRangeColour(0, control.SelStart(), store.Colour);
    store.RenderMarkup();
    // The length is measured after rendering, since a smiley's code shrinks to one character then.
    control.SetSelection(std::max(0, control.TextLength() - tail), 0);
    control.SetTypingColour(store.Colour);
}

// Replaces the whole page, protected text included. The caret is set last, because rendering can
// change the length.
void ComposerPanel::ReplaceText(const std::string& text) {
    PageStore& store = *parts_.MessageStore;
    RichTextControl& control = *store.Control;
    if (ChatPage* page = store.CurrentPage()) page->AllowProtectedChange = 1;
    control.SetSelection(0, control.TextLength());
    control.ReplaceSelection(text);
    store.RenderMarkup();
    control.SetSelection(control.TextLength(), 0, true);
}

// Positions are counted in UTF-16 units of the text from the control, and the nick is measured
// after conversion from cp1251 for the same reason. If the word starts at 3 and "anna" replaces
// it, the caret goes to 7.
void ComposerPanel::CompleteNick() {
    RichTextControl& control = *parts_.MessageStore->Control;
    const QString plain = control.TextUnits(0, control.TextLength());
    const int caret = control.SelStart();
    const int start = CompletionWordStart(plain, caret);
    // The namespace is written out because the method of the same name would hide the free
    // function.
    const std::optional<std::string> nick =
        kelvo::CompleteNick(parts_.Users->Model(), ToCp1251(plain.mid(start, caret - start)));
    if (!nick) return;
    control.SetSelection(start, caret - start);
    // Read before the nick's colour is set and put back after it, so what is typed next does not
    // take the nick's colour.
    const ColourValue typing = control.SelColour();
    control.SetTypingColour(kCompletedNickColour);
    control.ReplaceSelection(*nick);
    control.SetSelection(start + static_cast<int>(FromCp1251(*nick).size()), 0);
    control.SetTypingColour(typing);
}

// Retypes the selection as if its keys had been pressed in layout number "to"; a negative number
// means the one after the layout that typed it. With two layouts and text from layout 1, (1 + 1) %
// 2 gives 0. Without a selection, or with fewer than two layouts, nothing happens.
void ComposerPanel::RetypeSelection(int to) {
    if (Layouts().size() < 2) return;
    PageStore& store = *parts_.MessageStore;
    RichTextControl& control = *store.Control;
    if (control.SelLength() == 0) return;
    const std::string text = control.TextRange(control.SelStart(), control.SelLength());
    const int count = static_cast<int>(Layouts().size());
    const int from = TypedWith(Layouts(), text, activeLayout_, to);
    if (from < 0) return;  // no layout types it: it stays as it is
    if (to < 0) to = (from + 1) % count;
    const std::optional<std::string> retyped = RetypeCp1251(text, Layouts()[from].Layout, Layouts()[to].Layout);
    // Remembered even when the text cannot be retyped, as the starting point for the next call to
    // TypedWith.
    activeLayout_ = to;
    if (!retyped) return;
    control.ReplaceSelection(*retyped);
    store.RenderMarkup();
}

// Rendering right away draws smiley codes and colour markers in the inserted text, which a click
// or a paste would otherwise leave as codes until the next key release.
void ComposerPanel::Insert(const std::string& text) {
    parts_.MessageStore->Control->ReplaceSelection(text);
    parts_.MessageStore->RenderMarkup();
}

void ComposerPanel::SetColour(ColourValue colour) { parts_.MessageStore->Control->SetSelColour(colour); }

void ComposerPanel::CopyAsMarkup() {
    const std::string text = parts_.MessageStore->SelectionAsMarkup(false);
    QApplication::clipboard()->setText(FromCp1251(text));
}

// Only the clipboard's text is taken, so formats and pictures from other programs do not come in.
void ComposerPanel::PasteTrimmed() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return;
    Insert(TrimControls(ToCp1251(data->text())));
}

void ComposerPanel::DeleteSelection() {
    PageStore& store = *parts_.MessageStore;
    store.SelectionAsMarkup(true);
    RichTextControl& control = *store.Control;
    if (control.SelLength() > 0) control.DeleteRange(control.SelStart(), control.SelLength());
}

// Answers whether an edit from start to end may go ahead. On a message page it must stay within
// the user's part: with the quote beginning at 15, an edit from 10 to 12 passes and one from 14 to
// 16 does not. Without a page nothing is protected.
bool ComposerPanel::ProtectChange(int start, int end, bool fromDeleteKey) {
    PageStore& store = *parts_.MessageStore;
    ChatPage* page = store.CurrentPage();
    if (!page) return true;
    // Where the quoted text begins: after everything the user typed.
    RichTextControl& control = *store.Control;
    int u = control.TextLength();
    while (u > 0 && control.CharProtected(u - 1)) --u;
    // Only the user's own edits come here: the program changes the page
    // directly. So the flag the program sets to let its own next change
    // through is not asked; left set after showing or closing a page, it
    // would let the user's next key delete into the quote.
    bool allowed;
    // Delete pressed at the border would take the first quoted character, so an edit by that key
    // touching the border is refused even though its numbers fit.
    if (fromDeleteKey && (start == u || end == u)) allowed = false;
    else allowed = page->Mode == kModeMessagePage && start <= u && end <= u;
    // The two line modes have no quote to guard, so this overrides both answers above.
    if (store.Mode == kModeSingleLine || store.Mode == kModeMultiLine) allowed = true;
    page->AllowProtectedChange = 0;
    return allowed;
}

} // namespace kelvo

namespace kelvo {

// Compiling a keymap per layout takes milliseconds each: done when a layout
// is first needed, not at start-up.
const std::vector<SessionLayout>& ComposerPanel::Layouts() const {
    // A flag of its own marks the loading, so an empty result is not read again at each call.
    if (!layoutsLoaded_) {
        layouts_ = LoadSessionLayouts();
        layoutsLoaded_ = true;
    }
    return layouts_;
}

} // namespace kelvo
