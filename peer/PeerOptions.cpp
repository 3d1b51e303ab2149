/*
 * Turns the peer's command line into the settings it starts with, in two steps. ParsePeerOptions
 * walks the arguments from left to right, checks them and fills a PeerOptions that begins with the
 * defaults. PeerStartSettings then lays those values over settings read from an empty document.
 * Chat texts are already Windows-1251 when the parser stores them, so the second step converts no
 * character set. The help text is written by hand beside the parser it describes.
 */
#include "peer/PeerOptions.h"

#include <charconv>

#include "chat/SettingsValues.h"
#include "platform/IniDocument.h"
#include "platform/cp1251.h"

namespace kelvo {

namespace {

// Cuts a list at its commas and drops empty pieces, so "Main,,Cs" gives Main and Cs, and "" or ","
// gives an empty list. Spaces are kept as part of a name: "A, B" gives "A" and " B". Order and
// duplicates stay as typed.
std::vector<std::string> SplitAtCommas(const std::string& list) {
    std::vector<std::string> channels;
    size_t start = 0;
    // The test is <= because start may equal the size after a trailing comma: in "A," start
    // becomes 2, where find and substr are still valid and yield an empty piece that is dropped.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        // The end of the text counts as a last comma. The step past it then puts start at size +
        // 1, which ends the loop.
        if (comma == std::string::npos) comma = list.size();
        std::string name = list.substr(start, comma - start);
        if (!name.empty()) channels.push_back(name);
        start = comma + 1;
    }
    return channels;
}

} // namespace

// Values are stored as they are met, so a repeated option keeps its last value, and lists are
// replaced, not joined. On a false return the options before the bad one have already been
// written; the caller must not use them as a complete set.
bool ParsePeerOptions(const std::vector<std::string>& args, PeerOptions& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Help takes no value and does not stop the parsing, so "--help --bogus" still fails with
        // an unknown option.
        if (option == "--help" || option == "-h") {
            options.Help = true;
            continue;
        }
        // A new option that takes a value must be named here and also get its own branch below:
        // the last else treats whatever is left as --channels.
        const bool known = option == "--nick" || option == "--status" || option == "--status-text" ||
                           option == "--about" || option == "--channels" || option == "--language" ||
                           option == "--history" || option == "--file-port" ||
                           option == "--neighbours";
        // This test comes before the one for a missing value, so an unknown option at the end of
        // the line is reported as unknown.
        if (!known) {
            error = "unknown option " + option;
            return false;
        }
        // Only the presence of a next argument is checked, not its look: "--nick --about" sets the
        // nick to "--about".
        if (i + 1 == args.size()) {
            error = option + " needs a value";
            return false;
        }
        // Handled ahead of the conversion to Windows-1251 below, which would change the bytes of a
        // file name outside ASCII and so name another file.
        if (option == "--history") {
            // A path as the system spells it, not a chat text.
            options.HistoryFile = args[++i];
            if (options.HistoryFile.empty()) {
                error = "--history needs a file";
                return false;
            }
            continue;
        }
        // The increment steps over the value, so the loop's own increment lands on the next
        // option. From here on one byte is one character, which the length test of --status relies
        // on.
        const std::string value = Utf8ToCp1251(args[++i]);
        if (option == "--file-port") {
            int port = 0;
            // The number must fill the whole value: "8178x" stops early and is refused, as are an
            // empty value, a leading space and a plus sign. Parsing into an int lets the range
            // test see 70000 or -1 before the cast to 16 bits could wrap them, and a number too
            // large for an int comes back as an error in ec.
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc() || end != value.data() + value.size() || port < 1 || port > 65535) {
                error = "--file-port takes a port from 1 to 65535";
                return false;
            }
            options.FilePort = static_cast<std::uint16_t>(port);
            continue;
        }
        if (option == "--neighbours") {
            // An empty list is accepted here, unlike for --channels, and simply means no
            // neighbours. The entries are not checked at this point.
            options.Neighbours = SplitAtCommas(value);
            continue;
        }
        if (option == "--nick") {
            // Leaving the option out is what selects the default nick, so an empty value is an
            // error and not another way to ask for it.
            if (value.empty()) {
                error = "--nick needs a non-empty nick";
                return false;
            }
            options.Nick = value;
        } else if (option == "--status") {
            // The length is tested first, so value[0] exists when it is read. "12" fails on
            // length, and a single character that is no status code fails in StatusFromCode.
            if (value.size() != 1 || !StatusFromCode(value[0])) {
                error = "--status takes 1, 2, 3, 4 or 5";
                return false;
            }
            options.Status = value;
        } else if (option == "--status-text") {
            // An empty text is accepted and replaces the default of one space.
            options.StatusText = value;
        } else if (option == "--about") {
            options.About = value;
        } else if (option == "--language") {
            // A file name beside the program, never a path elsewhere.
            if (value.empty() || value.find('/') != std::string::npos) {
                error = "--language takes a file name such as english.lng";
                return false;
            }
            options.Language = value;
        } else {
            // The first list given replaces the default channels as a whole, so "--channels Cs"
            // leaves Cs alone.
            options.Channels = SplitAtCommas(value);
            // The list is tested and not the value, because a value such as "," is not empty but
            // names no channel.
            if (options.Channels.empty()) {
                error = "--channels needs at least one channel";
                return false;
            }
        }
    }
    return true;
}

