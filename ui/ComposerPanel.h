#pragma once
// The composer (the composer edit over the message store) as the send operations
// see it, and everything its keys and mouse do: sending, the single-line
// and multi-line modes, the sent-text history, nick completion, the
// selection keys of the user list, the message and channel tab keys, the
// retyping of text typed in the wrong keyboard layout, and the protection
// of a received message's quoted text.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/Composer.h"
#include "chat/SentHistory.h"
#include "platform/ColourValue.h"
#include "platform/KeyboardLayoutList.h"

class QKeyEvent;
class QObject;

namespace Ui {
class MainWindow;
}

namespace kelvo {

class SendOperations;
struct WindowParts;

class ComposerPanel : public Composer {
public:
    ComposerPanel(Ui::MainWindow& ui, WindowParts& parts);
    ~ComposerPanel() override;

    // Composer.
    void OpenMessagePage(const NewMessagePage& page) override;

    // What the user wrote and where it goes, rendered once: the value the
    // send operations take.
    ComposedText Composed();
    // The selected channel tab's caption; "#" while the console is selected.
    std::string SelectedChannel() const;

    SendOperations& Operations() { return *ops_; }
    SentHistory& History() { return history_; }

    // The key table; true when the key was used up.
    bool KeyPressed(const QKeyEvent& event);
    void KeyReleased(const QKeyEvent& event);

    // Mode 0 and 1 of the page "~" in turn; nothing on a message page.
    void ToggleLineMode();
    // The send key (Enter, or Ctrl+Enter where Enter breaks lines).
    void Send();
    // Esc: closes a message page unsent (what was typed on it goes into the
    // sent-text history, for Up to bring back), leaves multi-line mode, or
    // empties "~".
    void Cancel();
    void CompleteNick();
    // The selection as the same keys type it in the session's layout
    // `to` (-1: the layout after the one the text was typed with).
    void RetypeSelection(int to);
    // Inserts text at the caret and renders its markup.
    void Insert(const std::string& text);
    // The selection (or what is typed next) in that colour.
    void SetColour(ColourValue colour);
    void CopyAsMarkup();
    void PasteTrimmed();
    void DeleteSelection();

    const std::vector<SessionLayout>& Layouts() const;
    int Mode() const;

private:
    std::string TextAsMarkup();
    // What the user typed on the shown page, without a received message's quote.
    std::string DraftAsMarkup();
    std::string PlainText() const;
    std::optional<MessagePageView> ShownMessagePage() const;
    bool ProtectChange(int start, int end, bool fromDeleteKey);
    // After Tab: the user's text loses its colours (a completed nick's
    // among them, so none reaches the wire) and any tab character.
    void MakeTextPlain();
    void ReplaceText(const std::string& text);

    Ui::MainWindow& ui_;
    WindowParts& parts_;
    SentHistory history_;
    std::unique_ptr<SendOperations> ops_;
    mutable std::vector<SessionLayout> layouts_;
    mutable bool layoutsLoaded_ = false;
    // The layout the last retyping converted to: the text is most likely
    // typed in it next.
    int activeLayout_ = 0;
    QObject* keys_ = nullptr;
};

} // namespace kelvo
