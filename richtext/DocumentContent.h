#pragma once
// A document's whole content as a RichContent (see ContentCodec.h), and a
// RichContent put into a document. What is put in is held to what the
// control itself makes: a picture only where its image came with the
// content (others become plain text), identities only on pictures, and
// no character that would pass for a picture in plain text.

#include <QTextDocument>

#include <cstdint>
#include <functional>

#include "richtext/ContentCodec.h"

namespace kelvo::richtext {

// holdsLine: an empty document still holds one (empty) line.
RichContent ContentOfDocument(const QTextDocument* doc, bool holdsLine);

// Replaces the document's content. A picture whose identity `admit`
// refuses is left out.
void PutContent(QTextDocument* doc, const RichContent& content, const std::function<bool(std::uint64_t)>& admit);

} // namespace kelvo::richtext
