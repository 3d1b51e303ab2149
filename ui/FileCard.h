#pragma once
// One file on a message page: its name and size, who sends or gets it, and
// what can be done with it now. A file offered to us shows Save, Save as
// and Decline; one on its way a progress bar with the speed and the time
// left, and Cancel (on both sides); a received one "Open folder"; an end
// without a file says why, in red when it failed. A finished card can be
// removed from the page. Names and nicks come from peers: they are shown as
// plain text, never as markup.

#include <QFrame>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace kelvo {

class MessageCatalogue;

class FileCard : public QFrame {
    Q_OBJECT

public:
    enum class Side { Incoming, Outgoing };
    enum class State { Offered, Preparing, Waiting, Running, Done, Ended };

    // How long a transfer may move no byte before the card says it waits
    // for the peer.
    static constexpr int kStallMs = 3000;

    // `name` is the file's name as it would be saved; `nick` the peer as
    // the window names it.
    FileCard(Side side, const QString& id, const QString& name, std::uint64_t size, const QString& nick,
             const MessageCatalogue& catalogue, QWidget* parent = nullptr);

    const QString& Id() const { return id_; }
    Side Direction() const { return side_; }
    State Now() const { return state_; }
    const QString& Name() const { return name_; }
    const QString& Nick() const { return nick_; }
    std::uint64_t Size() const { return size_; }
    // Whether any byte has moved.
    bool Started() const { return started_; }
    // Running, but no byte moved for kStallMs.
    bool Stalled() const { return stalled_; }
    // The tips of the name (the sender's own name of the file) and of the
    // line below it (who the sender is); empty for the texts themselves.
    void SetTips(const QString& nameTip, const QString& senderTip);
    // The received file's path once it is saved.
    const QString& SavedPath() const { return path_; }

    // Outgoing: the file is being hashed; then the offer is out.
    void ShowPreparing();
    void ShowWaiting();
    // Bytes so far; a call that brings no new byte keeps a stalled card so.
    void ShowProgress(std::uint64_t done, std::uint64_t total, double bytesPerSecond);
    // No byte for a while: waiting for the peer, no speed or time left
    // (the card's timer calls it kStallMs after the last new byte).
    void ShowStalled();
    // Accepted, waiting for other downloads to end before it connects.
    void ShowQueued();
    // Received to `path` (incoming) or sent to the last byte (outgoing).
    void ShowDone(const QString& path);
    // Ended without a file: the reason (in the catalogue's language now)
    // in red when it is a failure, plain when it was cancelled or declined.
    void ShowEnded(std::function<QString()> reason, bool failure);
    // The texts again, in the catalogue's language now.
    void Retranslate();

    // The buttons, for the keyboard and the tests.
    QPushButton* SaveButton() const { return save_; }
    QPushButton* SaveAsButton() const { return saveAs_; }
    QPushButton* DeclineButton() const { return decline_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* OpenFolderButton() const { return openFolder_; }
    QToolButton* RemoveButton() const { return remove_; }
    QProgressBar* Bar() const { return bar_; }
    QString DetailText() const;
    QString NameTip() const;
    QString DetailTip() const;
    // The first of its buttons that can take the keyboard now.
    QWidget* FirstButton() const;

signals:
    void SaveClicked();
    void SaveAsClicked();
    void DeclineClicked();
    void CancelClicked();
    void OpenFolderClicked();
    void RemoveClicked();

private:
    void ShowButtons(std::initializer_list<QWidget*> shown);
    void ShowRunning();
    QString Text(const char* key) const;
    QString Format(const char* key, std::initializer_list<QString> args) const;
    QString SizeWords(std::uint64_t bytes) const;
    // "2.3 MB, from bob" / "2.3 MB, to bob".
    QString Summary() const;

    const Side side_;
    const QString id_;
    const QString name_;
    const std::uint64_t size_;
    const QString nick_;
    const MessageCatalogue& catalogue_;
    State state_ = State::Offered;
    bool started_ = false;
    bool stalled_ = false;
    QTimer stall_;
    QString path_;
    // What the card last showed, for its texts in another language.
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
    double speed_ = 0;
    std::function<QString()> endReason_;
    bool failure_ = false;

    QLabel* icon_;
    QLabel* nameLabel_;
    QProgressBar* bar_;
    QLabel* detail_;
    QPushButton* save_;
    QPushButton* saveAs_;
    QPushButton* decline_;
    QPushButton* cancel_;
    QPushButton* openFolder_;
    QToolButton* remove_;
};

} // namespace kelvo
