#pragma once
// One smiley picture that the render pass put into a page: where it was
// when last inserted or converted, the code it replaced, and the identity
// of its picture in the control. A page's list keeps one entry per picture,
// in text order.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

struct PictureEntry {
    std::int32_t Position = 0;
    std::string Code;
    std::uint64_t ObjectId = 0;
    bool operator==(const PictureEntry&) const = default;
};

using PictureList = std::vector<PictureEntry>;

} // namespace kelvo
