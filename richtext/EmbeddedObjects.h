#pragma once
// The pictures embedded in a document, kept as a list in text order beside
// it: where each is and which one it is. The owner tells the list about
// every change of the text; the list answers which pictures left (with the
// index each had) and which arrived, so that each is reported exactly once.

#include <QTextDocument>

#include <cstdint>
#include <utility>
#include <vector>

namespace kelvo {

// A picture embedded in the text: where it is and which one it is. The
// identity stays with the picture for its life, also through SaveContent
// and LoadContent.
struct EmbeddedObject {
    int Position = 0;
    std::uint64_t Id = 0;
    bool operator==(const EmbeddedObject&) const = default;
};

// A new identity for an embedded picture, unique in the process.
std::uint64_t NewObjectId();

} // namespace kelvo

namespace kelvo::richtext {

struct ObjectChanges {
    // The pictures that left, with the index each had, highest index first.
    std::vector<std::pair<EmbeddedObject, int>> Left;
    // The pictures that arrived, in text order.
    std::vector<EmbeddedObject> Arrived;
};

class EmbeddedObjectList {
public:
    const std::vector<EmbeddedObject>& Objects() const { return objects_; }
    int Count() const { return static_cast<int>(objects_.size()); }
    // Index of the first picture whose position is greater than position,
    // or Count() when there is none.
    int IndexAfter(int position) const;

    // [position, position + removed) became `added` characters holding the
    // pictures `fresh`; the pictures after it moved. A picture found on both
    // sides (a change of format) neither leaves nor arrives.
    ObjectChanges Replaced(int position, int removed, int added, const std::vector<EmbeddedObject>& fresh);
    // The whole text was replaced by one holding `all`.
    ObjectChanges Reset(std::vector<EmbeddedObject> all);

    // The pictures in a range, found by reading the document.
    static std::vector<EmbeddedObject> Scan(const QTextDocument* doc, int from, int length);
    static std::uint64_t IdOf(const QTextFormat& format);

private:
    static ObjectChanges Compare(const std::vector<std::pair<EmbeddedObject, int>>& before,
                                 const std::vector<EmbeddedObject>& after);

    std::vector<EmbeddedObject> objects_;
};

} // namespace kelvo::richtext