// Reading an empty document first gives each setting its default, so only what the options cover
// needs to be set here. Nick, About and FilePort are optional and leave the default in place when
// absent; the status, its text, the channels and the neighbours are overwritten every time, since
// PeerOptions carries their defaults itself.
ChatSettings PeerStartSettings(const PeerOptions& options, const SettingsInputs& inputs) {
    const IniDocument noFile;
    ChatSettings settings = ReadSettings(noFile, inputs);
    if (options.Nick) settings.MyName = *options.Nick;
    // The typed form is decoded here and not in the parser, so PeerOptions still holds "/n" and a
    // caller that fills it directly must write line breaks that way.
    if (options.About) settings.About = MultiLineFromIni(*options.About);
    // The parser lets through only a single valid code, but PeerOptions can also be filled without
    // it. The empty test keeps front() from being called on an empty string, and an unknown code
    // falls back to Active.
    settings.MyState = options.Status.empty() ? PeerStatus::Active : StatusFromCode(options.Status.front()).value_or(PeerStatus::Active);
    settings.MyStateDescr = options.StatusText;
    settings.Channels = options.Channels;
    // Topics are read for the channels just set, so this must follow the assignment of Channels;
    // before it, they would belong to the default list.
    settings.Topics = ReadTopics(noFile, settings.Channels, inputs);
    if (options.FilePort) settings.FilePort = *options.FilePort;
    settings.Neighbours = options.Neighbours;
    return settings;
}

