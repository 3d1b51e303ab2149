#include "view/Markup.h"

#include <QPainter>

#include <algorithm>
#include <map>

#include "platform/cp1251_qt.h"
#include "view/AddressFinder.h"
#include "view/FastStrings.h"

namespace kelvo {

namespace {

constexpr std::string_view kColourStart = "#^";
constexpr int kColourMarkerLength = 8;
constexpr std::string_view kNickStart = ":#";
constexpr std::string_view kNickEnd = "^#K";

void RestoreSelection(RichTextControl& control, int start, int length) {
    const int total = control.TextLength();
    const int s = std::min(start, total);
    control.SetSelection(s, std::min(length, total - s));
}

// The entry that belongs to a picture: the one at its index when the list
// is in step, else the one with its identity; nullptr when there is none.
PictureEntry* EntryFor(PictureList& pictures, size_t index, const EmbeddedObject& object) {
    if (index < pictures.size() && pictures[index].ObjectId == object.Id) return &pictures[index];
    for (auto& e : pictures)
        if (e.ObjectId == object.Id) return &e;
    return nullptr;
}

// Returns where the markers it removed stood, in text order: a colour
// change ends an address there.
std::vector<int> ColourPass(RichTextControl& control, int from) {
    std::vector<int> removedAt;
    int pos = from;
    for (;;) {
        const int marker = control.Find(kColourStart, pos);
        if (marker < 0) break;
        const int next = control.Find(kColourStart, marker + 2);
        const int runEnd = next < 0 ? control.TextLength() : next;
        const std::string digits = control.TextRange(marker + 2, 6);
        if (!IsHexCode(digits)) {
            pos = marker + 1;
            continue;
        }
        control.DeleteRange(marker, kColourMarkerLength);
        control.SetRangeColour(marker, runEnd - kColourMarkerLength - marker, ParseRgb(digits));
        if (removedAt.empty() || removedAt.back() != marker) removedAt.push_back(marker);
        pos = marker;
    }
    return removedAt;
}

// Addresses in the text from `from` on become address links, each within
// one colour run. Text of a nick link (its hidden markers included) holds
// none.
void AddressPass(RichTextControl& control, int from, const std::vector<int>& colourChanges) {
    const int total = control.TextLength();
    if (from >= total) return;
    const QString text = control.TextUnits(from, total - from);
    std::vector<int> cuts{from};
    for (int p : colourChanges)
        if (p > from && p < total) cuts.push_back(p);
    cuts.push_back(total);
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const int start = cuts[k];
        for (const TextSpan& span : FindAddresses(QStringView(text).mid(start - from, cuts[k + 1] - start))) {
            const int at = start + span.Start;
            bool free = true;
            for (int p = at; p < at + span.Length && free; ++p)
                free = control.CharAddressLink(p) || (!control.CharLink(p) && !control.CharHidden(p));
            if (free) control.SetRangeAddressLink(at, span.Length);
        }
    }
}

// Whether any of [from, from + length) is in an address link.
bool InAddress(const RichTextControl& control, int from, int length) {
    for (int p = from; p < from + length; ++p)
        if (control.CharAddressLink(p)) return true;
    return false;
}

// Text before closeFrom holds no "^#K" after `from`'s first opening (it was
// searched when it was rendered), so the search for a closing starts there.
int NickPass(RichTextControl& control, int from, int closeFrom) {
    int pos = from;
    for (;;) {
        const int p = control.Find(kNickStart, pos);
        if (p < 0) return -1;
        const int q = control.Find(kNickEnd, std::max(p + 1, closeFrom));
        // No later opening has a closing either.
        if (q < 0) return p;
        control.SetRangeHidden(p, static_cast<int>(kNickStart.size()), true);
        control.SetRangeHidden(q, static_cast<int>(kNickEnd.size()), true);
        control.SetRangeLink(p, q - p, true);
        pos = q + 1;
    }
}

// Returns the position just after the last picture inserted, or -1.
// `kept` is a position in the text that is brought along as codes before
// it become pictures.
int SmileyPass(RichTextControl& control, PictureList& pictures, const SmileyLines& table,
               const SmileyImageSet& images, int from, int* kept) {
    if (images.empty()) return -1;
    int caret = -1;
    const QColor background = QColorFromColourValue(control.BackgroundColour());
    const QString backgroundKey = QString::number(control.BackgroundColour(), 16);
    // One working picture per image for the pass: the image on the
    // control's background.
    std::map<int, QImage> working;
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string code = SmileyCode(table[i].Key);
        if (code.empty()) continue;
        const auto index = SmileyIndex(table, i, static_cast<int>(images.size()));
        if (!index) continue;
        const int length = static_cast<int>(code.size());
        // A picture is never part of a code, so the search goes on after the
        // last one: the text before it holds no match.
        for (int p = control.Find(code, from); p >= 0; p = control.Find(code, p + 1)) {
            // An address keeps its text ("mailto:Pat" holds ":P").
            if (InAddress(control, p, length)) continue;
            auto it = working.find(*index);
            if (it == working.end()) {
                QImage bitmap(images.front().size(), QImage::Format_RGB32);
                bitmap.fill(background);
                QPainter painter(&bitmap);
                painter.drawImage(0, 0, images[static_cast<size_t>(*index)]);
                painter.end();
                it = working.emplace(*index, bitmap).first;
            }
            // The entry goes where its picture will be among the others.
            const size_t at = std::min(static_cast<size_t>(control.ObjectIndexAfter(p)), pictures.size());
            pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(at), PictureEntry{p, code, 0});
            pictures[at].ObjectId = control.ReplaceRangeWithPicture(
                p, length, QString::number(*index) + QChar('/') + backgroundKey, it->second);
            if (pictures[at].ObjectId == 0) {  // the control kept it out: the code stays text
                pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(at));
                continue;
            }
            caret = p + 1;
            if (kept && *kept > p) *kept = p + length <= *kept ? *kept - (length - 1) : p;
        }
    }
    return caret;
}

} // namespace

