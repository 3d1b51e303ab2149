/*
 * Keeps a list of picture positions and identities in step with a document and works out what each
 * edit took away or brought. Scan reads the pictures of a range from the document; Replaced takes
 * such a list for an edit and Reset one for a whole new text, and both leave the difference to
 * Compare. The binary searches need ascending positions, so the lists passed in must have that
 * order too.
 */
#include "richtext/EmbeddedObjects.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "richtext/CharProperties.h"
#include "richtext/DocumentText.h"

namespace kelvo {

namespace {
// Starts at 1, which leaves 0 for what IdOf gives when a format has no identity.
std::atomic<std::uint64_t> nextObjectId{1};
} // namespace

std::uint64_t NewObjectId() { return nextObjectId.fetch_add(1); }

} // namespace kelvo

namespace kelvo::richtext {

// With pictures at 2, 5 and 9, IndexAfter(5) is 2.
int EmbeddedObjectList::IndexAfter(int position) const {
    const auto it = std::upper_bound(objects_.begin(), objects_.end(), position,
                                     [](int p, const EmbeddedObject& o) { return p < o.Position; });
    return static_cast<int>(it - objects_.begin());
}

// position and removed refer to the old text, the positions in fresh to the new one. With pictures
// at 2, 5 and 9, Replaced(4, 3, 1, {}) drops the one at 5, reports it with index 1 and moves 9 to
// 7.
ObjectChanges EmbeddedObjectList::Replaced(int position, int removed, int added,
                                           const std::vector<EmbeddedObject>& fresh) {
    auto byPosition = [](const EmbeddedObject& o, int p) { return o.Position < p; };
    const auto first = std::lower_bound(objects_.begin(), objects_.end(), position, byPosition);
    const auto last = std::lower_bound(first, objects_.end(), position + removed, byPosition);
    const int firstIndex = static_cast<int>(first - objects_.begin());
    std::vector<std::pair<EmbeddedObject, int>> before;
    for (auto it = first; it != last; ++it) before.emplace_back(*it, firstIndex + static_cast<int>(it - first));
    objects_.erase(first, last);
    const int delta = added - removed;
    if (delta != 0)
        for (size_t i = static_cast<size_t>(firstIndex); i < objects_.size(); ++i) objects_[i].Position += delta;
    // Inserted after the shift, since the fresh positions already count in the new text.
    objects_.insert(objects_.begin() + firstIndex, fresh.begin(), fresh.end());
    return Compare(before, fresh);
}

ObjectChanges EmbeddedObjectList::Reset(std::vector<EmbeddedObject> all) {
    std::vector<std::pair<EmbeddedObject, int>> before;
    before.reserve(objects_.size());
    for (size_t i = 0; i < objects_.size(); ++i) before.emplace_back(objects_[i], static_cast<int>(i));
    objects_ = std::move(all);
    return Compare(before, objects_);
}

ObjectChanges EmbeddedObjectList::Compare(const std::vector<std::pair<EmbeddedObject, int>>& before,
                                          const std::vector<EmbeddedObject>& after) {
    ObjectChanges changes;
    if (before.empty() && after.empty()) return changes;
    std::unordered_set<std::uint64_t> afterIds, beforeIds;
    for (const auto& o : after) afterIds.insert(o.Id);
    for (const auto& [o, index] : before) beforeIds.insert(o.Id);
    // Backwards, so that taking the pictures out by index one after another does not shift the
    // indexes still to come.
    for (auto it = before.rbegin(); it != before.rend(); ++it)
        if (!afterIds.count(it->first.Id)) changes.Left.push_back(*it);
    for (const auto& o : after)
        if (!beforeIds.count(o.Id)) changes.Arrived.push_back(o);
    return changes;
}

std::uint64_t EmbeddedObjectList::IdOf(const QTextFormat& format) {
    return format.property(kObjectIdProperty).toString().toULongLong();
}

std::vector<EmbeddedObject> EmbeddedObjectList::Scan(const QTextDocument* doc, int from, int length) {
    std::vector<EmbeddedObject> found;
    ForEachFragment(doc, from, from + length, [&](int s, int e, const QTextCharFormat& f) {
        if (!f.isImageFormat()) return;
        const std::uint64_t id = IdOf(f);
        for (int p = s; p < e; ++p) found.push_back({p, id});
    });
    return found;
}

} // namespace kelvo::richtext