// A raw string, so backslashes and quotes appear in the output as typed here, and a closing
// parenthesis directly followed by a double quote would end the text early. The defaults it quotes
// are not taken from PeerOptions: a change to the status, the status text, the channels or the
// language there must be repeated here, as must a new option in the parser.
std::string PeerHelpText() {
    return R"(kelvo-peer: a Kelvo peer without a window, for bots, scripts and tests.
It joins the chat on this machine's network (UDP port 8177), prints every
event as one line on standard output and takes commands on standard input.

Options:
  --nick NICK            own nick (default: the login name)
  --status CODE          own status: 1 active (default), 2 not at the window,
                         3 screen saver, 4 do not disturb, 5 offline
  --status-text TEXT     status description (default: one space)
  --about TEXT           self-description sent to info requests; "/n" is a
                         line break (default: the language file's text naming
                         this computer and user)
  --channels A,B,...     channel list; the first channel's topic goes with the
                         announcement (default: Main,Cs,Quake,StarCraft)
  --neighbours A,B,...   addresses and subnets (a.b.c.d/n) beyond a router that
                         also get what goes to the broadcast; the other side
                         lists this side too (default: none)
  --language FILE        language file beside the program for the default
                         self-description, topic and network notices
                         (default: russian.lng)
  --history FILE         keep the conversation history in FILE (SQLite, the
                         window's own format: every line a window would show
                         on its channel pages, console and message pages;
                         an own message with its delivery state: sending,
                         delivered to N of M, not delivered)
  --file-port PORT       TCP port peers pull offered files from (default:
                         8178, chat.ini's FilePort); open only while an own
                         offer is
  --help                 this text

Commands (one per line on standard input, UTF-8):
  say CHANNEL TEXT       chat line to a channel
  msg NICK TEXT          private message to every peer with that nick (not to
                         peers in status 5); each one sent prints a "sent"
                         line with its id, and later OnConfirm (delivered)
                         or OnUndelivered (resends used up, or the peer
                         left) with the same id
  all TEXT               message to all peers
  bell NICK [NUMBER]     bell to the peer (number 0 when left out)
  topic CHANNEL TEXT     set the channel's topic
  nick NEWNICK           change the own nick
  status CODE [TEXT]     change the own status (1-5), with a new description
  info NICK              ask the peer for its info text (answer: OnUserInfo)
  nicks                  send the nick list to the network and print the own
                         peer table as "user" lines, closed by "users"
  send NICK PATH         offer the file to the peer with that nick (the first
                         one not in status 5): it is hashed, then the offer
                         goes as a private message (OnFileOffered); the peer
                         pulls it over TCP within 24 hours
  accept ID [DIR]        pull an offered file into DIR (default: the desktop's
                         download folder, else ~/Downloads); it keeps a free
                         name ("name (1).ext") and only when its SHA-256 is
                         right; nothing received is ever run or opened
  decline ID             say no to an offer (the sender hears of it)
  cancel ID              withdraw an own offer or stop a download
  quit                   say goodbye to the network and end
End of input, SIGTERM and SIGINT end it with the goodbye as well.

Output: one line per event, a word and TAB-separated key=value pairs; in
values \\ \t \n \r stand for a backslash, a tab, a line feed and a carriage
return, and \xHH for any other control character (U+00HH), so nothing a
peer sends reaches the terminal as a control. Words:
  started                address, broadcast, nick, status (start-up done)
  OnNewUser              address, nick, status, topic, channels (announce)
  OnUserExit             address, nick
  OnTopicChange          channel, topic, nick (who set it)
  OnChatLine             nick, channel, text
  OnPrivateMessage       address, nick, text
  OnMultiMessage         address, nick, text
  sent                   id, code, address, nick: an own message (msg, all,
                         bell) left; id is this run's number of it (address
                         and nick empty for a message to all)
  OnConfirm              address, nick, code (15 message, 16 to all, 30
                         bell), id (the message confirmed)
  OnUndelivered          address, nick, code, id: the peer will not confirm
                         the message (resends used up, the peer left, or
                         it was not known when the message went out)
  OnUserLost             address, nick
  OnUserStatus           address, nick, status, previous, description
  OnLogLine              text
  OnNickChange           address, old, new
  OnUserInfo             address, nick, info
  OnSendFailed           (a datagram could not be sent; the watch starts)
  OnBell                 address, nick, number
  OnFileOffer            id, address, nick, name, size, sha256 (an offer came;
                         it shows instead of its OnPrivateMessage, whose text
                         carries the offer's secret token). nick is the one the
                         peer table knew at the address before, else the
                         address; then claimed is the nick the offer carried.
                         Offers from an address nobody was known at are left
                         out.
  OnFileWithdrawn        id, address, nick (the sender closed an offer not
                         taken yet)
  OnFileOffersFolded     address, nick, count (offers of a flood left out)
  OnFileOffered          id, address, nick, name, size (the own offer went)
  OnFileQueued           id, address, nick (an accepted download waits
                         for others to end; progress follows in its turn)
  OnFileProgress         id, direction (upload or download), done, total,
                         speed (bytes a second); at most once a second
  OnFileDone             id, direction, address, nick, path (downloads)
  OnFileFailed           id, direction, address, nick, reason: cancelled,
                         cancelled-by-peer, unreadable, write-failed,
                         hash-mismatch, peer-gone, refused, expired,
                         misbehaved, listen-failed, not-sent, no-space
  OnUsersChanged         count (who is in the peer table, or a nick, changed)
  console                line (network watch notices)
  user                   position, address, nick, status, description
  users                  count (end of the table printed by "nicks")
  error                  command, reason
  bye                    (the goodbye was sent; the program ends)
  dropped                count (lines left out while nobody read the output)
Texts travel in Windows-1251; a character it lacks is sent as a numeric
character reference ("&#128512;"), as the window sends it, and shown again
as the character. Malformed UTF-8 on the input becomes "?".
)";
}

} // namespace kelvo