void ApplyColourMarkers(RichTextControl& control, int from) {
    const int selStart = control.SelStart(), selLength = control.SelLength();
    (void)ColourPass(control, from);
    RestoreSelection(control, selStart, selLength);
}

int ApplyNickLinks(RichTextControl& control, int from) {
    const int selStart = control.SelStart(), selLength = control.SelLength();
    const int open = NickPass(control, from, from);
    RestoreSelection(control, selStart, selLength);
    return open;
}

void ReplaceSmileys(RichTextControl& control, PictureList& pictures, const SmileyLines& table,
                    const SmileyImageSet& images, int from) {
    const int caret = SmileyPass(control, pictures, table, images, from, nullptr);
    if (caret >= 0) control.SetSelection(caret, 0, true);
}

RenderResult RenderPasses(RichTextControl& control, PictureList* pictures, const SmileyLines* table,
                          const SmileyImageSet* images, bool nickLinks, int from, int nickFrom, bool placeCaret) {
    const int selStart = control.SelStart(), selLength = control.SelLength();
    RenderResult result;
    control.BeginBatch();
    const std::vector<int> colourChanges = ColourPass(control, from);
    if (nickLinks) result.OpenNickLink = NickPass(control, std::min(nickFrom, from), from);
    AddressPass(control, from, colourChanges);
    // The opening left unclosed moves with the codes before it that become
    // pictures, so that the next line's nick-link pass starts on it.
    if (pictures && table && images && !images->empty())
        result.AfterLastPicture = SmileyPass(control, *pictures, *table, *images, from,
                                             result.OpenNickLink >= 0 ? &result.OpenNickLink : nullptr);
    control.EndBatch();
    if (result.AfterLastPicture >= 0 && placeCaret)
        control.SetSelection(result.AfterLastPicture, 0, true);
    else if (control.SelStart() != selStart || control.SelLength() != selLength)
        RestoreSelection(control, selStart, selLength);
    return result;
}

// A character that Windows-1251 lacks (one position, or two for a
// surrogate pair) is written as a character reference, in the colour of its
// first position.
std::string TextAsMarkup(const RichTextControl& control, PictureList& pictures) {
    const QString text = control.TextUnits(0, control.TextLength());
    const std::vector<ColourValue> colours = control.CharColours(0, static_cast<int>(text.size()));
    const auto& objects = control.Objects();
    std::string out;
    out.reserve(static_cast<size_t>(text.size() + text.size() / 4));
    ColourValue previous = 0;
    size_t nextObject = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c != QChar('\r') && c != QChar(' ') && colours[static_cast<size_t>(i)] != previous) {
            previous = colours[static_cast<size_t>(i)];
            out += ColourMarker(previous);
        }
        if (nextObject < objects.size() && objects[nextObject].Position == static_cast<int>(i)) {
            PictureEntry* entry = EntryFor(pictures, nextObject, objects[nextObject]);
            if (entry) {
                entry->Position = static_cast<std::int32_t>(i);
                out += entry->Code;
            } else {
                out.push_back('?');
            }
            ++nextObject;
            ++i;
        } else if (c == QChar('\r')) {
            out.push_back('\r');
            ++i;
        } else {
            i = AppendCp1251(out, text, i);
        }
    }
    size_t first = 0, last = out.size();
    while (first < last && static_cast<unsigned char>(out[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(out[last - 1]) <= 32) --last;
    return out.substr(first, last - first);
}

std::string SelectionAsMarkup(const RichTextControl& control, PictureList& pictures, bool dropEntries) {
    const int start = control.SelStart();
    const int length = control.SelLength();
    const QString text = control.TextUnits(start, length);
    if (text.isEmpty()) return {};
    const auto& objects = control.Objects();
    size_t k = static_cast<size_t>(control.ObjectIndexAfter(start - 1));
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    std::vector<std::uint64_t> selected;
    for (qsizetype i = 0; i < text.size();) {
        const int p = start + static_cast<int>(i);
        if (k < objects.size() && objects[k].Position == p) {
            PictureEntry* entry = EntryFor(pictures, k, objects[k]);
            if (entry) {
                entry->Position = p;
                out += entry->Code;
                selected.push_back(entry->ObjectId);
            } else {
                out.push_back('?');
            }
            ++k;
            ++i;
        } else if (text[i] == QChar('\r')) {
            out.push_back('\r');
            ++i;
        } else {
            i = AppendCp1251(out, text, i);
        }
    }
    if (dropEntries)
        std::erase_if(pictures, [&](const PictureEntry& e) {
            return std::find(selected.begin(), selected.end(), e.ObjectId) != selected.end();
        });
    return out;
}

} // namespace kelvo
